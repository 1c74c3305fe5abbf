#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace TestSupport {

// The controller's end of one connection, played from a script on a thread of its own:
// it reads exactly what each step expects and writes exactly what each step sends, and
// records every byte it received. Over loopback TCP (one accepted connection) or the
// master side of a pty pair.
class ScriptedPeer
{
public:
    enum class Transport { Tcp, Pty };
    explicit ScriptedPeer(Transport transport = Transport::Tcp);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    quint16 port() const { return tcpPort; }           // TCP: where to connect
    QString devicePath() const { return slavePath; }    // Pty: the serial device to open

    // Reads bytes until `count` have come (or the step times out) and records them.
    ScriptedPeer &expect(qsizetype count);
    // Reads the length of `message`; what actually came is in received().
    ScriptedPeer &expect(const QByteArray &message) { return expect(message.size()); }
    ScriptedPeer &send(const QByteArray &bytes);       // one write
    ScriptedPeer &sendSplit(const QByteArray &bytes, int pauseMs); // byte by byte, pausing between
    ScriptedPeer &pause(int ms);
    ScriptedPeer &close();                              // drop the connection
    // Stays connected, reading and recording, for up to `ms`.
    ScriptedPeer &idle(int ms);

    void start();
    // True when every step ran; false when the script stalled or timed out.
    bool finish(std::chrono::milliseconds within = std::chrono::seconds(10));
    QByteArray received() const;
    QString error() const;

private:
    struct Step {
        enum Kind { Expect, Send, SendSplit, Pause, Close, Idle } kind;
        QByteArray data;
        qsizetype count = 0;
        int ms = 0;
    };
    void run();
    bool readInto(qsizetype count, int timeoutMs);
    // Waits for `events` on `pollFd` in short slices, so that finish() can stop the script.
    bool waitFor(int pollFd, int timeoutMs);
    void fail(const QString &why);

    Transport transport;
    int listenFd = -1;
    int fd = -1;        // the connection, or the pty master
    int slaveFd = -1;   // held open so the master never sees a hang-up between opens
    quint16 tcpPort = 0;
    QString slavePath;
    QList<Step> steps;
    std::thread worker;
    std::atomic<bool> done{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> ok{false};
    mutable std::mutex lock;
    QByteArray got;
    QString why;
};

} // namespace TestSupport
