#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include "sim/controller.h"
#include "sim/result.h"

#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTimer;
class QUdpSocket;

namespace ZtSim {

class Controller;
class PtyPort;
class Session;

struct Options {
    QString bind = QStringLiteral("127.0.0.1"); // first controller's address
    quint16 tcpPort = 1500;   // 0 = pick a free port (then the same port on every controller address)
    quint16 udpPort = 1600;   // 0 = pick a free port
    QString password = QStringLiteral("zt");   // login password
    QString name = QStringLiteral("ZT-Sim");   // device name (controller i>0: name + "-" + (i+1))
    int controllers = 1;      // on consecutive loopback addresses from bind
    QString serialLink;       // non-empty: create a pty, symlink this path to its slave
    int printIntervalMs = 1000;
    QString transcript;       // file path; empty = none
    QString fault;            // "", "split", "delay:MS", "close", "garbage", "noresult", "silent"
    bool paceSerial = true;   // pace serial bytes at 9600 baud (~1.04 ms/byte)
    bool serial = false;      // create the pty even without serialLink
    bool startPrinting = false; // printing from the start, as after "CMD:R#"
    int demoObjects = 0;      // DEMO holds this many objects, texts added after its own (0: its own)
    bool listen = true;       // false: no TCP or UDP at all; clients come through addSession()
    bool recordRequests = true; // keep requests() in memory (the transcript does not need it)
    int maxSessions = 256;    // connections held at once; a new one past it ends the longest idle
    int idleTimeoutMs = 120000; // a connection without a request for this long is closed
    qint64 maxQueuedBytes = 1024 * 1024; // unread replies per client before its requests wait
    qint64 maxStoredBytes = 64 * 1024 * 1024; // uploads stored and under way, per controller
};

// What the simulator holds for its clients right now, from its own bookkeeping.
struct Usage {
    int sessions = 0;           // connections and the serial line
    qint64 queuedOutput = 0;    // replies not yet taken by their clients
    qint64 bufferedInput = 0;   // client bytes taken in and not yet handled
    qint64 uploadsInProgress = 0; // file data received for uploads not yet complete
    qint64 storedUploads = 0;   // uploaded files kept, all controllers
    qsizetype requestsKept = 0; // lines of requests()
};

// What a fault mode does to the replies (see faultHelp()).
struct Fault {
    enum Kind { None, Split, Delay, Close, Garbage, NoResult, Silent } kind = None;
    int delayMs = 0;
    // False for a text that names no mode; `fault` is then left as it was.
    static bool parse(const QString &text, Fault *fault);
    QString text() const;   // as --fault takes it; empty for None
};
QString faultHelp();

// The longest request taken; a longer one is dropped with an error.
inline constexpr qsizetype MaxRequestBytes = 4096;
inline constexpr int MaxControllers = 64;

class Simulator : public QObject { // lives on the thread that starts it
    Q_OBJECT
public:
    explicit Simulator(Options options, QObject *parent = nullptr);
    ~Simulator() override;
    bool start(QString *error = nullptr);
    void stop();
    quint16 tcpPort() const; quint16 udpPort() const;
    QString serialDevice() const;           // the pty slave path (or the symlink)
    // Every request received, in order, as "tcp TEXT" / "serial TEXT" / "udp TEXT"; the
    // login as "CMD:C;***#"; bytes outside printable ASCII as \xNN; thread-safe.
    QStringList requests() const;
    void clearRequests();
    // State a test may look at or set (thread-safe); controller 0's.
    QStringList files() const; QString selectedFile() const; bool printing() const; int printCount() const;
    QByteArray storedFile(const QString &nameDotType) const; // uploaded data, e.g. "DEMO.ZT"
    // Controller 0's objects of its selected file and its parameters, to look at or set up.
    std::optional<PrintObject> object(int kind, int number) const;
    bool putObject(const PrintObject &object);
    Parameters parameters() const;
    void setParameters(const Parameters &parameters);
    // The clock the status replies give; an invalid time (the default) is the system's.
    void setClock(const QDateTime &fixed);
    // Changes the fault mode while running; a text that names no mode is refused (false)
    // and the mode stays as it was.
    bool setFault(const QString &fault);
    QString fault() const;
    // Thread-safe; from another thread it waits for the simulator's own.
    Usage usage() const;
    // A client that does not come through a socket: the simulator serves it as any other
    // and owns it from here on.
    void addSession(Session *session);

private:
    void newConnection(QTcpServer *server, int controller);
    void closeIdleSessions();
    bool makeRoomForSession();
    void endSession(Session *session, const QString &why);
    void drained(Session *session);
    qint64 uploadBytesUnderWay(int controller, const Session *except) const;
    Usage currentUsage() const;
    void process(Session *session);
    void handle(Session *session, const QByteArray &request);
    QByteArray answer(Session *session, Controller &c, const QString &text, bool *finished, QByteArray *afterGap);
    QByteArray announceUpload(Session *session, Controller &c, const QString &announcement, QByteArray *afterGap);
    void reply(Session *session, QByteArray bytes, int laterMs = 0);
    Fault currentFault() const;
    void readDatagrams();
    void printTick(int controller);
    void finishWait(Session *session, int code);
    void finishWaits(int controller, int code);
    void record(const QString &transport, const QByteArray &text);
    static QString loggable(const QByteArray &text);

    Options opts;
    mutable QMutex lock;   // guards everything a test thread may read or set
    std::vector<std::unique_ptr<Controller>> controllers;
    QList<QTcpServer *> servers;
    QList<QTimer *> printTimers;
    QTimer *idleSweep = nullptr;
    QList<QPointer<Session>> sessions;
    QUdpSocket *udp = nullptr;
    std::unique_ptr<PtyPort> pty;
    std::unique_ptr<QFile> transcriptFile;
    QStringList log;
    Fault faultMode;          // parsed when set, read at every reply
    bool faultOptionKnown;    // Options::fault named a mode; start() refuses otherwise
    QDateTime fixedClock;
    quint16 boundTcpPort = 0;
    quint16 boundUdpPort = 0;
    QString serialPath;
    bool running = false;
};

// Runs a Simulator on a QThread of its own (so the blocking link on the test's main thread can talk to it).
class SimThread {
public:
    explicit SimThread(Options options); ~SimThread(); // stops and joins
    SimThread(const SimThread &) = delete;
    SimThread &operator=(const SimThread &) = delete;
    bool start(QString *error = nullptr);  // blocks until listening
    Simulator *sim();                      // thread-safe accessors only from the test thread

private:
    QThread thread;
    Simulator *simulator;
};

} // namespace ZtSim
