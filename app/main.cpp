/*
 * Starts the program. It picks a console or a windowed application object, reads the command line
 * into the Settings the main window takes, sets the shared change journal, then runs the main
 * window until it closes. Every option mistake ends the run through usageError, with exit status 2
 * and the help text, before any window appears. Translations go in before the parser is built; the
 * remembered settings are checked or cleared only after every option has passed. After the window
 * is gone, main waits a bounded time for released sessions to end.
 */
#include "app/changes/changes_window.h"
#include "app/main_window/dravolink1.h"
#include "devices/session_thread.h"
#include "app/language.h"
#include "app/remembered.h"
#include "app/traffic/traffic_file.h"
#include "devices/change_journal.h"
#include "devices/secret_file.h"
#include "jobs/job_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// Gives tr() a translation context named "main" for texts that belong to no QObject.
struct Main {
    Q_DECLARE_TR_FUNCTIONS(main)
};

// Writes the reason, a blank line and the full help to standard error, then exits with status 2;
// callers need no code after it.
[[noreturn]] void usageError(const QCommandLineParser &parser, const QString &why)
{
    std::fprintf(stderr, "%s\n\n%s", qPrintable(why), qPrintable(parser.helpText()));
    std::exit(2);
}

// toUInt fails on text that is not a plain unsigned number, so "-5" and "abc" are refused like "0"
// or "70000"; "1600" gives 1600. The message names the option by its first name, as in "--tcp-port
// takes a port from 1 to 65535."
quint16 portValue(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    bool ok = false;
    const uint port = parser.value(option).toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        usageError(parser, Main::tr("--%1 takes a port from 1 to 65535.").arg(option.names().constFirst()));
    return quint16(port);
}

// The first line of a file, without its line end. A file others may read is taken, with a
// warning: the operator chose where the secret lives.
std::optional<QString> readPasswordFile(const QString &path, QString *why)
{
    // The reason comes back through why when nothing could be read. The warning is printed only
    // when a secret was read and the file grants group or other read access; the secret is
    // returned either way.
    const std::optional<QString> secret = Devices::readSecretFile(path, why);
    if (secret && (QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
        std::fprintf(stderr, "dravolink: %s\n",
                     qPrintable(Main::tr("warning: %1 can be read by other users").arg(path)));
    return secret;
}

// --help and --version only print: they must work without a display too.
bool onlyPrints(int argc, char *argv[])
{
    // Runs before any application object exists, so a bare --version never needs a display. Only
    // whole arguments match: "--help" does, "--help=x" does not.
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// The settings the window remembers: cleared on request, else checked; a file that cannot
// be used is named on standard error and left alone.
void rememberedSettings(bool reset)
{
    namespace Remembered = Dravolink::Remembered;
    // Taken before any reset so every message below can name the file.
    const QString file = Remembered::fileName();
    // Without a reset the file is only checked, and any warning goes to standard error; nothing is
    // changed.
    if (!reset) {
        const QString warning = Remembered::warning(Remembered::check());
        if (!warning.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(warning));
        return;
    }
    // Read before the reset: afterwards the file is gone either way, and this tells "cleared" from
    // "nothing to clear".
    const bool existed = QFileInfo::exists(file);
    QString why;
    // A failed reset does not stop the run; only the message differs.
    if (!Remembered::reset(&why))
        std::fprintf(stderr, "%s\n",
                     qPrintable(Main::tr("dravolink: cannot clear the settings file %1: %2; starting from the defaults")
                                    .arg(file, why)));
    else if (existed)
        std::printf("%s\n", qPrintable(Main::tr("dravolink: cleared the settings file %1").arg(file)));
    else
        std::printf("%s\n", qPrintable(Main::tr("dravolink: no settings file %1 to clear").arg(file)));
    // Standard output may be buffered when it is not a terminal; this writes the message out
    // before the window starts.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and version get a QCoreApplication, which needs no display; every other run gets a
    // QApplication. Both are held through the base type, so app->exec() below runs either.
    const std::unique_ptr<QCoreApplication> app = onlyPrints(argc, argv)
        ? std::make_unique<QCoreApplication>(argc, argv)
        : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("dravolink"));
    QCoreApplication::setApplicationName(QStringLiteral("dravolink"));
    // addVersionOption prints this string for --version.
    QCoreApplication::setApplicationVersion(QStringLiteral(DRAVOLINK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dravolink.Dravolink"));
    // Before the command line is read: --help speaks the operator's language too.
    Dravolink::installTranslations(*app);

    QCommandLineParser parser;
    parser.setApplicationDescription(Main::tr("Runs one ZT print controller over TCP or RS232."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption broadcast(QStringLiteral("broadcast"),
                                       Main::tr("Send the device search to ADDR only (default: 255.255.255.255 "
                                                "and the broadcast address of every network)."),
                                       QStringLiteral("ADDR"));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           Main::tr("UDP port of the device search (default 1600)."),
                                           QStringLiteral("N"));
    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"),
                                     Main::tr("TCP port of the controllers (default 1500)."),
                                     QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 Main::tr("Append every message to and from the controller to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption line(QStringLiteral("line"),
                                  Main::tr("Open the line overview at start: every controller of the line, live."));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          Main::tr("With --line: the controllers' password, from the first line "
                                                   "of FILE, instead of asking for it."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption job(QStringLiteral("job"),
                                 Main::tr("With --line: check every controller of the line against the job "
                                          "FILE (a .ztjob file), and remember it as the line's job."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption auditLog(QStringLiteral("audit-log"),
                                      Main::tr("Record every change made to a controller in the audit trail FILE "
                                               "(default: the one chosen in Settings, else %1).")
                                          .arg(QDir::toNativeSeparators(Audit::Trail::defaultPath())),
                                      QStringLiteral("FILE"));
    const QCommandLineOption resetSettings(
        QStringLiteral("reset-settings"),
        Main::tr("Start from the default settings: forget the remembered transport, controller, port and "
                 "window places."));
    parser.addOptions({broadcast, discoveryPort, tcpPort, log, line, passwordFile, job, auditLog, resetSettings});
    // process() itself prints help or version and exits, and exits with an error on an unknown
    // option or a missing value.
    parser.process(*app);
    if (!parser.positionalArguments().isEmpty())
        usageError(parser, Main::tr("Unexpected argument: %1").arg(parser.positionalArguments().constFirst()));

    // Starts from the defaults; each option below overrides only its own fields.
    Dravolink::Settings settings;
    if (parser.isSet(broadcast)) {
        // A string that is no address yields an unknown protocol, so it is refused along with
        // IPv6; the stored text is the parsed address, not the typed one.
        const QHostAddress address(parser.value(broadcast));
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            usageError(parser, Main::tr("--broadcast takes an IPv4 address."));
        settings.endpoints.discoveryAddress = address.toString();
    }
    if (parser.isSet(discoveryPort)) {
        // The controllers answer the search and "REQ:MAC#" on the same UDP port.
        settings.endpoints.discoveryPort = portValue(parser, discoveryPort);
        settings.endpoints.macPort = settings.endpoints.discoveryPort;
    }
    if (parser.isSet(tcpPort)) {
        settings.tcpPort = portValue(parser, tcpPort);
        // The name query goes to the controllers' TCP port, so --tcp-port moves both.
        settings.endpoints.nameQueryPort = settings.tcpPort;
    }

    if (parser.isSet(passwordFile)) {
        // Checked before the file is read, so a misuse is reported as such rather than as a file
        // error.
        if (!parser.isSet(line))
            usageError(parser, Main::tr("--password-file is for --line."));
        QString why;
        const std::optional<QString> secret = readPasswordFile(parser.value(passwordFile), &why);
        if (!secret)
            usageError(parser, QStringLiteral("--password-file: %1: %2").arg(parser.value(passwordFile), why));
        settings.linePassword = secret;
    }

    if (parser.isSet(job)) {
        if (!parser.isSet(line))
            usageError(parser, Main::tr("--job is for --line."));
        // Refused here, in one line, rather than in a box once the window is up.
        const std::variant<Jobs::Job, QString> read = Jobs::readJob(parser.value(job));
        // The variant holds the error text when the job cannot be read; a readable job is
        // discarded here, and only its path is kept.
        if (const QString *why = std::get_if<QString>(&read))
            usageError(parser, QStringLiteral("--job: %1").arg(*why));
        settings.lineJob = parser.value(job);
    }

    // Declared in main's own scope, so it outlives the window's block and the wait at the end; the
    // traffic function holds a reference to it.
    Dravolink::TrafficFile logFile;
    if (parser.isSet(log)) {
        QString why;
        if (!logFile.open(parser.value(log), &why))
            usageError(parser, QStringLiteral("--log: %1: %2").arg(parser.value(log), why));
        settings.traffic = [&logFile](const Devices::TrafficEntry &entry) { logFile.write(entry); };
    }

    // Runs only after every option has passed, so a usage error leaves the settings file alone,
    // and the trail lookup below sees the settings as they stand after any reset.
    rememberedSettings(parser.isSet(resetSettings));

    // Where every session of this run records its changes: the file given, else the one the
    // operator chose, else the default trail.
    if (parser.isSet(auditLog) && parser.value(auditLog).isEmpty())
        usageError(parser, Main::tr("--audit-log takes a file."));
    // An empty --audit-log was refused just above, so an empty trail here means no file was given
    // and none was remembered. A given "audit.log" is made absolute against the current directory.
    const QString trail = parser.isSet(auditLog)
        ? parser.value(auditLog)
        : Dravolink::Remembered::value(Dravolink::ChangesWindow::TrailKey).toString();
    // With no trail, no default journal is set here.
    if (!trail.isEmpty()) {
        Devices::ChangeJournal::setDefault(
            std::make_shared<Devices::ChangeJournal>(QStringLiteral("dravolink"), QFileInfo(trail).absoluteFilePath()));
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/dravolink.svg")));
    {
        // The block ends the window's life as soon as the event loop returns, before the wait
        // below.
        Dravolink::Dravolink1 window(settings);
        window.show();
        // Shown after the main window, so the overview opens over a window already up.
        if (parser.isSet(line))
            window.showLineOverview();
        app->exec();
    }
    // The window has gone at once; sessions it let go of close their links and end by
    // themselves, each within its reply bound.
    Devices::SessionThread::waitForReleased(settings.timeouts.reply + std::chrono::seconds(1));
    return 0;
}
