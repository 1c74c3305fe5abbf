#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

struct mosquitto;

namespace Mqtt {

// Where the broker is and how to log in to it. The password lives in memory only.
struct BrokerSettings {
    QString host;
    quint16 port = 1883;
    QString clientId;
    QString user;
    QString password;
    QString caFile; // TLS with this certificate authority when set
    std::chrono::seconds keepAlive{30};
};

// Retained messages to one broker. The connection runs on a thread of its own, connects
// and reconnects by itself with a growing pause (1, 2, 4 … 30 s), and keeps only the latest
// payload of each topic: while the broker is away nothing grows, and whenever it connects
// every topic's latest payload goes out again. publish() may be called from one thread.
class Publisher : public QObject
{
    Q_OBJECT

public:
    // The will is published by the broker, retained, when this publisher goes without a word.
    Publisher(BrokerSettings settings, QString willTopic, QByteArray willPayload, QObject *parent = nullptr);
    ~Publisher() override;
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    // Sets the connection up and starts connecting; false, with why, when it cannot be set up
    // (a certificate file that cannot be read, say).
    bool start(QString *why);
    // Retained, at least once; sent now when connected, else at the next connection.
    void publish(const QString &topic, const QByteArray &payload);
    bool isConnected() const { return connected.load(); }
    // Sends what is still to be sent (up to `bound`), disconnects so that the will is not
    // published, and ends the connection's thread.
    void finish(std::chrono::milliseconds bound);
    QString brokerName() const;

signals:
    // Queued from the connection's thread.
    void connectionChanged(bool connected);
    // The broker refused the login (user, password, client id): trying again will not help.
    void refused(const QString &why);

private:
    void run();
    void sendAll();
    void send(const std::string &topic, const QByteArray &payload);
    bool pauseFor(std::chrono::milliseconds time);
    static void onConnect(mosquitto *, void *self, int code);
    static void onDisconnect(mosquitto *, void *self, int code);
    static void onPublish(mosquitto *, void *self, int mid);

    const BrokerSettings settings;
    const QString willTopic;
    const QByteArray willPayload;
    mosquitto *mosq = nullptr;
    std::thread thread;

    std::mutex lock; // guards what follows
    std::condition_variable wake;
    std::map<std::string, QByteArray> latest;
    std::set<int> unacknowledged; // message ids sent and not yet taken by the broker
    bool stopping = false;  // the thread ends at once
    bool finishing = false; // the thread ends once the connection has
    bool gaveUp = false;    // the broker refused the login
    bool ended = false;     // the thread has ended

    std::atomic<bool> connected{false};
    std::atomic<bool> cameUp{false};
};

} // namespace Mqtt
