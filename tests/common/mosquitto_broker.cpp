/*
 * Runs a private mosquitto broker on loopback for tests, plus an MQTT 5 client that subscribes,
 * publishes and records what arrives. MosquittoBroker::start picks free ports and, with TLS, makes
 * a test CA and server certificate with openssl. It then writes the configuration, password and
 * ACL files into its temporary folder, and launch starts mosquitto and polls until each listener
 * accepts connections; restart reuses the same folder and ports. MqttSubscriber runs
 * libmosquitto's network thread, whose callbacks store connect results, acknowledgements and
 * messages under one mutex and notify a condition variable; waitUntil polls that state while
 * pumping the Qt event loop.
 */
#include "tests/common/mosquitto_broker.h"

#include <sys/prctl.h>
#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>
#include <pwd.h>
#include <unistd.h>

namespace TestSupport {

namespace {

QString brokerProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // When mosquitto is not on PATH, a fixed system path is tried instead.
    return found.isEmpty() ? QStringLiteral("/usr/sbin/mosquitto") : found;
}

// Ports nobody listens on at the moment, each another.
QList<quint16> freePorts(int count)
{
    // Every probe stays listening until the function returns, so no two entries in one call share
    // a port; once the probes are destroyed, the ports are free for the broker to bind.
    std::vector<std::unique_ptr<QTcpServer>> probes;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        // The OS picks the port for port 0; a probe that cannot listen contributes 0.
        ports << (probes.back()->listen(QHostAddress::LocalHost, 0) ? probes.back()->serverPort() : 0);
    }
    return ports;
}

// Runs a helper program to its end; `why` has its errors otherwise.
bool execute(const QString &program, const QStringList &args, QString *why)
{
    QProcess p;
    // Merged channels let readAll below return stdout and stderr together for the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Success needs all three: the program finishes within 20 s, exits normally and returns 0.
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *why = program + QStringLiteral(": ") + p.errorString() + u' ' + QString::fromLocal8Bit(p.readAll());
    return false;
}

bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A 200 ms attempt; the socket closes again when it goes out of scope.
    return socket.waitForConnected(200);
}

} // namespace

MosquittoBroker::MosquittoBroker(QString name, QString secret)
{
    // An empty name leaves logins empty, which writeConfiguration turns into anonymous access.
    if (!name.isEmpty())
        logins << Login{std::move(name), std::move(secret)};
}

MosquittoBroker::MosquittoBroker(QList<Login> users, QByteArray rules) : logins(std::move(users)), acl(std::move(rules))
{
}

MosquittoBroker::~MosquittoBroker()
{
    kill();
}

QString MosquittoBroker::address() const
{
    // Always the plain listener; the TLS listener's port is held separately in listeningTls.
    return QStringLiteral("127.0.0.1:%1").arg(listening);
}

QString MosquittoBroker::log() const
{
    // Empty until mosquitto has created its log file.
    QFile file(dir.filePath(QStringLiteral("log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool MosquittoBroker::running() const
{
    return process.state() != QProcess::NotRunning;
}

bool MosquittoBroker::writeConfiguration(QString *why)
{
    // With persistence off, mosquitto keeps no database file, so a restart begins with no stored
    // state.
    QByteArray conf = "persistence false\n"
                      "listener " + QByteArray::number(listening) + " 127.0.0.1\n"
                      "log_dest file " + QFile::encodeName(dir.filePath(QStringLiteral("log"))) + "\n"
                      "log_type all\n";
    // Started by root, mosquitto would otherwise change to a user that cannot read this folder.
    if (const passwd *me = ::getpwuid(::geteuid()))
        conf += QByteArray("user ") + me->pw_name + '\n';
    if (logins.isEmpty()) {
        conf += "allow_anonymous true\n";
    } else {
        const QString passwords = dir.filePath(QStringLiteral("passwords"));
        for (qsizetype i = 0; i < logins.size(); ++i) {
            // Only the first mosquitto_passwd call gets -c, which creates the file afresh; later
            // calls add to it, and -b takes the password from the command line.
            const QStringList create = i == 0 ? QStringList{QStringLiteral("-c")} : QStringList();
            if (!execute(QStringLiteral("mosquitto_passwd"),
                         create + QStringList{QStringLiteral("-b"), passwords, logins[i].user, logins[i].password}, why))
                return false;
        }
        conf += "allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + '\n';
    }
    // The rules bytes are written unchanged; an empty rules array means no acl_file line at all.
    if (!acl.isEmpty()) {
        QFile rules(dir.filePath(QStringLiteral("acl")));
        if (!rules.open(QIODevice::WriteOnly) || rules.write(acl) != acl.size()) {
            *why = rules.errorString();
            return false;
        }
        conf += "acl_file " + QFile::encodeName(rules.fileName()) + '\n';
    }
    if (tls) {
        // The cafile, certfile and keyfile lines follow this second listener line, so they
        // configure the TLS listener.
        conf += "listener " + QByteArray::number(listeningTls) + " 127.0.0.1\n"
                "cafile " + QFile::encodeName(caFile()) + "\n"
                "certfile " + QFile::encodeName(dir.filePath(QStringLiteral("server.pem"))) + "\n"
                "keyfile " + QFile::encodeName(dir.filePath(QStringLiteral("server.key"))) + '\n';
    }
    QFile file(dir.filePath(QStringLiteral("mosquitto.conf")));
    // Truncate replaces any earlier configuration written to the same folder.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(conf) != conf.size()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

bool MosquittoBroker::start(QString *why)
{
    if (!dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // Two ports are taken even without TLS; the second is used only when tls is set.
    const QList<quint16> ports = freePorts(2);
    listening = ports.at(0);
    if (tls) {
        listeningTls = ports.at(1);
        if (!makeCertificates(why))
            return false;
    }
    // launch runs only if the configuration was written, and why then holds the failing step's
    // reason.
    return writeConfiguration(why) && launch(why);
}

QString MosquittoBroker::caFile() const
{
    return dir.filePath(QStringLiteral("ca.pem"));
}

bool MosquittoBroker::makeCertificates(QString *why)
{
    const QString openssl = QStringLiteral("openssl");
    const auto at = [this](const char *name) { return dir.filePath(QLatin1String(name)); };
    QFile names(at("server.ext"));
    if (!names.open(QIODevice::WriteOnly) || names.write("subjectAltName=IP:127.0.0.1\n") <= 0) {
        *why = names.errorString();
        return false;
    }
    names.close();
    // P-256 elliptic curve keys, with -nodes leaving them unencrypted so mosquitto can read them
    // without a passphrase.
    const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    return execute(openssl, QStringList{"req", "-x509"} + key + QStringList{"-keyout", at("ca.key"), "-out", caFile(), "-days", "2", "-subj", "/CN=Dravolink test CA"}, why)
        && execute(openssl, QStringList{"req"} + key + QStringList{"-keyout", at("server.key"), "-out", at("server.csr"), "-subj", "/CN=127.0.0.1"}, why)
        && execute(openssl, {"x509", "-req", "-in", at("server.csr"), "-CA", caFile(), "-CAkey", at("ca.key"), "-CAcreateserial",
                             "-out", at("server.pem"), "-days", "2", "-extfile", at("server.ext")}, why);
}

bool MosquittoBroker::launch(QString *why)
{
    process.setProgram(brokerProgram());
    process.setArguments({QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))});
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes leaves no broker behind.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
    if (!process.waitForStarted(10000)) {
        *why = process.program() + QStringLiteral(": ") + process.errorString();
        return false;
    }
    // Polls every 20 ms for up to 10 s, as waitForStarted only means the process exists, not that
    // it is listening yet.
    const QDeadlineTimer bound(10000);
    while (!bound.hasExpired()) {
        if (!running()) {
            *why = QStringLiteral("mosquitto ended: ") + QString::fromLocal8Bit(process.readAll()) + log();
            return false;
        }
        // With TLS, both listeners must accept connections before the broker counts as ready.
        if (acceptsConnections(listening) && (!tls || acceptsConnections(listeningTls)))
            return true;
        QThread::msleep(20);
    }
    *why = QStringLiteral("mosquitto does not listen on %1: %2").arg(address(), log());
    return false;
}

bool MosquittoBroker::stop()
{
    // false also when nothing is running, the same result as an abnormal end.
    if (!running())
        return false;
    process.terminate();
    // SIGTERM first; true only if the broker then ends normally within 10 s.
    if (process.waitForFinished(10000))
        return process.exitStatus() == QProcess::NormalExit;
    // A broker that ignores SIGTERM is killed, and the result is false.
    kill();
    return false;
}

void MosquittoBroker::kill()
{
    if (!running())
        return;
    process.kill();
    process.waitForFinished(10000);
}

bool MosquittoBroker::restart(QString *why)
{
    // The ports and configuration from the last start are reused, so start must have run before
    // this.
    kill();
    return launch(why);
}

MqttSubscriber::MqttSubscriber(quint16 brokerPort, const QString &clientId) : port(brokerPort)
{
    static std::once_flag library;
    // mosquitto_lib_init runs once per process, however many subscribers are created.
    std::call_once(library, [] { mosquitto_lib_init(); });
    // An empty id passes nullptr with clean session set, so the library makes up an id; this
    // becomes the userdata that each callback receives as self.
    client = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.toUtf8().constData(), true, this);
    if (!client)
        return;
    // MQTT 5, so that a subscription can ask for the publisher's retain flag as it was sent:
    // under 3.1.1 the broker clears it on whatever it forwards to a subscriber already there.
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(client, &MqttSubscriber::onConnect);
    mosquitto_subscribe_callback_set(client, &MqttSubscriber::onSubscribe);
    mosquitto_message_v5_callback_set(client, &MqttSubscriber::onMessage);
    mosquitto_publish_v5_callback_set(client, &MqttSubscriber::onPublish);
}

MqttSubscriber::~MqttSubscriber()
{
    if (!client)
        return;
    // Only after connect started the network thread: disconnect first, then loop_stop without
    // force waits for that thread to end.
    if (looping) {
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
    }
    mosquitto_destroy(client);
}

void MqttSubscriber::onConnect(mosquitto *, void *self, int rc)
{
    // Callbacks run on libmosquitto's network thread; state changes under the lock, and waiters
    // are notified after it is released.
    auto *s = static_cast<MqttSubscriber *>(self);
    {
        const std::lock_guard<std::mutex> held(s->lock);
        s->connectResult = rc;
    }
    s->changed.notify_all();
}

void MqttSubscriber::onSubscribe(mosquitto *, void *self, int mid, int, const int *)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    {
        const std::lock_guard<std::mutex> held(s->lock);
        // The message id of each acknowledged subscription, for subscribe() to wait on.
        s->subscribed << mid;
    }
    s->changed.notify_all();
}

void MqttSubscriber::onMessage(mosquitto *, void *self, const mosquitto_message *m, const mqtt5__property *properties)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    // Topic and payload are copied into Qt types, since the library's message struct is not kept
    // beyond the callback.
    Message message{QString::fromUtf8(m->topic), QByteArray(static_cast<const char *>(m->payload), m->payloadlen),
                    m->retain, {}};
    void *data = nullptr;
    uint16_t length = 0;
    // The read allocates a copy of the correlation data, freed here once it is in the QByteArray.
    if (properties && mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
        message.correlation = QByteArray(static_cast<const char *>(data), length);
        std::free(data);
    }
    {
        const std::lock_guard<std::mutex> held(s->lock);
        s->messages << std::move(message);
    }
    s->changed.notify_all();
}

void MqttSubscriber::onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *)
{
    auto *s = static_cast<MqttSubscriber *>(self);
    {
        const std::lock_guard<std::mutex> held(s->lock);
        // The reason code per message id, filled in when the broker acknowledges a QoS 1 publish.
        s->published[mid] = reason;
    }
    s->changed.notify_all();
}

int MqttSubscriber::publish(const QString &topic, const QByteArray &payload, bool retain, const QString &responseTopic,
                            const QByteArray &correlation)
{
    mosquitto_property *properties = nullptr;
    // Response topic and correlation data are added only when given, so a plain publish has no
    // properties.
    if (!responseTopic.isEmpty())
        mosquitto_property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC, responseTopic.toUtf8().constData());
    if (!correlation.isEmpty())
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, correlation.constData(),
                                      uint16_t(correlation.size()));
    int mid = 0;
    const int rc = mosquitto_publish_v5(client, &mid, topic.toUtf8().constData(), int(payload.size()), payload.constData(),
                                        1, retain, properties);
    mosquitto_property_free_all(&properties);
    // -1 when the send fails or no acknowledgement comes within 10 s; otherwise the broker's
    // reason code, 0 meaning success.
    if (rc != MOSQ_ERR_SUCCESS || !waitUntil([this, mid] { return published.contains(mid); }, 10000))
        return -1;
    const std::lock_guard<std::mutex> held(lock);
    return published.value(mid);
}

bool MqttSubscriber::waitUntil(const std::function<bool()> &done, int timeoutMs) const
{
    const QDeadlineTimer bound(timeoutMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> held(lock);
            // done runs with the lock held, so it must not take the lock itself; each wait lasts
            // at most 20 ms.
            if (changed.wait_for(held, std::chrono::milliseconds(20), done))
                return true;
        }
        // The deadline is checked only after a wait, so even a timeout of 0 gets one check of
        // done.
        if (bound.hasExpired())
            return false;
        // A process the test runs keeps its output read meanwhile.
        QCoreApplication::processEvents();
    }
}

bool MqttSubscriber::connect(QString *why, const QString &user, const QString &password)
{
    if (!client) {
        *why = QStringLiteral("mosquitto_new failed");
        return false;
    }
    // Credentials are set only for a non-empty user; an empty user connects anonymously.
    if (!user.isEmpty())
        mosquitto_username_pw_set(client, user.toUtf8().constData(), password.toUtf8().constData());
    // 10 is the keepalive in seconds.
    if (const int rc = mosquitto_connect(client, "127.0.0.1", port, 10); rc != MOSQ_ERR_SUCCESS) {
        *why = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    if (const int rc = mosquitto_loop_start(client); rc != MOSQ_ERR_SUCCESS) {
        *why = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    // From here on the destructor must stop the network thread.
    looping = true;
    if (!waitUntil([this] { return connectResult.has_value(); }, 10000)) {
        *why = QStringLiteral("no acknowledgement of the connection");
        return false;
    }
    const std::lock_guard<std::mutex> held(lock);
    // A connect acknowledgement with a nonzero reason is a refusal, reported by its reason string.
    if (*connectResult != 0) {
        *why = QString::fromUtf8(mosquitto_reason_string(*connectResult));
        return false;
    }
    return true;
}

bool MqttSubscriber::subscribe(const QString &pattern, QString *why)
{
    int mid = 0;
    // QoS 1 with retain-as-published, so each message keeps the retain flag its publisher set.
    if (const int rc = mosquitto_subscribe_v5(client, &mid, pattern.toUtf8().constData(), 1,
                                                  MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr); rc != MOSQ_ERR_SUCCESS) {
        *why = QString::fromUtf8(mosquitto_strerror(rc));
        return false;
    }
    if (!waitUntil([this, mid] { return subscribed.contains(mid); }, 10000)) {
        *why = QStringLiteral("no acknowledgement of the subscription to ") + pattern;
        return false;
    }
    return true;
}

std::optional<MqttSubscriber::Message> MqttSubscriber::latest(const QString &topic) const
{
    // Topics are compared for exact equality, so a wildcard pattern finds nothing here.
    const QList<Message> seen = on(topic);
    if (seen.isEmpty())
        return std::nullopt;
    return seen.last();
}

QList<MqttSubscriber::Message> MqttSubscriber::all() const
{
    const std::lock_guard<std::mutex> held(lock);
    // A copy taken under the lock, so the caller can read it while the network thread appends.
    return messages;
}

QList<MqttSubscriber::Message> MqttSubscriber::on(const QString &topic) const
{
    const std::lock_guard<std::mutex> held(lock);
    QList<Message> seen;
    for (const Message &m : messages) {
        if (m.topic == topic)
            seen << m;
    }
    return seen;
}

bool MqttSubscriber::waitForNew(const QString &topic, qsizetype seen, const Match &match, int timeoutMs) const
{
    // Runs under the lock.
    return waitUntil(
        [&] {
            qsizetype index = 0;
            for (const Message &m : messages) {
                // index counts only messages on this topic, and match runs only from the seen-th
                // one onward: with seen = 2, the first two on the topic are skipped. match must
                // not call all() or on(), which take the lock.
                if (m.topic == topic && index++ >= seen && match(m))
                    return true;
            }
            return false;
        },
        timeoutMs);
}

bool MqttSubscriber::waitFor(const QString &topic, const Match &match, int timeoutMs) const
{
    // seen = 0: messages that arrived before the call count too.
    return waitForNew(topic, 0, match, timeoutMs);
}

bool MqttSubscriber::waitFor(const QString &topic, const QByteArray &payload, int timeoutMs) const
{
    // The payload must match byte for byte.
    return waitFor(topic, [&payload](const Message &m) { return m.payload == payload; }, timeoutMs);
}

} // namespace TestSupport
