#include "cli/publish.h"

#include "bridge/order_queue.h"
#include "bridge/topics.h"
#include "cli/line_commands.h"
#include "devices/secret_file.h"
#include "mqtt/publisher.h"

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

using Bridge::TopicScheme;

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
        : call(invocation), scheme(call.mqtt.topicPrefix), broker(mqtt), controllers(targets.size())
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

    Bridge::Controller orderTarget(std::size_t index)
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
        if (c.name.isEmpty() || (c.name == TopicScheme::level(c.target.address) && !c.state.name.isEmpty()))
            c.name = TopicScheme::level(!c.state.name.isEmpty() ? c.state.name
                                : !c.target.name.isEmpty() ? c.target.name
                                                            : c.target.address);
        return c.name;
    }

    QString topic(Controller &c, const char *leaf)
    {
        return scheme.controller(topicLevelOf(c), QLatin1String(leaf));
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
            if (online && state.version)
                broker.publish(topic(c, "version"), Bridge::payload(Bridge::versionJson(*state.version, state.name)));
            // After a reconnection the status goes out again, changed or not.
            c.status.clear();
            c.read.reset();
        }
        // Most tellings are of figures that are not published (the round trip): what was read
        // is compared before anything is written out.
        if (!online || !state.status || state.status == c.read)
            return;
        c.read = state.status;
        const QJsonObject json = Bridge::statusJson(*state.status, c.target.address);
        const QByteArray now = Bridge::payload(json);
        if (now == c.status)
            return;
        c.status = now;
        c.statusJson = json;
        publishStatus(c);
    }

    void publishStatus(Controller &c)
    {
        broker.publish(topic(c, "status"), Bridge::payload(Bridge::withTime(c.statusJson, c.state.lastAnswer)));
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
    const TopicScheme scheme;
    Mqtt::Publisher &broker;
    std::vector<Controller> controllers;
    QTimer heartbeat;
};

// The orders' way to the line's controllers and to the broker: the one place that names the
// engine that runs them.
Bridge::OrderQueue::Seams orderSeams(Devices::Line &line, Mqtt::Publisher &mqtt, Topics &topics)
{
    Bridge::OrderQueue::Seams seams;
    seams.run = [&line](std::size_t index, Bridge::OrderQueue::Work work, Bridge::OrderQueue::Then then) {
        line.run(index, std::move(work), std::move(then));
    };
    seams.answer = [&mqtt](const QString &topic, const QByteArray &payload, const QByteArray &correlation) {
        mqtt.answer(topic, payload, correlation);
    };
    seams.keep = [&mqtt](const QString &topic, const QByteArray &payload) { mqtt.publish(topic, payload); };
    seams.lookup = [&topics](const QString &level) { return topics.byLevel(level); };
    seams.describe = [&topics](std::size_t i) { return topics.orderTarget(i); };
    return seams;
}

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
    const TopicScheme scheme(call.mqtt.topicPrefix);
    const QString bridgeOnline = scheme.bridge(broker.clientId, QStringLiteral("online"));
    Mqtt::Publisher mqtt(broker, bridgeOnline, "false");
    QString refusal;
    LineWatch *watching = nullptr;
    QObject::connect(&mqtt, &Mqtt::Publisher::refused, &mqtt, [&refusal, &watching](const QString &text) {
        refusal = text;
        if (watching)
            watching->quit();
    });
    // Without --accept-commands nothing is subscribed to, and nothing comes in.
    Bridge::OrderQueue *orders = nullptr;
    if (call.mqtt.acceptCommands) {
        mqtt.subscribe(scheme.requests());
        QObject::connect(&mqtt, &Mqtt::Publisher::received, &mqtt, [&orders](const Mqtt::Incoming &message) {
            if (orders)
                orders->take({message.topic, message.payload, message.retained, message.responseTopic,
                              message.correlation});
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
    std::optional<Bridge::OrderQueue> taking;
    if (call.mqtt.acceptCommands) {
        Bridge::OrderRules rules{call.mqtt.jobs, {}};
        if (call.mqtt.allowSet)
            rules.sets = *call.mqtt.allowSet;
        taking.emplace(scheme, call.mqtt.user, std::move(rules), start.targets.size(), orderSeams(line.engine(), mqtt, topics),
                       scheme.bridge(broker.clientId, QStringLiteral("audit")));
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
