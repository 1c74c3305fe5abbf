#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace TestSupport {

// A user of the broker and the password it logs in with.
struct Login {
    QString user;
    QString password;
};

// Debian's mosquitto as a process of the test's own: on 127.0.0.1 at a free port, with a
// configuration written into a folder of its own, nothing kept on disk. Ended by its
// process id.
class MosquittoBroker
{
public:
    MosquittoBroker() = default;
    // Lets in only `user` with `password`: anonymous clients are refused.
    MosquittoBroker(QString user, QString password);
    // Lets in only these users, each to the topics that `acl` (mosquitto's acl_file) grants it
    // when one is given.
    explicit MosquittoBroker(QList<Login> logins, QByteArray acl = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Before start(): a second listener that takes only TLS, with a certificate for
    // 127.0.0.1 signed by a CA made for it (caFile()).
    void withTls() { tls = true; }

    // Starts it and waits until its ports take connections; `why` says what went wrong.
    bool start(QString *why);
    // SIGTERM: mosquitto closes its clients and ends.
    bool stop();
    // SIGKILL: a broker that is gone at once.
    void kill();
    // Started again after stop() or kill(), on the same port.
    bool restart(QString *why);
    bool running() const;

    quint16 port() const { return listening; }
    quint16 tlsPort() const { return listeningTls; }
    QString caFile() const;
    // "127.0.0.1:PORT", as a client is told where the broker is.
    QString address() const;
    // What the broker logged, for a failure's message.
    QString log() const;

private:
    bool writeConfiguration(QString *why);
    bool makeCertificates(QString *why);
    bool launch(QString *why);

    QList<Login> logins;
    QByteArray acl;
    QTemporaryDir dir;
    QProcess process;
    quint16 listening = 0;
    quint16 listeningTls = 0;
    bool tls = false;
};

// A client of the broker through libmosquitto (MQTT 5), its network loop on a thread of its
// own: every message it receives on its subscriptions is kept, in order; it publishes as the
// plant's systems do.
class MqttSubscriber
{
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false; // as the publisher sent it
        QByteArray correlation; // MQTT 5's correlation data, if it came with any
    };
    using Match = std::function<bool(const Message &)>;

    explicit MqttSubscriber(quint16 port, const QString &clientId = QString());
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Connects and waits for the broker's acknowledgement.
    bool connect(QString *why, const QString &user = QString(), const QString &password = QString());
    // Subscribes and waits for the broker's acknowledgement: what is retained arrives after it.
    bool subscribe(const QString &pattern, QString *why);

    // Publishes at QoS 1 and waits for the broker's acknowledgement: its reason code (0, or
    // 135 for a topic this user may not write), or -1 without one. With a response topic and
    // correlation data as MQTT 5 has them, where given.
    int publish(const QString &topic, const QByteArray &payload, bool retain = false,
                const QString &responseTopic = QString(), const QByteArray &correlation = QByteArray());

    // The last message on `topic`.
    std::optional<Message> latest(const QString &topic) const;
    QList<Message> all() const;
    QList<Message> on(const QString &topic) const;
    // Waits until a message received (before or during the wait) on `topic` matches; the
    // test's own events go on meanwhile.
    bool waitFor(const QString &topic, const Match &match, int timeoutMs = 20000) const;
    bool waitFor(const QString &topic, const QByteArray &payload, int timeoutMs = 20000) const;
    // Waits until a message arrives after the `seen` first ones on `topic` that matches.
    bool waitForNew(const QString &topic, qsizetype seen, const Match &match, int timeoutMs = 20000) const;

private:
    static void onConnect(mosquitto *, void *self, int rc);
    static void onSubscribe(mosquitto *, void *self, int mid, int, const int *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message, const mqtt5__property *properties);
    static void onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *properties);
    // Waits for `done` under the lock, letting the test's events run meanwhile.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs) const;

    mosquitto *client = nullptr;
    quint16 port;
    bool looping = false;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    QList<Message> messages;
    std::optional<int> connectResult;
    QList<int> subscribed;
    QMap<int, int> published; // the reason code of each message id acknowledged
};

} // namespace TestSupport
