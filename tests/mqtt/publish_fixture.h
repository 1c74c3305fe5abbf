#pragma once

// ztctl publish between ztsim processes for the controllers and Debian's mosquitto for the
// broker, with a subscriber that reads what arrives on the topics.
#include "tests/common/mosquitto_broker.h"
#include "tests/common/ztsim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>
#include <memory>

namespace PublishTest {

using TestSupport::MosquittoBroker;
using TestSupport::MqttSubscriber;
using TestSupport::ZtsimProcess;
using Message = MqttSubscriber::Message;

inline const QString Password = QStringLiteral("zt-pub");

inline QJsonObject jsonOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

inline QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// The controllers of a line: three in one ztsim process on 127.0.0.1 to 127.0.0.3, and one
// more in a process of its own on 127.0.0.4 on the same ports, that can die and come back.
class Line
{
public:
    explicit Line(QString name = QStringLiteral("Spare"), QStringList options = {})
        : spareName(std::move(name)), spareOptions(std::move(options))
    {
    }

    bool start(QString *why)
    {
        first = std::make_unique<ZtsimProcess>(QStringList{"--controllers", "3", "--bind", "127.0.0.1", "--tcp-port", "0",
                                                           "--udp-port", "0", "--password", Password},
                                               true);
        return first->start(why) && startSpare(why);
    }
    // The fourth controller, started (again) on its address and the line's ports.
    bool startSpare(QString *why)
    {
        spare = std::make_unique<ZtsimProcess>(QStringList{"--bind", "127.0.0.4", "--tcp-port", QString::number(first->tcp),
                                                           "--udp-port", QString::number(first->udp), "--name", spareName,
                                                           "--password", Password}
                                                   + spareOptions,
                                               true);
        return spare->start(why);
    }

    // Where ztctl searches the line, on loopback only.
    QStringList search() const
    {
        return {"--broadcast", "127.255.255.255", "--discovery-port", QString::number(first->udp),
                "--port",      QString::number(first->tcp), "--timeout", "1000"};
    }
    QStringList names() const { return {"ZT-Sim", "ZT-Sim-2", "ZT-Sim-3", spareName}; }
    static QStringList addresses() { return {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}; }
    // The requests each process has received so far.
    QList<QStringList> transcripts() const { return {first->transcript(), spare->transcript()}; }

    std::unique_ptr<ZtsimProcess> first;
    std::unique_ptr<ZtsimProcess> spare;

private:
    QString spareName;
    QStringList spareOptions;
};

inline QProcessEnvironment environment(const QString &mqttPassword = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZTCTL_PASSWORD"), Password);
    env.remove(QStringLiteral("ZTCTL_MQTT_PASSWORD"));
    if (!mqttPassword.isNull())
        env.insert(QStringLiteral("ZTCTL_MQTT_PASSWORD"), mqttPassword);
    return env;
}

// A ztctl run to its end, for the commands that end by themselves.
struct Run {
    bool finished = false;
    int code = -1;
    QByteArray out;
    QString err;
};

inline Run ztctl(const QStringList &args, const QProcessEnvironment &env = environment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("ZTCTL_BIN"), args);
    p.closeWriteChannel();
    Run run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.finished = p.exitStatus() == QProcess::NormalExit;
    run.code = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// ztctl publish as a process that runs until it is ended.
class Publisher
{
public:
    Publisher(const QStringList &args, const QProcessEnvironment &env = environment())
    {
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("ZTCTL_BIN"), QStringList{"publish"} + args);
        p.closeWriteChannel();
    }
    ~Publisher()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
    bool started() { return p.waitForStarted(10000); }
    bool running() const { return p.state() == QProcess::Running; }
    void signal(int number) { ::kill(pid_t(p.processId()), number); }
    // Its exit code once it ended by itself, or -1.
    int ended(int timeoutMs = 20000)
    {
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(timeoutMs))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString errors()
    {
        err += QString::fromUtf8(p.readAllStandardError());
        return err;
    }

private:
    QProcess p;
    QString err;
};

inline QString topic(const QString &name, const char *leaf, const QString &prefix = QStringLiteral("zt"))
{
    return prefix + u'/' + name + u'/' + QLatin1String(leaf);
}

inline QString bridgeTopic(const QString &clientId, const QString &prefix = QStringLiteral("zt"))
{
    return prefix + QStringLiteral("/_bridge/") + clientId + QStringLiteral("/online");
}

// A message kept by the broker for whoever subscribes later, with this payload.
inline MqttSubscriber::Match retained(const QByteArray &payload)
{
    return [payload](const Message &m) { return m.retained && m.payload == payload; };
}

// A retained status of the controller at `address`, as published: a JSON object with the
// time it was read.
inline MqttSubscriber::Match statusOf(const QString &address)
{
    return [address](const Message &m) {
        const QJsonObject o = jsonOf(m.payload);
        return m.retained && o.value("address").toString() == address;
    };
}

// A subscriber to everything under `prefix`, connected to the broker; `why` tells otherwise.
inline std::unique_ptr<MqttSubscriber> subscribed(const MosquittoBroker &broker, QString *why,
                                           const QString &prefix = QStringLiteral("zt"),
                                           const QString &user = QString(), const QString &password = QString())
{
    auto subscriber = std::make_unique<MqttSubscriber>(broker.port());
    if (!subscriber->connect(why, user, password) || !subscriber->subscribe(prefix + QStringLiteral("/#"), why))
        return nullptr;
    return subscriber;
}

// Waits until every controller of the line and the bridge are told online with `payload`,
// kept by the broker; the first topic that is not.
inline QString waitOnline(const MqttSubscriber &sub, const QStringList &names, const QString &bridge,
                   const QByteArray &payload, const QMap<QString, qsizetype> &after = {})
{
    QStringList topics{bridge};
    for (const QString &name : names)
        topics << topic(name, "online");
    for (const QString &t : std::as_const(topics)) {
        if (!sub.waitForNew(t, after.value(t), retained(payload)))
            return t;
    }
    return QString();
}

// How many messages each topic has had so far.
inline QMap<QString, qsizetype> counted(const MqttSubscriber &sub)
{
    QMap<QString, qsizetype> counts;
    for (const Message &m : sub.all())
        ++counts[m.topic];
    return counts;
}

// What a read-only publisher may ask a controller: the search and the request before a
// login (over UDP), the login, the status, its versions and name, and the logout.
inline bool onlyReads(const QStringList &requests)
{
    static const QSet<QString> allowed{"tcp CMD:C;***#", "tcp REQ:status#", "tcp REQ:version#", "tcp REQ:device name#",
                                       "tcp CMD:D#"};
    return std::all_of(requests.cbegin(), requests.cend(),
                       [](const QString &r) { return r.startsWith(QLatin1String("udp ")) || allowed.contains(r); });
}

inline QString describe(const QList<Message> &messages)
{
    QStringList lines;
    for (const Message &m : messages)
        lines << m.topic + (m.retained ? QStringLiteral(" (retained) ") : QStringLiteral(" ")) + QString::fromUtf8(m.payload);
    return lines.join(u'\n');
}

// A line, a broker, a subscriber to all that is published under the prefix, and the
// publisher between them once publish() is called. Ended in reverse: the publisher first.
class Plant
{
public:
    explicit Plant(Line controllers = Line(), const QString &user = QString(), const QString &password = QString())
        : line(std::move(controllers)), broker(user, password), watcher{user, password}
    {
    }
    // A broker with these users, each allowed what `acl` grants it; the subscriber logs in as
    // `subscriber`.
    Plant(Line controllers, QList<TestSupport::Login> logins, QByteArray acl, TestSupport::Login subscriber)
        : line(std::move(controllers)), broker(std::move(logins), std::move(acl)), watcher(std::move(subscriber))
    {
    }

    // The line, then the broker (set up before, with withTls() say), then the subscriber.
    bool start(QString *why, const QString &prefix = QStringLiteral("zt"))
    {
        if (!line.start(why) || !broker.start(why))
            return false;
        sub = subscribed(broker, why, prefix, watcher.user, watcher.password);
        return sub != nullptr;
    }
    // ztctl publish on the line, to the broker unless `options` name another, polling every
    // 100 ms unless they say otherwise.
    bool publish(const QStringList &options, const QProcessEnvironment &env = environment())
    {
        QStringList args = line.search() + options;
        if (!options.contains("--broker"))
            args << "--broker" << broker.address();
        if (!options.contains("--interval"))
            args << "--interval" << "100";
        publisher = std::make_unique<Publisher>(args, env);
        return publisher->started();
    }
    // Waits until the bridge and every controller are told online with `payload`; empty, or
    // what did not come.
    QString waitOnline(const QString &clientId, const QByteArray &payload, const QMap<QString, qsizetype> &after = {})
    {
        const QString lost = PublishTest::waitOnline(*sub, line.names(), bridgeTopic(clientId), payload, after);
        return lost.isEmpty() ? lost : lost + u'\n' + publisher->errors() + describe(sub->all());
    }

    Line line;
    MosquittoBroker broker;
    std::unique_ptr<MqttSubscriber> sub;
    std::unique_ptr<Publisher> publisher;

private:
    TestSupport::Login watcher;
};

} // namespace PublishTest
