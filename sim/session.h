#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <limits>

class QSocketNotifier;
class QTcpSocket;

namespace ZtSim {

// One client's end at the simulated controller: its input buffer and request state,
// and the way its replies leave (delayed, split byte by byte, paced at the line rate).
class Session : public QObject
{
    Q_OBJECT
public:
    enum class Transport { Tcp, Serial, Memory };

    Session(Transport transport, int controller, QObject *parent);

    Transport transport() const { return kind; }
    QString transportName() const;
    int controller() const { return controllerIndex; }

    // Queues a reply; it leaves after delayMs, one byte per write when split.
    void send(const QByteArray &bytes, int delayMs = 0, bool split = false);
    // Reply bytes held here for the client and not yet taken by its line.
    qint64 queuedBytes() const;
    // TCP: drops the connection at once; otherwise nothing to drop.
    virtual void drop() { }

    // While held, no more of the client's bytes are taken in: its requests wait where they
    // are (for TCP in the socket, whose window then closes on the client).
    void holdInput(bool on);
    bool inputHeld() const { return held; }
    // Takes in bytes the transport has waiting, as far as the input buffer has room; true
    // when any came.
    virtual bool pull() { return false; }

    // Time since the last request was taken, or since the session began.
    qint64 idleMs() const { return lastActive.elapsed(); }
    void touch() { lastActive.start(); }

    // Request state, kept by the simulator.
    QByteArray input;
    bool loggedIn = false;
    bool discarding = false;       // skipping the rest of an over-long request
    qint64 uploadRemaining = -1;   // >= 0 while raw file data is expected
    QString uploadName;
    QByteArray uploadData;
    bool waitingNext = false;
    bool backlogNoted = false;     // the hold for unread replies is in the log
    QTimer waitBound;

    // The input buffer takes at most this much; the rest waits at the transport.
    static constexpr qsizetype InputRoom = 64 * 1024;

signals:
    void received();               // new bytes are in `input`
    void drained();                // queued replies have left
    void closed();

protected:
    // Writes up to `count` bytes; returns how many left (0 when the line is full), -1 on failure.
    virtual qint64 writeSome(const char *data, qint64 count) = 0;
    // Bytes the transport itself still holds for writing.
    virtual qint64 transportQueued() const { return 0; }
    void setPaced(bool on) { paced = on; }
    void pump();

private:
    void pumpQueue();
    struct Chunk {
        QByteArray bytes;
        qint64 dueMs;
        bool split;
    };
    Transport kind;
    int controllerIndex;
    QList<Chunk> outgoing;
    qint64 outgoingBytes = 0;
    QTimer drip;
    QElapsedTimer clock;
    QElapsedTimer lastActive;
    bool paced = false;
    bool held = false;
    bool pumping = false;
    bool pumpAgain = false;
    qint64 nextSlotNs = 0;
};

class TcpSession : public Session
{
    Q_OBJECT
public:
    TcpSession(QTcpSocket *socket, int controller, QObject *parent);
    void drop() override;
    bool pull() override;

protected:
    qint64 writeSome(const char *data, qint64 count) override;
    qint64 transportQueued() const override;

private:
    QTcpSocket *socket;
};

class SerialSession : public Session
{
    Q_OBJECT
public:
    SerialSession(int masterFd, bool pace, QObject *parent);
    bool pull() override;

protected:
    qint64 writeSome(const char *data, qint64 count) override;

private:
    void readMaster();
    int fd;
    QSocketNotifier *notifier;
};

// A client without a transport: what it sends is handed in, what it is answered collects
// here. Lets tests and fuzzers drive request handling without sockets.
class MemorySession : public Session
{
    Q_OBJECT
public:
    explicit MemorySession(QObject *parent, int controller = 0);
    void feed(const QByteArray &bytes);
    // The client takes what it was written, making room for more.
    void take();
    QByteArray written;
    // How much `written` holds before the line counts as full.
    qint64 capacity = std::numeric_limits<qint64>::max();

protected:
    qint64 writeSome(const char *data, qint64 count) override;
};

} // namespace ZtSim
