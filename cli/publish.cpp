#include "cli/publish.h"

#include "cli/line_commands.h"
#include "cli/orders.h"
#include "cli/record_text.h"
#include "devices/record_fields.h"
#include "devices/secret_file.h"
#include "mqtt/publisher.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QTimer>

namespace Ztctl {

namespace {

using Devices::ControllerState;
using Link = ControllerState::Link;

// How long the last messages and the logouts may take at the end.
constexpr std::chrono::milliseconds FinishBound{3000};
// How long orders under way at the end may take to be answered.
constexpr std::chrono::milliseconds OrdersBound{10000};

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

// What the line's watches tell, turned into retained topics. Lives on the main thread.
class Topics : public QObject
{
public:
    Topics(const Invocation &invocation, const std::vector<Target> &targets, Mqtt::Publisher &mqtt)
        : call(invocation), broker(mqtt), controllers(targets.size())
    {
        for (std::size_t i = 0; i < targets.size(); ++i)
            controllers[i].target = targets[i];
        heartbeat.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(call.mqtt.heartbeat));
        connect(&heartbeat, &QTimer::timeout, this, &Topics::republish);
        heartbeat.start();
    }

    void changed(std::size_t index, const ControllerState &state) { changed(controllers.at(index), state); }

    // The controller whose topics are under `level`, for a request there.
    std::optional<std::size_t> byLevel(const QString &level)
    {
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            if (topicLevelOf(controllers[i]) == level)
                return i;
        }
        return std::nullopt;
    }

    Orders::Controller orderTarget(std::size_t index)
    {
        Controller &c = controllers.at(index);
        QString offline;
        if (!c.state.online())
            offline = !c.state.error.isEmpty() ? c.state.error : QStringLiteral("not connected yet");
        return {topicLevelOf(c), !c.state.name.isEmpty() ? c.state.name : c.target.name, c.target.address, offline};
    }

    // What subscribers see of a publisher that ends in order: no controller is there any more.
    void publishAllOffline()
    {
        heartbeat.stop();
        for (Controller &c : controllers)
            broker.publish(topic(c, "online"), "false");
    }

private:
    struct Controller {
        Target target;
        ControllerState state;
        std::optional<bool> told;   // the link last published as online or not
        std::optional<Devices::status_type> read; // the status last published, as read
        QByteArray status;          // the same, as published without its time
        QJsonObject statusJson;     // the same, to publish again at the heartbeat
        QString name;               // the topic level, fixed once a name is known
    };

    const QString &topicLevelOf(Controller &c)
    {
        if (c.name.isEmpty() || (c.name == topicLevel(c.target.address) && !c.state.name.isEmpty()))
            c.name = topicLevel(!c.state.name.isEmpty() ? c.state.name
                                : !c.target.name.isEmpty() ? c.target.name
                                                            : c.target.address);
        return c.name;
    }

    QString topic(Controller &c, const char *leaf)
    {
        return call.mqtt.topicPrefix + u'/' + topicLevelOf(c) + u'/' + QLatin1String(leaf);
    }

    void changed(Controller &c, const ControllerState &state)
    {
        const bool wasOnline = c.told == true;
        c.state = state;
        if (state.link == Link::Connecting)
            return;
        const bool online = state.online();
        if (!c.told || wasOnline != online) {
            c.told = online;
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
        for (Controller &c : controllers) {
            if (c.told == true && !c.status.isEmpty())
                publishStatus(c);
        }
    }

    const Invocation &call;
    Mqtt::Publisher &broker;
    std::vector<Controller> controllers;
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
    LineStart start;
    if (const int failed = prepareLine(s, start))
        return failed;

    Mqtt::BrokerSettings broker;
    broker.host = call.mqtt.host;
    broker.port = call.mqtt.port;
    broker.clientId = call.mqtt.clientId.isEmpty() ? QStringLiteral("ztctl-") + QSysInfo::machineHostName()
                                                   : call.mqtt.clientId;
    broker.user = call.mqtt.user;
    broker.password = mqttSecret;
    broker.caFile = call.mqtt.caFile;
    broker.mqtt5 = call.mqtt.acceptCommands;
    const QString bridge = call.mqtt.topicPrefix + QStringLiteral("/_bridge/") + topicLevel(broker.clientId);
    const QString bridgeOnline = bridge + QStringLiteral("/online");
    Mqtt::Publisher mqtt(broker, bridgeOnline, "false");
    QString refusal;
    LineWatch *watching = nullptr;
    QObject::connect(&mqtt, &Mqtt::Publisher::refused, &mqtt, [&refusal, &watching](const QString &text) {
        refusal = text;
        if (watching)
            watching->quit();
    });
    // Without --accept-commands nothing is subscribed to, and nothing comes in.
    Orders *orders = nullptr;
    if (call.mqtt.acceptCommands) {
        mqtt.subscribe(call.mqtt.topicPrefix + QStringLiteral("/+/request/#"));
        QObject::connect(&mqtt, &Mqtt::Publisher::received, &mqtt, [&orders](const Mqtt::Incoming &message) {
            if (orders)
                orders->take(message);
        });
        QObject::connect(&mqtt, &Mqtt::Publisher::subscriptionRefused, &mqtt, [&s, &mqtt](const QString &pattern) {
            s.tell(QStringLiteral("the broker at %1 refused the subscription to %2: no order is taken")
                       .arg(mqtt.brokerName(), pattern));
        });
    }
    if (!mqtt.start(&why)) {
        s.tell(why);
        return Usage;
    }
    mqtt.publish(bridgeOnline, "true");

    Topics topics(call, start.targets, mqtt);
    LineWatch line(call, start.password, start.targets, call.interval);
    QObject::connect(&line.engine(), &Devices::Line::changed, &topics,
                     [&topics](std::size_t i, const ControllerState &state) { topics.changed(i, state); });
    watching = &line;
    std::optional<Orders> taking;
    if (call.mqtt.acceptCommands) {
        OrderRules rules{call.mqtt.jobs, {}};
        if (!call.mqtt.allowSet.isEmpty())
            rules.sets = std::get<SetAllowance>(SetAllowance::parse(call.mqtt.allowSet));
        taking.emplace(
            call, std::move(rules), line.engine(), mqtt, start.targets.size(),
            [&topics](const QString &level) { return topics.byLevel(level); },
            [&topics](std::size_t i) { return topics.orderTarget(i); }, bridge + QStringLiteral("/audit"));
        orders = &*taking;
    }
    // The main thread sleeps until a watch or the broker tells something, or a signal comes.
    line.exec(start.hold, true);
    if (!refusal.isEmpty()) {
        s.tell(QStringLiteral("the broker at %1 refused the login: %2").arg(mqtt.brokerName(), refusal));
        orders = nullptr;
        line.stop();
        return LinkFailed;
    }
    if (orders)
        orders->finish(OrdersBound);
    orders = nullptr;
    topics.publishAllOffline();
    mqtt.publish(bridgeOnline, "false");
    line.stop();
    mqtt.finish(FinishBound);
    return Done;
}

} // namespace Ztctl
