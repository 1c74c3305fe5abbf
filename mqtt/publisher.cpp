#include "mqtt/publisher.h"
#include "devices/backoff.h"

#include <QFile>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Mqtt {

namespace {

// libmosquitto wants one initialisation per process, before any client.
void initialiseOnce()
{
    static const int done = [] { return mosquitto_lib_init(); }();
    (void)done;
}

constexpr int AtLeastOnce = 1;
// How long one turn of the network loop may wait for the socket: a stop is seen this soon.
constexpr int LoopWaitMs = 200;

// A property that libmosquitto hands out in memory of its own.
template <typename T>
struct Freed {
    T *value = nullptr;
    ~Freed() { std::free(value); }
};

} // namespace

bool temporaryRefusal(int code)
{
    switch (code) {
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_BUSY:
    case MQTT_RC_CONNECTION_RATE_EXCEEDED:
        return true;
    default:
        return false;
    }
}

Publisher::Publisher(BrokerSettings s, QString topic, QByteArray payload, QObject *parent)
    : QObject(parent), settings(std::move(s)), willTopic(std::move(topic)), willPayload(std::move(payload))
{
}

Publisher::~Publisher()
{
    {
        const std::lock_guard<std::mutex> locked(lock);
        stopping = true;
        wake.notify_all();
    }
    if (thread.joinable())
        thread.join();
    if (mosq)
        mosquitto_destroy(mosq);
}

QString Publisher::brokerName() const
{
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

bool Publisher::start(QString *why)
{
    initialiseOnce();
    const QByteArray id = settings.clientId.toUtf8();
    mosq = mosquitto_new(id.constData(), true, this);
    if (!mosq) {
        *why = QStringLiteral("cannot create an MQTT client");
        return false;
    }
    mosquitto_threaded_set(mosq, true);
    // An answer right after the acknowledgement of its request would otherwise wait for the
    // broker's delayed ACK.
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mqtt5 = settings.mqtt5;
    if (mqtt5)
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(mosq, &Publisher::onConnect);
    mosquitto_disconnect_callback_set(mosq, &Publisher::onDisconnect);
    mosquitto_publish_callback_set(mosq, &Publisher::onPublish);
    mosquitto_subscribe_callback_set(mosq, &Publisher::onSubscribe);
    mosquitto_message_v5_callback_set(mosq, &Publisher::onMessage);
    // The connection's thread keeps its own pause between attempts.
    mosquitto_reconnect_delay_set(mosq, 1, 1, false);

    const QByteArray will = willTopic.toUtf8();
    if (mosquitto_will_set(mosq, will.constData(), int(willPayload.size()), willPayload.constData(), AtLeastOnce, true)
        != MOSQ_ERR_SUCCESS) {
        *why = QStringLiteral("the will's topic \"%1\" is not a valid MQTT topic").arg(willTopic);
        return false;
    }
    if (!settings.user.isEmpty()) {
        const QByteArray user = settings.user.toUtf8();
        const QByteArray password = settings.password.toUtf8();
        if (mosquitto_username_pw_set(mosq, user.constData(), settings.password.isNull() ? nullptr : password.constData())
            != MOSQ_ERR_SUCCESS) {
            *why = QStringLiteral("the MQTT user name cannot be used");
            return false;
        }
    }
    if (!settings.caFile.isEmpty()) {
        if (!QFile::exists(settings.caFile)) {
            *why = QStringLiteral("cannot read the certificate authority file %1").arg(settings.caFile);
            return false;
        }
        const QByteArray ca = QFile::encodeName(settings.caFile);
        // The broker's certificate is checked against this authority and its host name.
        const int set = mosquitto_tls_set(mosq, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        if (set != MOSQ_ERR_SUCCESS) {
            *why = QStringLiteral("TLS with %1: %2").arg(settings.caFile, QString::fromUtf8(mosquitto_strerror(set)));
            return false;
        }
    }
    thread = std::thread([this] { run(); });
    return true;
}

void Publisher::run()
{
    const QByteArray host = settings.host.toUtf8();
    Devices::Backoff pause;
    bool first = true;
    const auto over = [this](bool evenWhileConnected) {
        const std::lock_guard<std::mutex> locked(lock);
        return stopping || gaveUp || (finishing && (!evenWhileConnected || !connected));
    };
    while (!over(false)) {
        // Without waiting for the broker here: the network loop below sees the connection made.
        const int opened = first ? mosquitto_connect_async(mosq, host.constData(), settings.port,
                                                           int(settings.keepAlive.count()))
                                 : mosquitto_reconnect_async(mosq);
        first = false;
        if (opened == MOSQ_ERR_SUCCESS) {
            // Until the connection ends; the callbacks tell what happens on it. A finish lets
            // the loop send the last messages and the DISCONNECT first.
            while (mosquitto_loop(mosq, LoopWaitMs, 1) == MOSQ_ERR_SUCCESS && !over(true)) {
            }
            if (connected.exchange(false))
                emit connectionChanged(false);
            // A connection that was up starts the pauses afresh.
            if (cameUp.exchange(false))
                pause.reset();
        }
        if (over(false) || pauseFor(pause.next()))
            break;
    }
    const std::lock_guard<std::mutex> locked(lock);
    ended = true;
    wake.notify_all();
}

// Waits up to `time`; true when the publisher stops meanwhile.
bool Publisher::pauseFor(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> locked(lock);
    return wake.wait_for(locked, time, [this] { return stopping || finishing; });
}

void Publisher::onConnect(mosquitto *mosq, void *self, int code)
{
    auto *p = static_cast<Publisher *>(self);
    if (code == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION && p->mqtt5) {
        // A broker of MQTT 3.1.1: requests then come without a response topic of their own.
        p->mqtt5 = false;
        mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        return;
    }
    if (temporaryRefusal(code))
        return; // tried again after the pause, as a broker that is away
    if (code != 0) {
        // Not authorised, a bad user name or password, an identifier it will not take.
        {
            const std::lock_guard<std::mutex> locked(p->lock);
            p->gaveUp = true;
        }
        emit p->refused(QString::fromUtf8(p->mqtt5 ? mosquitto_reason_string(code) : mosquitto_connack_string(code)));
        return;
    }
    p->connected = true;
    p->cameUp = true;
    p->sendAll();
    emit p->connectionChanged(true);
}

void Publisher::onDisconnect(mosquitto *, void *self, int)
{
    auto *p = static_cast<Publisher *>(self);
    if (p->connected.exchange(false))
        emit p->connectionChanged(false);
}

void Publisher::onPublish(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<Publisher *>(self);
    const std::lock_guard<std::mutex> locked(p->lock);
    p->unacknowledged.erase(mid);
    p->wake.notify_all();
}

void Publisher::onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted)
{
    auto *p = static_cast<Publisher *>(self);
    std::string pattern;
    {
        const std::lock_guard<std::mutex> locked(p->lock);
        const auto found = p->subscribing.find(mid);
        if (found == p->subscribing.end())
            return;
        pattern = found->second;
        p->subscribing.erase(found);
    }
    // 0x80 and up: refused (3.1.1's failure, MQTT 5's reasons).
    if (count < 1 || granted[0] >= 0x80)
        emit p->subscriptionRefused(QString::fromStdString(pattern));
}

void Publisher::onMessage(mosquitto *, void *self, const mosquitto_message *m, const mqtt5__property *properties)
{
    auto *p = static_cast<Publisher *>(self);
    Incoming in;
    in.topic = QString::fromUtf8(m->topic);
    in.payload = QByteArray(static_cast<const char *>(m->payload), m->payloadlen);
    in.retained = m->retain;
    if (properties) {
        Freed<char> topic;
        if (mosquitto_property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &topic.value, false))
            in.responseTopic = QString::fromUtf8(topic.value);
        Freed<void> data;
        uint16_t length = 0;
        if (mosquitto_property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &data.value, &length, false))
            in.correlation = QByteArray(static_cast<const char *>(data.value), length);
    }
    emit p->received(in);
}

void Publisher::sendAll()
{
    const std::lock_guard<std::mutex> locked(lock);
    unacknowledged.clear();
    subscribing.clear();
    for (const std::string &pattern : patterns) {
        // MQTT 5 tells a request published retained from one that is not; 3.1.1 only one
        // that the broker kept from earlier.
        const int options = mqtt5 ? MQTT_SUB_OPT_RETAIN_AS_PUBLISHED : 0;
        int mid = 0;
        if (mosquitto_subscribe_v5(mosq, &mid, pattern.c_str(), AtLeastOnce, options, nullptr) == MOSQ_ERR_SUCCESS)
            subscribing[mid] = pattern;
    }
    for (const auto &[topic, payload] : latest)
        send(topic, payload);
    for (const Answer &a : std::exchange(unsent, {}))
        send(a);
}

// With `lock` held.
void Publisher::send(const std::string &topic, const QByteArray &payload)
{
    int mid = 0;
    if (mosquitto_publish(mosq, &mid, topic.c_str(), int(payload.size()), payload.constData(), AtLeastOnce, true)
        == MOSQ_ERR_SUCCESS) {
        unacknowledged.insert(mid);
    }
}

// With `lock` held.
void Publisher::send(const Answer &a)
{
    mosquitto_property *properties = nullptr;
    if (mqtt5 && !a.correlation.isEmpty())
        mosquitto_property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA, a.correlation.constData(),
                                      uint16_t(a.correlation.size()));
    int mid = 0;
    if (mosquitto_publish_v5(mosq, &mid, a.topic.c_str(), int(a.payload.size()), a.payload.constData(), AtLeastOnce,
                             false, properties)
        == MOSQ_ERR_SUCCESS) {
        unacknowledged.insert(mid);
    }
    mosquitto_property_free_all(&properties);
}

void Publisher::answer(const QString &topic, const QByteArray &payload, const QByteArray &correlation)
{
    Answer a{topic.toStdString(), payload, correlation};
    const std::lock_guard<std::mutex> locked(lock);
    if (connected)
        send(a);
    else
        unsent.push_back(std::move(a));
}

void Publisher::subscribe(const QString &pattern)
{
    const std::lock_guard<std::mutex> locked(lock);
    patterns.push_back(pattern.toStdString());
}

void Publisher::publish(const QString &topic, const QByteArray &payload)
{
    const std::string key = topic.toStdString();
    const std::lock_guard<std::mutex> locked(lock);
    latest[key] = payload;
    if (connected)
        send(key, payload);
}

void Publisher::finish(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    {
        std::unique_lock<std::mutex> locked(lock);
        if (connected)
            wake.wait_until(locked, deadline, [this] { return unacknowledged.empty(); });
        finishing = true;
        wake.notify_all();
    }
    // A DISCONNECT first: the broker then keeps the will to itself.
    if (mosq && connected)
        mosquitto_disconnect(mosq);
    {
        std::unique_lock<std::mutex> locked(lock);
        wake.wait_until(locked, deadline + std::chrono::seconds(1), [this] { return ended; });
        stopping = true;
        wake.notify_all();
    }
    if (thread.joinable())
        thread.join();
}

} // namespace Mqtt
