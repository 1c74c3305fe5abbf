// Orders over MQTT against their floors, side by side in alternating rounds:
//  - a job request published to `ztctl publish --accept-commands` until its answer arrives,
//    against `ztctl job apply` of the same job alone (a process from start to exit): each
//    apply changes 5 text objects;
//  - 16 such requests, one to each controller at the same moment, until the last answer,
//    against one request alone; with replies at once, and with every reply 2 ms late, as a
//    controller busy printing may send it;
//  - the same 16 at once, answered at once, against the floor the machine allows them: the
//    CPU time the publisher, ztsim and mosquitto spent from the first request to the last
//    answer (utime + stime from /proc/PID/stat), divided by the processors.
// ztsim (16 controllers; a second one for the late replies), mosquitto and a publisher per
// ztsim run as processes of their own on loopback, each ended by its pid; every side writes
// its trail to a file of the run's own. Nothing here passes or fails.
//
//   bench_orders [--ztsim PATH] [--ztctl PATH] [--quick]
#include "bench/bench_support.h"
#include "bench/jobs_support.h"
#include "bench/table_support.h"
#include "jobs/changeover.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <mosquitto.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Bench::Row;
using Clock = std::chrono::steady_clock;
using Devices::ControllerSession;

constexpr int Controllers = 16;
constexpr int Differing = 5;
// The DEMO file's own 8 objects and 4 texts more: 6 texts in all.
constexpr int Objects = 12;

QString host(int i)
{
    return QStringLiteral("127.0.0.%1").arg(i + 1);
}

QString nameOf(int i)
{
    return i == 0 ? QStringLiteral("ZT-Sim") : QStringLiteral("ZT-Sim-%1").arg(i + 1);
}

// The answers of the line, each with the moment it came; requests published at QoS 1.
class Plant
{
public:
    Plant(quint16 port, QString topicPrefix) : brokerPort(port), prefix(std::move(topicPrefix))
    {
        mosquitto_lib_init();
        client = mosquitto_new(("bench-mes-" + prefix).toUtf8().constData(), true, this);
        // The MES's requests go out at once, as a client that cares for latency sends them.
        mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_message_callback_set(client, [](mosquitto *, void *self, const mosquitto_message *m) {
            auto *p = static_cast<Plant *>(self);
            const std::lock_guard<std::mutex> held(p->lock);
            p->messages[QString::fromUtf8(m->topic)] = {QByteArray(static_cast<const char *>(m->payload), m->payloadlen),
                                                        Clock::now()};
            ++p->received;
            p->changed.notify_all();
        });
    }
    ~Plant()
    {
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
        mosquitto_destroy(client);
    }

    bool connect()
    {
        return mosquitto_connect(client, "127.0.0.1", brokerPort, 30) == MOSQ_ERR_SUCCESS
            && mosquitto_loop_start(client) == MOSQ_ERR_SUCCESS
            && mosquitto_subscribe(client, nullptr, (prefix + "/+/response/job").toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS
            && mosquitto_subscribe(client, nullptr, (prefix + "/+/online").toUtf8().constData(), 1) == MOSQ_ERR_SUCCESS;
    }

    // Until every controller is told online.
    bool waitOnline(std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, bound, [this] {
            for (int i = 0; i < Controllers; ++i) {
                const auto m = messages.find(QStringLiteral("%1/%2/online").arg(prefix, nameOf(i)));
                if (m == messages.end() || m->second.payload != "true")
                    return false;
            }
            return true;
        });
    }

    // Publishes the job requests for `controllers` at once and waits for every answer: the
    // milliseconds from the first publish to each answer, and whether each was verified.
    std::vector<double> order(const std::vector<int> &controllers, const std::vector<QString> &jobs, bool &verified)
    {
        std::vector<QString> answerTopics;
        {
            const std::lock_guard<std::mutex> held(lock);
            for (int c : controllers)
                messages.erase(topic(c, "response/job"));
        }
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            const QByteArray request = QJsonDocument(QJsonObject{{"job", jobs[i]}, {"transaction", ++sent}}).toJson(QJsonDocument::Compact);
            const QByteArray to = topic(controllers[i], "request/job").toUtf8();
            mosquitto_publish(client, nullptr, to.constData(), int(request.size()), request.constData(), 1, false);
            answerTopics.push_back(topic(controllers[i], "response/job"));
        }
        std::unique_lock<std::mutex> held(lock);
        std::vector<double> ms;
        const bool all = changed.wait_for(held, std::chrono::seconds(60), [&] {
            for (const QString &t : answerTopics) {
                if (!messages.count(t))
                    return false;
            }
            return true;
        });
        if (!all) {
            verified = false;
            return ms;
        }
        for (const QString &t : answerTopics) {
            const Answer &a = messages[t];
            ms.push_back(std::chrono::duration<double, std::milli>(a.at - start).count());
            if (QJsonDocument::fromJson(a.payload).object().value("verified") != QJsonValue(true)) {
                std::fprintf(stderr, "bench_orders: %s\n", a.payload.constData());
                verified = false;
            }
        }
        return ms;
    }

private:
    QString topic(int controller, const char *leaf) const
    {
        return prefix + u'/' + nameOf(controller) + u'/' + QLatin1String(leaf);
    }

    struct Answer {
        QByteArray payload;
        Clock::time_point at;
    };
    quint16 brokerPort;
    QString prefix;
    mosquitto *client = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::map<QString, Answer> messages;
    int received = 0;
    int sent = 0;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}


// A ztsim of 16 controllers, its publisher, and the MES's client of its topics.
struct Line {
    QString prefix;
    QProcess sim{};
    quint16 tcp = 0;
    quint16 udp = 0;
    QProcess publisher{};
    std::unique_ptr<Plant> plant{};
    // Which job each controller holds; the next order brings the other.
    std::vector<bool> holdsA = std::vector<bool>(Controllers, false);

    QString next(int c)
    {
        holdsA[std::size_t(c)] = !holdsA[std::size_t(c)];
        return holdsA[std::size_t(c)] ? QStringLiteral("a") : QStringLiteral("b");
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Bench::TableOptions options = Bench::tableOptions(QCoreApplication::arguments());
    QString ztctl = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../cli/ztctl"));
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--ztctl")); at > 0 && at + 1 < args.size())
        ztctl = args.at(at + 1);
    const int rounds = options.quick ? 5 : 15;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());

    QTemporaryDir dir;
    const QStringList simArguments{"--controllers", QString::number(Controllers), "--bind", "127.0.0.1", "--tcp-port",
                                   "0", "--udp-port", "0", "--password", Bench::Password, "--objects",
                                   QString::number(Objects)};
    Line now{"zt"};
    Line late{"slow"};
    if (!Bench::startZtsim(now.sim, options.ztsim, simArguments, now.tcp, now.udp)
        || !Bench::startZtsim(late.sim, options.ztsim, simArguments + QStringList{"--fault", "delay:2"}, late.tcp, late.udp)) {
        std::fprintf(stderr, "bench_orders: ztsim did not start\n");
        return 1;
    }

    // The jobs, from the first controller's setup.
    Jobs::Job saved;
    {
        ControllerSession session;
        Devices::Endpoints endpoints;
        endpoints.macPort = now.udp;
        endpoints.discoveryPort = now.udp;
        session.setEndpoints(endpoints);
        if (!session.connectTcp(host(0), now.tcp, QLatin1String(Bench::Password))) {
            std::fprintf(stderr, "bench_orders: no login at %s\n", qPrintable(host(0)));
            return 1;
        }
        const Devices::Outcome<Jobs::Setup> setup = Jobs::readSetup(session, nullptr);
        [[maybe_unused]] const Devices::Outcome<void> out = session.logout();
        if (!setup) {
            std::fprintf(stderr, "bench_orders: the controller's setup cannot be read\n");
            return 1;
        }
        saved = Jobs::jobFromSetup(*setup, QStringLiteral("bench"));
    }
    // The counters count on: an order writes the texts alone.
    for (Jobs::ObjectSetting &o : saved.objects)
        std::erase_if(o.fields, [&o](const Devices::ObjectField *f) { return Jobs::changesByItself(*f, o.kind); });
    const auto [jobA, jobB] = Bench::twoJobs(saved, Differing);
    QDir(dir.path()).mkdir(QStringLiteral("jobs"));
    QString why;
    if (!Jobs::writeJob(dir.filePath("jobs/a.ztjob"), jobA, true, why)
        || !Jobs::writeJob(dir.filePath("jobs/b.ztjob"), jobB, true, why)) {
        std::fprintf(stderr, "bench_orders: %s\n", qPrintable(why));
        return 1;
    }

    // The broker as a plant sets it up for requests and answers: without Nagle's delay, which
    // would hold each answer back for a delayed ACK.
    const quint16 brokerPort = freePort();
    QFile conf(dir.filePath("mosquitto.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nset_tcp_nodelay true\n")
                   .arg(brokerPort)
                   .toUtf8());
    if (::geteuid() == 0)
        conf.write("user root\n");
    conf.close();
    QProcess broker;
    broker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    broker.start(QStringLiteral("mosquitto"), {"-c", conf.fileName()});
    if (!broker.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_orders: mosquitto did not start\n");
        return 1;
    }
    QThread::msleep(500);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZTCTL_PASSWORD"), QLatin1String(Bench::Password));
    const auto lineOf = [&dir](const Line &l) {
        return QStringList{"--broadcast", "127.255.255.255", "--discovery-port", QString::number(l.udp),
                           "--port",      QString::number(l.tcp), "--audit-log", dir.filePath(l.prefix + ".jsonl")};
    };
    for (Line *l : {&now, &late}) {
        l->plant = std::make_unique<Plant>(brokerPort, l->prefix);
        if (!l->plant->connect()) {
            std::fprintf(stderr, "bench_orders: no connection to mosquitto\n");
            return 1;
        }
        l->publisher.setProcessEnvironment(env);
        l->publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        l->publisher.start(ztctl, lineOf(*l) + QStringList{"publish", "--broker", QStringLiteral("127.0.0.1:%1").arg(brokerPort),
                                                           "--client-id", "bench-" + l->prefix, "--topic-prefix", l->prefix,
                                                           "--accept-commands", "--jobs", dir.filePath("jobs")});
        if (!l->publisher.waitForStarted(5000) || !l->plant->waitOnline(std::chrono::seconds(30))) {
            std::fprintf(stderr, "bench_orders: the publisher is not online with %d controllers\n", Controllers);
            return 1;
        }
    }

    bool verified = true;
    const auto applyAlone = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString job = dir.filePath(QStringLiteral("jobs/%1.ztjob").arg(now.next(0)));
        QElapsedTimer t;
        t.start();
        p.start(ztctl, lineOf(now) + QStringList{"--host", host(0), "job", "apply", job});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench_orders: ztctl job apply failed\n");
            verified = false;
        }
        p.readAllStandardOutput();
        return double(t.nsecsElapsed()) / 1e6;
    };
    const auto orderOne = [&](Line &l) {
        const std::vector<double> ms = l.plant->order({0}, {l.next(0)}, verified);
        return ms.empty() ? 0.0 : ms.front();
    };
    // CPU of the processes that do the work: the publisher, ztsim and the broker.
    std::vector<double> allCpu;
    std::array<std::vector<double>, 3> eachCpu;
    const auto orderAll = [&](Line &l) {
        std::vector<int> all;
        std::vector<QString> jobs;
        for (int c = 0; c < Controllers; ++c) {
            all.push_back(c);
            jobs.push_back(l.next(c));
        }
        const auto cpu = [&] {
            return std::array<double, 3>{Bench::processCpuMs(l.publisher.processId()),
                                         Bench::processCpuMs(l.sim.processId()), Bench::processCpuMs(broker.processId())};
        };
        const std::array<double, 3> before = cpu();
        const std::vector<double> ms = l.plant->order(all, jobs, verified);
        const std::array<double, 3> after = cpu();
        if (&l == &now) {
            double sum = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                eachCpu[i].push_back(after[i] - before[i]);
                sum += after[i] - before[i];
            }
            allCpu.push_back(sum);
        }
        return ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end());
    };

    Row againstApply{QStringLiteral("job over MQTT, request to answer, vs job apply"), QStringLiteral("ms"), {}, {}, {},
                     QStringLiteral("<= 1.3")};
    Row sixteen{QStringLiteral("16 job requests at once, last answer, vs one"), QStringLiteral("ms"), {}, {}, {},
                QStringLiteral("<= 1.5")};
    Row sixteenCpu{QStringLiteral("16 at once, last answer, vs their CPU / cores"), QStringLiteral("ms"), {}, {}, {},
                   QStringLiteral("<= 1.2")};
    Row sixteenLate{QStringLiteral("the same, each reply after 2 ms"), QStringLiteral("ms"), {}, {}, {},
                    QStringLiteral("<= 1.5")};
    // A first order of each kind, not measured: the files and the broker's paths warm up.
    orderOne(now);
    applyAlone();
    orderAll(now);
    orderAll(late);
    allCpu.clear();
    for (int round = 0; round < rounds; ++round) {
        double ours = 0;
        double floor = 0;
        Bench::sideBySide(round, [&] { ours = orderOne(now); }, [&] { floor = applyAlone(); });
        Bench::add(againstApply, ours, floor);
        Bench::sideBySide(round, [&] { ours = orderAll(now); }, [&] { floor = orderOne(now); });
        Bench::add(sixteen, ours, floor);
        // The CPU of the same 16, as orderAll() measured it.
        Bench::add(sixteenCpu, ours, allCpu.back() / processors);
        Bench::sideBySide(round, [&] { ours = orderAll(late); }, [&] { floor = orderOne(late); });
        Bench::add(sixteenLate, ours, floor);
    }

    for (Line *l : {&now, &late}) {
        l->publisher.terminate();
        l->publisher.waitForFinished(10000);
        l->plant.reset();
    }
    broker.terminate();
    broker.waitForFinished(5000);
    for (Line *l : {&now, &late}) {
        l->sim.terminate();
        l->sim.waitForFinished(5000);
    }

    std::printf("Orders over MQTT: %d rounds; a job changes %d texts of %d objects on the controller; the floor of\n"
                "the first row is `ztctl job apply` as a process from start to exit (login and logout included),\n"
                "of the others one request alone to one controller (%u processors; one ztsim process serves all\n"
                "16 controllers on one thread; the publishers poll each controller every second). The CPU floor of\n"
                "the third row counts the clock ticks of /proc/PID/stat (%ld a second) over each round's 16 orders.\n",
                rounds, Differing, Objects, processors, sysconf(_SC_CLK_TCK));
    Bench::printTable({againstApply, sixteen, sixteenCpu, sixteenLate});
    const double cpu = Bench::median(allCpu);
    std::printf("16 orders at once, answered at once, took %.1f ms of CPU (medians: the publisher %.1f, ztsim %.1f on\n"
                "its one thread, mosquitto %.1f): on %u processors no less than %.1f ms of wall time, %.2f times one\n"
                "order alone.\n",
                cpu, Bench::median(eachCpu[0]), Bench::median(eachCpu[1]), Bench::median(eachCpu[2]), processors,
                cpu / processors, cpu / processors / Bench::median(sixteen.floor));
    // A round's CPU is a few clock ticks: over all rounds together it is counted to within a
    // tick in many.
    double lastAnswers = 0;
    for (double ms : sixteenCpu.ours)
        lastAnswers += ms;
    double cpuAll = 0;
    for (double ms : allCpu)
        cpuAll += ms;
    std::printf("Over all %d rounds: the last answers took %.1f ms, the 16 orders' CPU %.0f ms, %.1f ms on %u\n"
                "processors: %.2f times the floor.\n",
                rounds, lastAnswers, cpuAll, cpuAll / processors, processors, lastAnswers / (cpuAll / processors));
    if (!verified)
        std::printf("WARNING: an order or an apply did not verify; the figures are not comparable.\n");
    return verified ? 0 : 1;
}
