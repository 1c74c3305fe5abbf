// ztctl publish as a plant's message bus sees it: ztsim processes for the controllers, Debian's
// mosquitto for the broker, and a subscriber that reads what arrives on the topics; the
// publisher's exit codes and errors, and what reached the controllers.
#include "tests/common/test_main.h"
#include "tests/mqtt/publish_fixture.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace PublishTest;

namespace {

// A broker that answers every CONNECT with one CONNACK code, in the packet of the protocol
// level the CONNECT asks for, and notes each level: for the answers mosquitto cannot be made
// to give. `onlyMqtt311`: as a broker that knows no MQTT 5, it answers that with 3.1.1's
// "unacceptable protocol version" and takes a 3.1.1 client in.
class RefusingBroker : public QObject
{
public:
    RefusingBroker(int code, bool onlyMqtt311) : answer(code), only311(onlyMqtt311)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server.nextPendingConnection()) {
                client->setParent(this);
                connect(client, &QTcpSocket::readyRead, this, [this, client] { read(client); });
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    // The protocol level of each CONNECT so far: 4 for 3.1.1, 5 for MQTT 5.
    QList<int> levels;

private:
    void read(QTcpSocket *client)
    {
        const QByteArray packet = client->peek(64);
        // CONNECT, a remaining length of one byte here, "MQTT" with its length, the level.
        if (packet.size() < 9 || quint8(packet[0]) != 0x10)
            return;
        client->readAll();
        const int level = packet[8];
        levels << level;
        if (level == 5 && !only311) {
            client->write(QByteArray("\x20\x03\x00", 3) + char(answer) + '\0');
        } else {
            const int code = level == 5 ? 1 : only311 ? 0 : answer;
            client->write(QByteArray("\x20\x02\x00", 3) + char(code));
            if (code == 0)
                return;
        }
        client->disconnectFromHost();
    }

    QTcpServer server;
    int answer;
    bool only311;
};

} // namespace

class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("ZTCTL_BIN"), "ZTCTL_BIN is not set (run through ctest)");
    }

    // The broker and the subscriber the other tests stand on: what mosquitto_pub keeps is
    // seen, with the retain flag it was sent with; a broker with a password refuses anonymous
    // clients; one with TLS takes a client that checks it against its CA; a restarted broker
    // has forgotten what it kept.
    void brokerFixture_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("tls");
        QTest::newRow("anonymous") << QString() << false;
        QTest::newRow("with a password") << QStringLiteral("line") << false;
        QTest::newRow("TLS") << QString() << true;
    }

    void brokerFixture()
    {
        QFETCH(QString, user);
        QFETCH(bool, tls);
        const QString secret = QStringLiteral("s3cret");
        MosquittoBroker broker(user, secret);
        if (tls)
            broker.withTls();
        QString why;
        QVERIFY2(broker.start(&why), qPrintable(why));
        const bool login = !user.isEmpty();
        const auto pub = [&](const QByteArray &payload, bool withLogin, bool retain = true) {
            QStringList args{"-h", "127.0.0.1", "-p", QString::number(tls ? broker.tlsPort() : broker.port()),
                             "-t", "zt/fixture/online", "-m", QString::fromLatin1(payload)};
            if (tls)
                args << "--cafile" << broker.caFile();
            if (retain)
                args << "-r";
            if (withLogin)
                args << "-u" << user << "-P" << secret;
            return QProcess::execute(QStringLiteral("mosquitto_pub"), args);
        };
        QCOMPARE(pub("true", login), 0);
        if (login) {
            QVERIFY(pub("anonymous", false) != 0);
            QVERIFY(!MqttSubscriber(broker.port()).connect(&why));
            QVERIFY2(why.contains("authori"), qPrintable(why));
        }
        const std::unique_ptr<MqttSubscriber> sub = subscribed(broker, &why, "zt", user, secret);
        QVERIFY2(sub, qPrintable(why));
        QVERIFY2(sub->waitFor("zt/fixture/online", retained("true")), qPrintable(describe(sub->all())));
        // While subscribed, each flag as the publisher sent it.
        QCOMPARE(pub("false", login), 0);
        QCOMPARE(pub("passing", login, false), 0);
        QVERIFY(sub->waitFor("zt/fixture/online", retained("false")));
        QVERIFY(sub->waitFor("zt/fixture/online", [](const Message &m) { return !m.retained && m.payload == "passing"; }));
        QCOMPARE(sub->all().size(), 3);

        const quint16 port = broker.port();
        QVERIFY(broker.stop());
        QVERIFY2(broker.restart(&why), qPrintable(why));
        QCOMPARE(broker.port(), port);
        const std::unique_ptr<MqttSubscriber> after = subscribed(broker, &why, "zt", user, secret);
        QVERIFY2(after, qPrintable(why));
        QCOMPARE(pub("again", login), 0);
        QVERIFY(after->waitFor("zt/fixture/online", QByteArray("again")));
        QCOMPARE(after->all().size(), 1);
    }

    // A subscriber finds each controller of the line kept on its topics: its status as ztctl
    // status reads it, with its address and the time, online, its versions as ztctl version
    // reads them, and the bridge online; a printing controller's count moves on. A name with
    // the characters of topic patterns has them replaced; nothing else is published, and the
    // controllers are only read.
    void publishesTheLine()
    {
        // A name cannot carry "#", which ends a request on the controller's link.
        Plant plant(Line(QStringLiteral("Spare/4+"), {"--printing", "--print-interval", "200"}));
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        const Line &line = plant.line;
        const MqttSubscriber &sub = *plant.sub;
        const QStringList topicNames{"ZT-Sim", "ZT-Sim-2", "ZT-Sim-3", "Spare_4_"};

        // What ztctl reads of each controller on its own, for the publisher's to match.
        QList<QJsonObject> statuses;
        QList<QJsonObject> versions;
        for (const QString &address : Line::addresses()) {
            const Run status = ztctl(line.search() + QStringList{"--host", address, "status", "--json"});
            const Run version = ztctl(line.search() + QStringList{"--host", address, "version", "--json"});
            QVERIFY2(status.code == 0 && version.code == 0, qPrintable(status.err + version.err));
            statuses << jsonOf(status.out);
            versions << jsonOf(version.out);
        }
        const qsizetype readBefore[] = {line.first->transcript().size(), line.spare->transcript().size()};

        QVERIFY(plant.publish({"--client-id", "line-1"}));
        for (int i = 0; i < 4; ++i) {
            const QString address = Line::addresses().at(i);
            const QString name = topicNames.at(i);
            QVERIFY2(sub.waitFor(topic(name, "status"), statusOf(address)),
                     qPrintable(plant.publisher->errors() + describe(sub.all())));
            const QJsonObject status = jsonOf(sub.latest(topic(name, "status"))->payload);
            const QSet<QString> added{"address", "time"};
            QCOMPARE(keysOf(status), keysOf(statuses[i]) + added);
            QCOMPARE(status.value("selectedFile"), statuses[i].value("selectedFile"));
            QCOMPARE(status.value("sysTime").toObject().keys(), statuses[i].value("sysTime").toObject().keys());
            if (i < 3) {
                QCOMPARE(status.value("printActive"), QJsonValue(false));
                QCOMPARE(status.value("printCount"), statuses[i].value("printCount"));
            } else {
                QCOMPARE(status.value("printActive"), QJsonValue(true));
            }
            const QString time = status.value("time").toString();
            const QDateTime at = QDateTime::fromString(time, Qt::ISODate);
            QVERIFY2(at.isValid() && time.endsWith(u'Z') && at.timeSpec() == Qt::UTC, qPrintable(time));

            QVERIFY2(sub.waitFor(topic(name, "online"), retained("true")), qPrintable(describe(sub.all())));
            QVERIFY(sub.waitFor(topic(name, "version"), [](const Message &m) { return m.retained; }));
            QCOMPARE(jsonOf(sub.latest(topic(name, "version"))->payload), versions[i]);
            QCOMPARE(versions[i].value("DeviceName").toString(), line.names().at(i));
        }
        QVERIFY(sub.waitFor(bridgeTopic("line-1"), retained("true")));

        // The printing controller's count goes on.
        const QString printing = topic("Spare_4_", "status");
        const int count = jsonOf(sub.latest(printing)->payload).value("printCount").toInt(-1);
        QVERIFY(count >= 0);
        QVERIFY2(sub.waitFor(printing,
                             [count](const Message &m) {
                                 return m.retained && jsonOf(m.payload).value("printCount").toInt(-1) > count;
                             }),
                 qPrintable(describe(sub.on(printing))));

        QVERIFY(plant.publisher->running());
        QSet<QString> expected{bridgeTopic("line-1")};
        for (const QString &name : topicNames) {
            expected << topic(name, "status") << topic(name, "online") << topic(name, "version");
            QCOMPARE(sub.on(topic(name, "version")).size(), 1);
        }
        for (const Message &m : sub.all()) {
            QVERIFY2(expected.contains(m.topic), qPrintable(m.topic));
            QVERIFY2(m.retained, qPrintable(m.topic));
        }
        const QList<QStringList> transcripts = line.transcripts();
        for (int p = 0; p < 2; ++p)
            QVERIFY2(onlyReads(transcripts[p].mid(readBefore[p])), qPrintable(transcripts[p].join(u'\n')));
    }

    // --heartbeat: a status that stands is published again as it was, with the time of its
    // reading. The controller's clock moves its status on every second, so only a poll far
    // slower than the heartbeat leaves a status standing.
    void heartbeat()
    {
        Plant plant;
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        QVERIFY(plant.publish({"--interval", "30000", "--heartbeat", "1"}));

        const QString status = topic("ZT-Sim-2", "status");
        QVERIFY2(plant.sub->waitFor(status, statusOf("127.0.0.2")), qPrintable(plant.publisher->errors()));
        const QByteArray first = plant.sub->on(status).constFirst().payload;
        QVERIFY2(plant.sub->waitForNew(status, 1, retained(first)), qPrintable(describe(plant.sub->on(status))));
    }

    // A controller that stops answering is told offline, and online again with its status
    // once it is back; the others stay online throughout.
    void controllerGoesAndComesBack()
    {
        Plant plant;
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        const MqttSubscriber &sub = *plant.sub;
        QVERIFY(plant.publish({"--client-id", "line-2"}));
        const QString lost = plant.waitOnline("line-2", "true");
        QVERIFY2(lost.isEmpty(), qPrintable(lost));

        const QString online = topic("Spare", "online");
        const QString status = topic("Spare", "status");
        plant.line.spare->kill();
        QVERIFY2(sub.waitForNew(online, sub.on(online).size(), retained("false")), qPrintable(describe(sub.on(online))));

        const qsizetype onlineBefore = sub.on(online).size();
        const qsizetype statusesBefore = sub.on(status).size();
        QVERIFY2(plant.line.startSpare(&why), qPrintable(why));
        QVERIFY2(sub.waitForNew(online, onlineBefore, retained("true")), qPrintable(describe(sub.on(online))));
        QVERIFY2(sub.waitForNew(status, statusesBefore, statusOf("127.0.0.4")), qPrintable(describe(sub.on(status))));
        // Logged in again on the new process.
        const QStringList requests = plant.line.spare->transcript();
        QVERIFY2(requests.contains("tcp CMD:C;***#") && requests.contains("tcp REQ:status#"), qPrintable(requests.join(u'\n')));

        for (const QString &name : plant.line.names().mid(0, 3)) {
            for (const Message &m : sub.on(topic(name, "online")))
                QCOMPARE(m.payload, QByteArray("true"));
        }
        QVERIFY(plant.publisher->running());
    }

    // A publisher that dies leaves the broker to tell the bridge offline (its last will),
    // kept for later subscribers; under the default client id and under a prefix of its own.
    void lastWill_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("clientId");

        QTest::newRow("client id given") << QStringLiteral("zt") << QStringLiteral("line-3");
        QTest::newRow("default client id, prefix") << QStringLiteral("plant/line-3") << QString();
    }

    void lastWill()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, clientId);

        Plant plant;
        QString why;
        QVERIFY2(plant.start(&why, prefix), qPrintable(why));
        QStringList options;
        if (prefix != QLatin1String("zt"))
            options << "--topic-prefix" << prefix;
        if (!clientId.isEmpty())
            options << "--client-id" << clientId;
        QVERIFY(plant.publish(options));
        const MqttSubscriber &sub = *plant.sub;
        const QString bridge = bridgeTopic(clientId.isEmpty() ? "ztctl-" + QHostInfo::localHostName() : clientId, prefix);
        QVERIFY2(sub.waitFor(bridge, retained("true")), qPrintable(plant.publisher->errors() + describe(sub.all())));
        QVERIFY(sub.waitFor(topic("ZT-Sim", "status", prefix), statusOf("127.0.0.1")));

        plant.publisher->signal(SIGKILL);
        QCOMPARE(plant.publisher->ended(), -1);
        QVERIFY2(sub.waitForNew(bridge, 1, [](const Message &m) { return m.payload == "false"; }),
                 qPrintable(describe(sub.on(bridge))));
        const std::unique_ptr<MqttSubscriber> later = subscribed(plant.broker, &why, prefix);
        QVERIFY2(later, qPrintable(why));
        QVERIFY(later->waitFor(bridge, retained("false")));
    }

    // A broker that comes back without anything kept gets it all again: a subscriber after
    // the restart finds every controller's status, online and versions and the bridge.
    void brokerComesBack_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("downMs");

        QTest::newRow("killed, back at once") << true << 0;
        QTest::newRow("ended, back after a while") << false << 3000;
    }

    void brokerComesBack()
    {
        QFETCH(bool, killed);
        QFETCH(int, downMs);

        Plant plant;
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        QVERIFY(plant.publish({"--client-id", "line-4"}));
        const QString lost = plant.waitOnline("line-4", "true");
        QVERIFY2(lost.isEmpty(), qPrintable(lost));

        if (killed)
            plant.broker.kill();
        else
            QVERIFY(plant.broker.stop());
        QTest::qWait(downMs);
        QVERIFY2(plant.broker.restart(&why), qPrintable(why));

        const std::unique_ptr<MqttSubscriber> after = subscribed(plant.broker, &why);
        QVERIFY2(after, qPrintable(why));
        for (int i = 0; i < 4; ++i) {
            const QString name = plant.line.names().at(i);
            QVERIFY2(after->waitFor(topic(name, "status"), statusOf(Line::addresses().at(i)), 30000),
                     qPrintable(plant.publisher->errors() + describe(after->all())));
            QVERIFY(after->waitFor(topic(name, "online"), retained("true")));
            QVERIFY(after->waitFor(topic(name, "version"), [&name](const Message &m) {
                return m.retained && jsonOf(m.payload).value("DeviceName").toString() == name;
            }));
        }
        QVERIFY(after->waitFor(bridgeTopic("line-4"), retained("true")));
        QVERIFY(plant.publisher->running());
    }

    // A broker that takes only a user with a password: a publisher without them, or with a
    // wrong one, is told so naming the broker and ends with exit code 3; with the right one,
    // from the environment or a file, it publishes.
    void brokerLogin_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("fromEnvironment");
        QTest::addColumn<QString>("inFile");
        QTest::addColumn<bool>("refused");

        const QString right = QStringLiteral("s3cret");
        const QString wrong = QStringLiteral("guessed-wrong");
        const QStringList user{"--mqtt-user", "line"};
        QTest::newRow("anonymous") << QStringList() << QString() << QString() << true;
        QTest::newRow("wrong password, environment") << user << wrong << QString() << true;
        QTest::newRow("wrong password, file") << user << QString() << wrong << true;
        QTest::newRow("password, environment") << user << right << QString() << false;
        QTest::newRow("password, file") << user << QString() << right << false;
    }

    void brokerLogin()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, fromEnvironment);
        QFETCH(QString, inFile);
        QFETCH(bool, refused);

        Plant plant(Line(), QStringLiteral("line"), QStringLiteral("s3cret"));
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        QTemporaryDir dir;
        if (!inFile.isEmpty()) {
            QFile file(dir.filePath("mqtt-password"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(inFile.toUtf8() + '\n') > 0);
            options << "--mqtt-password-file" << file.fileName();
        }
        QVERIFY(plant.publish(options + QStringList{"--client-id", "line-5"}, environment(fromEnvironment)));
        Publisher &publisher = *plant.publisher;

        if (refused) {
            QCOMPARE(publisher.ended(), 3);
            const QString err = publisher.errors();
            // The broker's own reason follows the refusal.
            QVERIFY2(err.startsWith(QLatin1String("ztctl: ")) && err.contains(plant.broker.address())
                         && err.contains(QRegularExpression("refused.*not authori[sz]ed", QRegularExpression::CaseInsensitiveOption)),
                     qPrintable(err));
            QVERIFY2(inFile.isEmpty() || !err.contains(inFile), qPrintable(err));
            QVERIFY2(fromEnvironment.isEmpty() || !err.contains(fromEnvironment), qPrintable(err));
            return;
        }
        QVERIFY2(plant.sub->waitFor(bridgeTopic("line-5"), retained("true")), qPrintable(publisher.errors() + plant.broker.log()));
        QVERIFY(plant.sub->waitFor(topic("ZT-Sim-3", "status"), statusOf("127.0.0.3")));
        publisher.signal(SIGTERM);
        QCOMPARE(publisher.ended(), 0);
    }

    // A broker that is unavailable or busy is tried again after the pause, as one that is
    // away; one that refuses the login ends the publisher with exit code 3. With
    // --accept-commands the publisher speaks MQTT 5, and 3.1.1 to a broker that knows only that.
    void brokerRefuses_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("onlyMqtt311");
        QTest::addColumn<QList<int>>("levels"); // of the CONNECTs it makes, the first ones
        QTest::addColumn<bool>("goesOn");

        const QStringList orders{"--accept-commands"};
        QTest::newRow("3.1.1: server unavailable (3)") << QStringList() << 3 << false << QList<int>{4, 4} << true;
        QTest::newRow("3.1.1: bad user name or password (4)") << QStringList() << 4 << false << QList<int>{4} << false;
        QTest::newRow("3.1.1: not authorised (5)") << QStringList() << 5 << false << QList<int>{4} << false;
        QTest::newRow("MQTT 5: server unavailable (136)") << orders << 136 << false << QList<int>{5, 5} << true;
        QTest::newRow("MQTT 5: server busy (137)") << orders << 137 << false << QList<int>{5, 5} << true;
        QTest::newRow("MQTT 5: bad user name or password (134)") << orders << 134 << false << QList<int>{5} << false;
        QTest::newRow("MQTT 5: not authorised (135)") << orders << 135 << false << QList<int>{5} << false;
        QTest::newRow("MQTT 5 to a broker of 3.1.1") << orders << 0 << true << QList<int>{5, 4} << true;
    }

    void brokerRefuses()
    {
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(bool, onlyMqtt311);
        QFETCH(QList<int>, levels);
        QFETCH(bool, goesOn);

        Line line;
        QString why;
        QVERIFY2(line.start(&why), qPrintable(why));
        RefusingBroker broker(code, onlyMqtt311);
        Publisher publisher(line.search() + QStringList{"--broker", broker.address(), "--client-id", "line-9"} + options);
        QVERIFY(publisher.started());
        // The broker lives on this thread: its events run while the test waits.
        QTRY_VERIFY_WITH_TIMEOUT(broker.levels.size() >= levels.size() || !publisher.running(), 15000);
        if (goesOn) {
            QCOMPARE(broker.levels.mid(0, levels.size()), levels);
            QVERIFY2(publisher.running(), qPrintable(publisher.errors()));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.running(), 15000);
        QCOMPARE(publisher.ended(), 3);
        QCOMPARE(broker.levels, levels);
        const QString err = publisher.errors();
        QVERIFY2(err.startsWith(QLatin1String("ztctl: ")) && err.contains("the broker at " + broker.address() + " refused the login: "),
                 qPrintable(err));
    }

    // --mqtt-cafile: to a broker's listener that takes only TLS, checked against the CA given.
    void overTls()
    {
        Plant plant;
        plant.broker.withTls();
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        QVERIFY(plant.publish({"--broker", QStringLiteral("127.0.0.1:%1").arg(plant.broker.tlsPort()), "--client-id", "line-8",
                               "--mqtt-cafile", plant.broker.caFile()}));
        const QString lost = plant.waitOnline("line-8", "true");
        QVERIFY2(lost.isEmpty(), qPrintable(lost + plant.broker.log()));
        QVERIFY(plant.sub->waitFor(topic("ZT-Sim", "status"), statusOf("127.0.0.1")));
    }

    // SIGINT or SIGTERM: every controller and the bridge told offline (kept for later
    // subscribers), every controller logged out, exit code 0; the controllers only read.
    void orderlyEnd_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void orderlyEnd()
    {
        QFETCH(int, signal);

        Plant plant;
        QString why;
        QVERIFY2(plant.start(&why), qPrintable(why));
        QVERIFY(plant.publish({"--client-id", "line-6"}));
        QString lost = plant.waitOnline("line-6", "true");
        QVERIFY2(lost.isEmpty(), qPrintable(lost));

        const QMap<QString, qsizetype> before = counted(*plant.sub);
        plant.publisher->signal(signal);
        QCOMPARE(plant.publisher->ended(), 0);
        // Published while it was still connected: "false" for each, after its "true".
        lost = plant.waitOnline("line-6", "false", before);
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        const std::unique_ptr<MqttSubscriber> later = subscribed(plant.broker, &why);
        QVERIFY2(later, qPrintable(why));
        lost = waitOnline(*later, plant.line.names(), bridgeTopic("line-6"), "false");
        QVERIFY2(lost.isEmpty(), qPrintable(lost + u'\n' + describe(later->all())));

        // Three controllers in the first process, one in the other: each logged in and out.
        const QList<QStringList> transcripts = plant.line.transcripts();
        const int controllers[] = {3, 1};
        for (int p = 0; p < 2; ++p) {
            const QStringList &requests = transcripts[p];
            QVERIFY2(requests.count("tcp CMD:C;***#") >= controllers[p] && requests.count("tcp CMD:D#") == requests.count("tcp CMD:C;***#"),
                     qPrintable(requests.join(u'\n')));
            QVERIFY2(onlyReads(requests), qPrintable(requests.join(u'\n')));
        }
    }

    // A command line that cannot be carried out: exit code 2 and why, before anything is
    // asked of anyone.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");

        const QStringList publish{"publish", "--broker", "127.0.0.1:1883"};
        QTest::newRow("no broker") << QStringList{"publish"} << "--broker";
        QTest::newRow("port 0") << QStringList{"publish", "--broker", "127.0.0.1:0"} << "--broker";
        QTest::newRow("port past 65535") << QStringList{"publish", "--broker", "127.0.0.1:65536"} << "--broker";
        QTest::newRow("port not a number") << QStringList{"publish", "--broker", "127.0.0.1:mqtt"} << "--broker";
        QTest::newRow("interval 0") << publish + QStringList{"--interval", "0"} << "--interval";
        QTest::newRow("heartbeat not a number") << publish + QStringList{"--heartbeat", "soon"} << "--heartbeat";
        QTest::newRow("prefix with a wildcard") << publish + QStringList{"--topic-prefix", "zt/#"} << "--topic-prefix";
        QTest::newRow("password file missing") << publish + QStringList{"--mqtt-password-file", "/nonexistent/mqtt"}
                                               << "/nonexistent/mqtt";
        QTest::newRow("broker for status") << QStringList{"status", "--all", "--broker", "127.0.0.1:1883"} << "--broker";
        QTest::newRow("jobs without orders") << publish + QStringList{"--jobs", "."} << "--jobs goes with --accept-commands";
        QTest::newRow("allowed sets without orders")
            << publish + QStringList{"--allow-set", "text.Text"} << "--allow-set goes with --accept-commands";
        const QStringList orders = publish + QStringList{"--accept-commands"};
        QTest::newRow("jobs not a folder") << orders + QStringList{"--jobs", "/nonexistent/jobs"} << "/nonexistent/jobs";
        QTest::newRow("allowed set of no kind") << orders + QStringList{"--allow-set", "label.Text"} << "\"label.Text\" names no kind";
        QTest::newRow("allowed set of no field") << orders + QStringList{"--allow-set", "text.Text,counter.Text"}
                                                 << "a counter object has no field Text that the controller takes";
        QTest::newRow("allowed set of nothing") << orders + QStringList{"--allow-set", ","} << "--allow-set takes KIND.FIELD";
        QTest::newRow("orders for status") << QStringList{"status", "--all", "--accept-commands"} << "--accept-commands";
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, named);

        const Run run = ztctl(QStringList{"--broadcast", "127.255.255.255", "--discovery-port", "9"} + args);
        QVERIFY(run.finished);
        QCOMPARE(run.code, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith(QLatin1String("ztctl: ")) && run.err.contains(named), qPrintable(run.err));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestPublish>(argc, argv);
}

#include "test_publish.moc"
