#include "cli/publish.h"

#include "cli/line_commands.h"
#include "cli/record_text.h"
#include "devices/controller_watch.h"
#include "devices/record_fields.h"
#include "devices/secret_file.h"
#include "mqtt/publisher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSysInfo>
#include "devices/session_thread.h"

#include <QThread>
#include <QTimer>

#include <memory>

namespace Ztctl {

namespace {

using Devices::ControllerState;
using Devices::ControllerWatch;
using Link = ControllerState::Link;

// How long the last messages and the logouts may take at the end.
constexpr std::chrono::milliseconds FinishBound{3000};

// A device name as one topic level: the wildcards and the level separator would change which
// topics it names.
QString topicLevel(QString name)
{
    name.replace(u'/', u'_').replace(u'+', u'_').replace(u'#', u'_');
    return name.isEmpty() ? QStringLiteral("_") : name;
}

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// The broker's password: the first line of --mqtt-password-file, else ZTCTL_MQTT_PASSWORD;
// none (a null string) when neither is given. False, with why, when the file cannot be read.
bool mqttPassword(const Invocation::Mqtt &mqtt, QString &password, QString &why)
{
    if (!mqtt.passwordFile.isEmpty()) {
        QString reason;
        const std::optional<QString> secret = Devices::readSecretFile(mqtt.passwordFile, &reason);
        if (!secret) {
            why = QStringLiteral("cannot read the MQTT password file %1: %2").arg(mqtt.passwordFile, reason);
            return false;
        }
        password = *secret;
        return true;
    }
    if (qEnvironmentVariableIsSet("ZTCTL_MQTT_PASSWORD"))
        password = qEnvironmentVariable("ZTCTL_MQTT_PASSWORD");
    return true;
}

// Every controller of the line watched on a thread of its own, and what they tell turned into
// retained topics. Lives on the main thread; the watches tell it by queued signals.
class Line : public QObject
{
public:
    Line(const Invocation &invocation, const QString &password, const std::vector<Target> &targets,
         Mqtt::Publisher &mqtt)
        : call(invocation), broker(mqtt)
    {
        for (const Target &target : targets) {
            auto c = std::make_unique<Controller>();
            c->target = target;
            Devices::WatchSettings settings;
            settings.address = target.address;
            settings.port = call.port;
            settings.endpoints = call.endpoints;
            settings.timeouts.reply = call.timeout;
            settings.timeouts.tcpConnect = call.timeout;
            settings.interval = call.interval;
            c->watch = new ControllerWatch(settings, password);
            c->thread = std::make_unique<Devices::SessionThread>(c->watch, QStringLiteral("watch ") + target.address);
            c->thread->setLastWork([watch = c->watch] { watch->stop(); });
            Controller *raw = c.get();
            connect(c->watch, &ControllerWatch::changed, this,
                    [this, raw](const ControllerState &state) { changed(*raw, state); });
            controllers.push_back(std::move(c));
        }
        heartbeat.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(call.mqtt.heartbeat));
        connect(&heartbeat, &QTimer::timeout, this, &Line::republish);
    }
    ~Line() override { stop(); }

    void start()
    {
        for (const auto &c : controllers) {
            c->thread->post([watch = c->watch] { watch->start(); });
        }
        heartbeat.start();
    }

    // Every controller logged out; the end of an exchange under way is waited for.
    void stop()
    {
        heartbeat.stop();
        // All let go at once, so that they log out side by side.
        for (const auto &c : controllers)
            c->thread->release();
        // The exchange under way, then the logout, each within the reply bound.
        const auto bound = 2 * std::chrono::duration_cast<std::chrono::milliseconds>(call.timeout) + std::chrono::seconds(1);
        for (const auto &c : controllers)
            c->thread->finish(bound);
    }

    // What subscribers see of a publisher that ends in order: no controller is there any more.
    void publishAllOffline()
    {
        for (const auto &c : controllers)
            broker.publish(topic(*c, "online"), "false");
    }

private:
    struct Controller {
        Target target;
        std::unique_ptr<Devices::SessionThread> thread;
        ControllerWatch *watch = nullptr;
        ControllerState state;
        std::optional<Link> told;   // the link last published as online or not
        std::optional<Devices::status_type> read; // the status last published, as read
        QByteArray status;          // the same, as published without its time
        QJsonObject statusJson;     // the same, to publish again at the heartbeat
        QString name;               // the topic level, fixed once a name is known
    };

    QString topic(Controller &c, const char *leaf)
    {
        if (c.name.isEmpty() || (c.name == topicLevel(c.target.address) && !c.state.name.isEmpty()))
            c.name = topicLevel(!c.state.name.isEmpty() ? c.state.name
                                : !c.target.name.isEmpty() ? c.target.name
                                                            : c.target.address);
        return call.mqtt.topicPrefix + u'/' + c.name + u'/' + QLatin1String(leaf);
    }

    void changed(Controller &c, const ControllerState &state)
    {
        const bool wasOnline = c.told == Link::Online;
        c.state = state;
        if (state.link == Link::Connecting)
            return;
        const bool online = state.link == Link::Online;
        if (!c.told || wasOnline != online) {
            c.told = online ? Link::Online : Link::Offline;
            broker.publish(topic(c, "online"), online ? "true" : "false");
            if (online && state.version) {
                QStringList unused;
                QJsonObject version;
                describe(*state.version, Devices::versionFields(), unused, version);
                version.insert(QStringLiteral("DeviceName"), state.name);
                broker.publish(topic(c, "version"), compact(version));
            }
            // After a reconnection the status goes out again, changed or not.
            c.status.clear();
            c.read.reset();
        }
        // Most tellings are of figures that are not published (the round trip): what was read
        // is compared before anything is written out.
        if (!online || !state.status || state.status == c.read)
            return;
        c.read = state.status;
        QStringList unused;
        QJsonObject json;
        describeStatus(*state.status, unused, json);
        json.insert(QStringLiteral("address"), c.target.address);
        const QByteArray now = compact(json);
        if (now == c.status)
            return;
        c.status = now;
        c.statusJson = json;
        publishStatus(c);
    }

    void publishStatus(Controller &c)
    {
        QJsonObject json = c.statusJson;
        json.insert(QStringLiteral("time"), c.state.lastAnswer.toUTC().toString(Qt::ISODate));
        broker.publish(topic(c, "status"), compact(json));
    }

    // The heartbeat: what stands unchanged is said again, with the time of its last reading.
    void republish()
    {
        for (const auto &c : controllers) {
            if (c->told == Link::Online && !c->status.isEmpty())
                publishStatus(*c);
        }
    }

    const Invocation &call;
    Mqtt::Publisher &broker;
    std::vector<std::unique_ptr<Controller>> controllers;
    QTimer heartbeat;
};

} // namespace

int runPublish(CommandRun &s)
{
    const Invocation &call = s.invocation();
    QString mqttSecret;
    QString why;
    if (!mqttPassword(call.mqtt, mqttSecret, why)) {
        s.tell(why);
        return Usage;
    }
    // Held before any thread starts: SIGINT and SIGTERM then reach only the wait below.
    SignalHold hold;
    QString password;
    std::vector<Target> targets;
    if (const int failed = prepareLine(s, password, targets))
        return failed;

    Mqtt::BrokerSettings broker;
    broker.host = call.mqtt.host;
    broker.port = call.mqtt.port;
    broker.clientId = call.mqtt.clientId.isEmpty() ? QStringLiteral("ztctl-") + QSysInfo::machineHostName()
                                                   : call.mqtt.clientId;
    broker.user = call.mqtt.user;
    broker.password = mqttSecret;
    broker.caFile = call.mqtt.caFile;
    const QString bridge = call.mqtt.topicPrefix + QStringLiteral("/_bridge/") + topicLevel(broker.clientId)
        + QStringLiteral("/online");
    Mqtt::Publisher mqtt(broker, bridge, "false");
    QString refusal;
    QObject::connect(&mqtt, &Mqtt::Publisher::refused, &mqtt, [&refusal](const QString &text) { refusal = text; });
    if (!mqtt.start(&why)) {
        s.tell(why);
        return Usage;
    }
    mqtt.publish(bridge, "true");

    Line line(call, password, targets, mqtt);
    line.start();
    // Queued signals of the watches and the broker are taken between waits for a signal.
    const std::chrono::milliseconds look(20);
    while (!hold.wait(look)) {
        QCoreApplication::processEvents();
        if (!refusal.isEmpty()) {
            s.tell(QStringLiteral("the broker at %1 refused the login: %2").arg(mqtt.brokerName(), refusal));
            line.stop();
            return LinkFailed;
        }
    }
    line.publishAllOffline();
    mqtt.publish(bridge, "false");
    line.stop();
    mqtt.finish(FinishBound);
    return Done;
}

} // namespace Ztctl
