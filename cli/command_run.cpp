#include "cli/command_run.h"

#include "devices/secret_file.h"

#include "cli/terminal.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace Ztctl {

namespace Protocol = Devices::Protocol;
using Kind = Devices::LinkError::Kind;

QString terminalText(const Devices::LinkError &e, const Circumstance &around)
{
    // The words are the devices' own; the line only adds what was under way.
    const QString text = Devices::describeLine(e, around.answer);
    return around.step.isEmpty() ? text : around.step + QStringLiteral(": ") + text;
}

int exitCode(const Devices::LinkError &error)
{
    switch (error.kind) {
    case Kind::Refused:
        return Refused;
    case Kind::NotRecorded:
        return NotRecorded;
    case Kind::Unsendable:
    case Kind::FileProblem:
    case Kind::NoFontFile:
        return Usage;
    default:
        return LinkFailed;
    }
}

Circumstance loginCircumstance(const Devices::LinkError &error, const QString &host, quint16 port)
{
    // A refused password is no failure to connect: the connection worked, the controller said no.
    if (error.kind == Kind::WrongPassword)
        return {.step = QStringLiteral("logging in to %1").arg(host)};
    return {.step = QStringLiteral("connecting to %1 port %2").arg(host).arg(port)};
}

Devices::Timeouts boundsFor(const Invocation &call, Devices::Timeouts bounds)
{
    bounds.reply = call.timeout;
    bounds.tcpConnect = call.timeout;
    bounds.serialRead = call.timeout;
    bounds.macAnswer = std::min(bounds.macAnswer, call.timeout);
    return bounds;
}

void configure(Devices::ControllerSession &controller, const Invocation &call)
{
    controller.setEndpoints(call.endpoints);
    controller.setTimeouts(boundsFor(call, controller.timeouts()));
    // Whatever a run opened is left logged out, a login that got no valid answer too.
    controller.logoutAfterUnansweredLogin = true;
    controller.setChangeSource({QString(), call.reason});
}

namespace {

// The password from --password-file (its first line), from ZTCTL_PASSWORD, or asked for
// on the terminal; never from the command line, where every user of the machine sees it.
std::optional<QString> readPassword(const Invocation &call, QString &why)
{
    if (!call.passwordFile.isEmpty()) {
        QString reason;
        std::optional<QString> secret = Devices::readSecretFile(call.passwordFile, &reason);
        if (!secret)
            why = QStringLiteral("cannot read the password file %1: %2").arg(call.passwordFile, reason);
        return secret;
    }
    if (qEnvironmentVariableIsSet("ZTCTL_PASSWORD"))
        return qEnvironmentVariable("ZTCTL_PASSWORD");
    if (auto typed = promptPassword())
        return typed;
    why = QStringLiteral("no password: set ZTCTL_PASSWORD, use --password-file FILE, or run on a terminal");
    return std::nullopt;
}

} // namespace

CommandRun::CommandRun(const Invocation &invocation) : call(invocation)
{
    configure(zt, call);
}

CommandRun::~CommandRun()
{
    close();
}

void CommandRun::tell(const QString &what)
{
    if (toldOnce)
        return;
    toldOnce = true;
    QString line = what;
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "ztctl: %s: %s\n", qPrintable(call.command), line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int CommandRun::usage(const QString &what)
{
    tell(what);
    return Usage;
}

int CommandRun::fail(const Devices::LinkError &error, const Circumstance &around)
{
    tell(terminalText(error, around));
    return exitCode(error);
}

int CommandRun::open()
{
    return call.host.isEmpty() ? openSerial() : login();
}

int CommandRun::openSerial()
{
    // COM1 to COM7 by their number; anything else is a device path.
    const QString name = call.serial.toUpper();
    bool numbered = false;
    const int port = name.startsWith(QLatin1String("COM")) ? name.mid(3).toInt(&numbered) - 1 : 0;
    if (numbered && (port < 0 || port >= Protocol::SerialPortCount))
        return usage(QStringLiteral("--serial takes COM1 to COM%1 or a device path").arg(Protocol::SerialPortCount));
    hold.emplace();
    const Devices::Outcome<void> connected = numbered ? zt.connectSerial(port) : zt.connectSerial(call.serial);
    opened = connected.ok();
    return check(connected, {.step = QStringLiteral("opening %1").arg(call.serial)});
}

std::optional<QString> CommandRun::password()
{
    QString why;
    std::optional<QString> secret = readPassword(call, why);
    if (!secret) {
        usage(why);
        return std::nullopt;
    }
    if (std::any_of(secret->cbegin(), secret->cend(), [](QChar c) { return c.unicode() > 0xFF; })) {
        usage(QStringLiteral("the password holds a character the controller's messages cannot carry"));
        return std::nullopt;
    }
    return secret;
}

int CommandRun::login()
{
    const std::optional<QString> secret = password();
    if (!secret)
        return Usage;

    hold.emplace();
    const Devices::Outcome<void> loggedIn = zt.connectTcp(call.host, call.port, *secret);
    if (!loggedIn)
        return fail(loggedIn.error(), loginCircumstance(loggedIn.error(), call.host, call.port));
    opened = true; // from here on a logout is owed
    return Done;
}

void CommandRun::close()
{
    if (opened) {
        opened = false;
        // Told when it is the run's first failure; after another, it is its consequence.
        if (const Devices::Outcome<void> out = zt.logout(); !out)
            fail(out.error());
    }
    hold.reset();
}

bool CommandRun::interrupted(std::chrono::milliseconds wait)
{
    return hold && hold->wait(wait);
}

bool CommandRun::print(const QStringList &lines, const QJsonObject &json)
{
    if (call.json)
        return printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    return std::all_of(lines.cbegin(), lines.cend(), [this](const QString &line) { return printLine(line); });
}

bool CommandRun::printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
        && std::fflush(stdout) == 0;
}

} // namespace Ztctl
