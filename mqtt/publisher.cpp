#include "mqtt/publisher.h"
#include "devices/backoff.h"

#include <QFile>

#include <mosquitto.h>

#include <algorithm>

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

} // namespace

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
    mosquitto_connect_callback_set(mosq, &Publisher::onConnect);
    mosquitto_disconnect_callback_set(mosq, &Publisher::onDisconnect);
    mosquitto_publish_callback_set(mosq, &Publisher::onPublish);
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

void Publisher::onConnect(mosquitto *, void *self, int code)
{
    auto *p = static_cast<Publisher *>(self);
    if (code != 0) {
        // Not authorised, a bad user name or password, an identifier it will not take.
        {
            const std::lock_guard<std::mutex> locked(p->lock);
            p->gaveUp = true;
        }
        emit p->refused(QString::fromUtf8(mosquitto_connack_string(code)));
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

void Publisher::sendAll()
{
    const std::lock_guard<std::mutex> locked(lock);
    unacknowledged.clear();
    for (const auto &[topic, payload] : latest)
        send(topic, payload);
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
