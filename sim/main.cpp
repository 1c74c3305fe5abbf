// ztsim: a simulated controller for tests, benchmarks and a first run without hardware.

#include "sim/simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A socket pair: the signal handler writes to end 1, and the event loop watches end 0.
int signalPipe[2] = {-1, -1};

// Only write() runs inside the handler. The quit itself happens later, on the event loop, when the
// notifier fires.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so that the simulator cleans up (its serial
// link above all) instead of dying in the middle.
bool quitOnSignals(QCoreApplication &app)
{
    // SOCK_CLOEXEC keeps both ends out of any child process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // The byte is never read back. This works because the first activation already asks the loop
    // to quit.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Fault modes from standard input, one a line, each confirmed on standard output: a client
// that has logged in can then meet a controller that misbehaves only from now on.
void readFaults(QCoreApplication &app, ZtSim::Simulator &sim)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // The shared buffer outlives each activation, so a line that arrives in pieces is put back
    // together across reads.
    auto line = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &sim, [notifier, line, &sim] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // EINTR only skips this read; the notifier fires again while input is waiting.
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            // The end of the input leaves the mode as it is.
            notifier->setEnabled(false);
            return;
        }
        line->append(buffer, n);
        // Handles each complete line and removes it together with its '\n'. Any partial tail stays
        // for the next read.
        for (qsizetype end = line->indexOf('\n'); end >= 0; end = line->indexOf('\n')) {
            // trimmed drops surrounding spaces and a trailing '\r', so "close\r" is read as
            // "close".
            const QString mode = QString::fromLocal8Bit(line->left(end)).trimmed();
            line->remove(0, end + 1);
            // The confirmation shows the mode the simulator now holds, or "none" when that mode is
            // empty.
            if (sim.setFault(mode)) {
                const QString now = sim.fault();
                std::printf("ztsim: fault %s\n", now.isEmpty() ? "none" : qPrintable(now));
                std::fflush(stdout);
            } else {
                std::fprintf(stderr, "ztsim: unknown fault mode \"%s\"; see --help\n", qPrintable(mode));
            }
        }
        // No mode is that long: a line without an end is no mode.
        if (line->size() > 1024)
            line->clear();
    });
}

// toUInt rejects signs and non-digits, and values above 65535 are refused. 0 passes through; the
// options read it as "pick a free port".
bool toPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint v = text.toUInt(&ok);
    if (!ok || v > 65535)
        return false;
    *port = quint16(v);
    return true;
}

} // namespace

// Exits with 2 for bad options, with 1 when signal handlers or the simulator fail to start, and
// otherwise with the event loop's code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ztsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVOLINK_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated ZT print controller: TCP (login), UDP discovery, and a serial line on a pty.\n\n")
        + ZtSim::faultHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address of the first controller (default 127.0.0.1)."), QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"), QStringLiteral("TCP port, 0 for a free one (default 1500)."), QStringLiteral("N"), QStringLiteral("1500"));
    const QCommandLineOption udpPort(QStringLiteral("udp-port"), QStringLiteral("UDP port, 0 for a free one (default 1600)."), QStringLiteral("N"), QStringLiteral("1600"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Login password (default zt)."), QStringLiteral("TEXT"), QStringLiteral("zt"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Device name (default ZT-Sim; controller i>1 gets -i)."), QStringLiteral("TEXT"), QStringLiteral("ZT-Sim"));
    const QCommandLineOption controllers(QStringLiteral("controllers"), QStringLiteral("Number of controllers, on consecutive addresses from --bind (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption serialLink(QStringLiteral("serial-link"), QStringLiteral("Create a pty for the serial line and symlink PATH to it."), QStringLiteral("PATH"));
    const QCommandLineOption printInterval(QStringLiteral("print-interval"), QStringLiteral("Milliseconds between prints while printing (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption transcript(QStringLiteral("transcript"), QStringLiteral("Write one line per request received to FILE (the password masked)."), QStringLiteral("FILE"));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Misbehave on purpose: split, delay:MS, close, garbage, noresult, silent."), QStringLiteral("MODE"));
    const QCommandLineOption faultInput(QStringLiteral("fault-input"), QStringLiteral("Read fault modes from standard input while running, one a line (none ends the fault); each is confirmed by a line \"ztsim: fault MODE\"."));
    const QCommandLineOption noPace(QStringLiteral("no-pace"), QStringLiteral("Send serial bytes at once instead of at 9600 baud."));
    const QCommandLineOption printing(QStringLiteral("printing"), QStringLiteral("Start printing at once, as after \"CMD:R#\"."));
    const QCommandLineOption idleTimeout(QStringLiteral("idle-timeout"), QStringLiteral("Close a connection that sends no request for SECONDS (default 120)."), QStringLiteral("SECONDS"), QStringLiteral("120"));
    const QCommandLineOption objects(QStringLiteral("objects"), QStringLiteral("The DEMO file holds N objects: texts are added after its own 8 (default 8)."), QStringLiteral("N"), QStringLiteral("8"));
    parser.addOptions({bind, tcpPort, udpPort, password, name, controllers, serialLink, printInterval, transcript, fault, faultInput, noPace, printing, idleTimeout, objects});
    parser.process(app);

    ZtSim::Options options;
    options.bind = parser.value(bind);
    bool ok = toPort(parser.value(tcpPort), &options.tcpPort) && toPort(parser.value(udpPort), &options.udpPort);
    options.password = parser.value(password);
    options.name = parser.value(name);
    bool countOk = false;
    // The controller count and the print interval are checked only for being numbers.
    options.controllers = parser.value(controllers).toInt(&countOk);
    bool intervalOk = false;
    options.printIntervalMs = parser.value(printInterval).toInt(&intervalOk);
    options.serialLink = parser.value(serialLink);
    options.transcript = parser.value(transcript);
    options.fault = parser.value(fault);
    options.paceSerial = !parser.isSet(noPace);
    options.startPrinting = parser.isSet(printing);
    // Nobody asks a process for its requests; the transcript file has them when wanted.
    options.recordRequests = false;
    bool idleOk = false;
    const int idleSeconds = parser.value(idleTimeout).toInt(&idleOk);
    // Idle time is limited to 1 second .. 24 hours. At the top, 86400 * 1000 still fits in an int.
    idleOk = idleOk && idleSeconds >= 1 && idleSeconds <= 24 * 3600;
    options.idleTimeoutMs = idleSeconds * 1000;
    bool objectsOk = false;
    options.demoObjects = parser.value(objects).toInt(&objectsOk);
    // Between 0 and 1000 objects; a number at or below DEMO's own eight adds nothing.
    objectsOk = objectsOk && options.demoObjects >= 0 && options.demoObjects <= 1000;
    if (!ok || !countOk || !intervalOk || !idleOk || !objectsOk) {
        std::fprintf(stderr, "ztsim: a port, count, interval or idle time is not a number in range\n");
        return 2;
    }
    // A null output makes this a check of the mode text alone.
    if (!ZtSim::Fault::parse(options.fault, nullptr)) {
        std::fprintf(stderr, "ztsim: unknown fault mode \"%s\"; see --help\n", qPrintable(options.fault));
        return 2;
    }

    if (!quitOnSignals(app)) {
        std::fprintf(stderr, "ztsim: cannot install signal handlers\n");
        return 1;
    }

    ZtSim::Simulator sim(options);
    QString error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "ztsim: %s\n", qPrintable(error));
        return 1;
    }
    // The ports come from the simulator, not from the options, so a request for port 0 is reported
    // as the port actually bound.
    QString ready = QStringLiteral("ztsim: listening tcp %1:%2 udp %3").arg(options.bind).arg(sim.tcpPort()).arg(sim.udpPort());
    if (options.controllers > 1)
        ready += QStringLiteral(" controllers %1").arg(options.controllers);
    if (!sim.serialDevice().isEmpty())
        ready += QStringLiteral(" serial %1").arg(sim.serialDevice());
    std::printf("%s\n", qPrintable(ready));
    // The flush makes the ready line visible at once to a process reading stdout through a pipe.
    std::fflush(stdout);
    if (parser.isSet(faultInput))
        readFaults(app, sim);

    const int code = app.exec();
    // Reached after app.quit too, so a signal still stops the simulator before the process exits.
    sim.stop();
    return code;
}
