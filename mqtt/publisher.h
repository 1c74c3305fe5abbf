#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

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
    // MQTT 5, for requests that name where their answer goes; a broker that speaks only
    // 3.1.1 is then spoken to in 3.1.1.
    bool mqtt5 = false;
};

// A message that came in on a subscription, with what MQTT 5 adds to a request.
struct Incoming {
    QString topic;
    QByteArray payload;
    bool retained = false; // as its publisher sent it, or kept by the broker from earlier
    QString responseTopic;
    QByteArray correlation;
};

// How a broker's refusal of a connection is taken: a broker that is busy or not ready is
// tried again with the pause; a refused login, client id or protocol will not change.
bool temporaryRefusal(int connackCode);

// Retained messages to one broker. The connection runs on a thread of its own, connects
// and reconnects by itself with a growing pause (1, 2, 4 … 30 s), and keeps only the latest
// payload of each topic: while the broker is away nothing grows, and whenever it connects
// every topic's latest payload goes out again. publish() may be called from one thread.
// Subscriptions are made again at every connection; what comes in on them is told by
// received(), and answered by answer(), which is neither kept nor retained.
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
    // At least once, not retained; with the correlation data of the request it answers, if
    // any. Sent now when connected, else at the next connection.
    void answer(const QString &topic, const QByteArray &payload, const QByteArray &correlation = {});
    // At least once, from the next connection on. Before start().
    void subscribe(const QString &pattern);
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
    // Queued from the connection's thread.
    void received(const Mqtt::Incoming &message);
    // The broker would not let this client subscribe to `pattern` (its ACL).
    void subscriptionRefused(const QString &pattern);

private:
    void run();
    void sendAll();
    void send(const std::string &topic, const QByteArray &payload);
    struct Answer {
        std::string topic;
        QByteArray payload;
        QByteArray correlation;
    };
    void send(const Answer &answer);
    bool pauseFor(std::chrono::milliseconds time);
    static void onConnect(mosquitto *, void *self, int code);
    static void onDisconnect(mosquitto *, void *self, int code);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message, const mqtt5__property *properties);

    const BrokerSettings settings;
    const QString willTopic;
    const QByteArray willPayload;
    mosquitto *mosq = nullptr;
    std::thread thread;

    std::mutex lock; // guards what follows
    std::condition_variable wake;
    std::map<std::string, QByteArray> latest;
    std::set<int> unacknowledged; // message ids sent and not yet taken by the broker
    std::vector<Answer> unsent;   // answers while the broker was away
    std::vector<std::string> patterns;
    std::map<int, std::string> subscribing; // by the id of the SUBSCRIBE
    std::atomic<bool> mqtt5{false}; // as the connection speaks now
    bool stopping = false;  // the thread ends at once
    bool finishing = false; // the thread ends once the connection has
    bool gaveUp = false;    // the broker refused the login
    bool ended = false;     // the thread has ended

    std::atomic<bool> connected{false};
    std::atomic<bool> cameUp{false};
};

} // namespace Mqtt

Q_DECLARE_METATYPE(Mqtt::Incoming)
