#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class QTcpSocket;

namespace ZtSim {

// One client's end at the simulated controller: its input buffer and request state,
// and the way its replies leave (delayed, split byte by byte, paced at the line rate).
class Session : public QObject
{
    Q_OBJECT
public:
    enum class Transport { Tcp, Serial };

    Session(Transport transport, int controller, QObject *parent);

    Transport transport() const { return kind; }
    QString transportName() const { return kind == Transport::Tcp ? QStringLiteral("tcp") : QStringLiteral("serial"); }
    int controller() const { return controllerIndex; }

    // Queues a reply; it leaves after delayMs, one byte per write when split.
    void send(const QByteArray &bytes, int delayMs = 0, bool split = false);
    // TCP: drops the connection at once; serial: nothing to drop.
    virtual void drop() { }

    // Request state, kept by the simulator.
    QByteArray input;
    bool loggedIn = false;
    bool discarding = false;       // skipping the rest of an over-long request
    qint64 uploadRemaining = -1;   // >= 0 while raw file data is expected
    QString uploadName;
    QByteArray uploadData;
    bool waitingNext = false;
    QTimer waitBound;

signals:
    void received();               // new bytes are in `input`
    void closed();

protected:
    // Writes up to `count` bytes; returns how many left (0 when the line is full), -1 on failure.
    virtual qint64 writeSome(const char *data, qint64 count) = 0;
    void setPaced(bool on) { paced = on; }

private:
    void pump();

    struct Chunk {
        QByteArray bytes;
        qint64 dueMs;
        bool split;
    };
    Transport kind;
    int controllerIndex;
    QList<Chunk> outgoing;
    QTimer drip;
    QElapsedTimer clock;
    bool paced = false;
    qint64 nextSlotNs = 0;
};

class TcpSession : public Session
{
    Q_OBJECT
public:
    TcpSession(QTcpSocket *socket, int controller, QObject *parent);
    void drop() override;

protected:
    qint64 writeSome(const char *data, qint64 count) override;

private:
    QTcpSocket *socket;
};

class SerialSession : public Session
{
    Q_OBJECT
public:
    SerialSession(int masterFd, bool pace, QObject *parent);

protected:
    qint64 writeSome(const char *data, qint64 count) override;

private:
    void readMaster();
    int fd;
    QSocketNotifier *notifier;
};

} // namespace ZtSim
