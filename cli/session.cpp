/*
 * Drives one command's link to a controller: the constructor sets the link's timeouts from the
 * invocation, open() connects over the serial port or logs in over the network, exchange() sends a
 * message and reads its reply code, and checked() turns that code into the command's exit code.
 * The one-shot tell() is where failures reach stderr, including those the link reports itself with
 * the current `context` in front. Anything sent must come after a successful open(); close(), also
 * run by the destructor, owes the logout.
 */
#include "cli/session.h"

#include "cli/terminal.h"
#include "devices/decimal.h"
#include "devices/result_message.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace Ztctl {

namespace Protocol = Devices::Protocol;

int replyCode(const QString &reply)
{
    const qsizetype marker = Devices::findResultMessage(reply);
    if (marker < 0)
        return Protocol::NoReply;
    // "RES", one separator, the code, "#".
    const qsizetype from = marker + qsizetype(sizeof(Protocol::ResultMarker));
    // The code runs from just past the marker and its separator up to the first MessageEnd; a
    // missing end or text that is not a number gives NoReply, like a missing marker.
    const qsizetype end = reply.indexOf(Protocol::MessageEnd, from);
    if (end < 0)
        return Protocol::NoReply;
    return Devices::parseInt32(QStringView(reply).mid(from, end - from)).value_or(Protocol::NoReply);
}

QString terminalText(const Devices::LinkError &e)
{
    using Kind = Devices::LinkError::Kind;
    QString caption;
    // Only some kinds get a caption in front of the description; Unsendable gets one only when its
    // detail says nothing was written, and the rest are shown bare.
    switch (e.kind) {
    case Kind::NoDevice:
        caption = QStringLiteral("Connection Error");
        break;
    case Kind::DeviceDenied:
        caption = QStringLiteral("Com port not available");
        break;
    case Kind::FileProblem:
    case Kind::UploadStopped:
        caption = QLatin1String(Protocol::UploadFailedCaption);
        break;
    case Kind::Unsendable:
        if (e.detail.contains(QLatin1String("Nothing of the object was written")))
            caption = QStringLiteral("Object not written");
        break;
    default:
        break;
    }
    const QString text = Devices::describe(e);
    return caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
}

namespace {

// The password from --password-file (its first line), from ZTCTL_PASSWORD, or asked for
// on the terminal; never from the command line, where every user of the machine sees it.
std::optional<QString> password(const Invocation &call, QString &why)
{
    // Tried in order: file, environment, terminal prompt. Only the file's first line counts, with
    // any trailing CR and LF removed, so a file saved with CRLF endings works; an empty file gives
    // an empty password.
    if (!call.passwordFile.isEmpty()) {
        QFile file(call.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot read the password file %1: %2").arg(call.passwordFile, file.errorString());
            return std::nullopt;
        }
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    if (qEnvironmentVariableIsSet("ZTCTL_PASSWORD"))
        return qEnvironmentVariable("ZTCTL_PASSWORD");
    if (auto typed = promptPassword())
        return typed;
    why = QStringLiteral("no password: set ZTCTL_PASSWORD, use --password-file FILE, or run on a terminal");
    return std::nullopt;
}

} // namespace

Session::Session(const Invocation &invocation) : call(invocation)
{
    zt.endpoints = call.endpoints;
    zt.timeouts.reply = call.timeout;
    zt.timeouts.tcpConnect = call.timeout;
    zt.timeouts.serialRead = call.timeout;
    // The MAC answer wait is only ever shortened by --timeout, never lengthened past the link's
    // default.
    zt.timeouts.macAnswer = std::min(zt.timeouts.macAnswer, call.timeout);
    // `context` is set only around connecting, so link errors during open() and login() say which
    // endpoint they came from.
    zt.setReporter([this](const Devices::LinkError &e) { tell(context + terminalText(e)); });
}

Session::~Session()
{
    close();
}

void Session::tell(const QString &what)
{
    // Only the first message is printed; later ones are dropped, so the first failure is what the
    // user sees.
    if (toldOnce)
        return;
    toldOnce = true;
    QString line = what;
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "ztctl: %s: %s\n", qPrintable(call.command), line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int Session::usage(const QString &what)
{
    tell(what);
    return Usage;
}

int Session::open()
{
    if (!call.host.isEmpty())
        return login();

    int port = 0;
    const QString name = call.serial.toUpper();
    bool numbered = false;
    // "COM3" gives port 2, since the link counts from zero; "COM" alone or "COMx" fails to parse
    // and is taken as a device path.
    if (name.startsWith(QLatin1String("COM")))
        port = name.mid(3).toInt(&numbered) - 1;
    if (!numbered) {
        // The link opens ports by their COM number; a device path goes through the
        // override of COM1 that the link honours.
        qputenv("DRAVOLINK_COM1", QFile::encodeName(call.serial));
        port = 0;
    } else if (port < 0 || port >= Protocol::SerialPortCount) {
        return usage(QStringLiteral("--serial takes COM1 to COM%1 or a device path").arg(Protocol::SerialPortCount));
    }
    // interrupted() returns false until `hold` exists, so it is made before the link opens and is
    // reset only in close().
    hold.emplace();
    context = QStringLiteral("opening %1: ").arg(call.serial);
    const bool opened = zt.Connect(false, QString(), port, QString()) != Protocol::NoReply;
    context.clear();
    if (!opened)
        return LinkFailed;
    loggedIn = true;
    return Done;
}

int Session::login()
{
    QString why;
    const std::optional<QString> secret = password(call, why);
    if (!secret)
        return usage(why);
    if (std::any_of(secret->cbegin(), secret->cend(), [](QChar c) { return c.unicode() > 0xFF; }))
        return usage(QStringLiteral("the password holds a character the controller's messages cannot carry"));

    hold.emplace();
    context = QStringLiteral("connecting to %1 port %2: ").arg(call.host).arg(call.port);
    const bool connected = zt.Connect(true, call.host, call.port, *secret) != Protocol::NoReply;
    if (connected)
        loggedIn = true; // from here on a logout is owed, whatever the answer
    // The login's reply code is read only when the connection came up.
    const int code = connected ? zt.ReceiveMsg() : Protocol::NoReply;
    context.clear();
    // Told by the link already: it did not connect, or the login had no complete answer.
    if (!connected || zt.exchangeFailed())
        return LinkFailed;
    if (code != Protocol::LoginAccepted) {
        tell(QStringLiteral("the controller at %1 refused the password (code %2)").arg(call.host).arg(code));
        return LinkFailed;
    }
    return Done;
}

void Session::close()
{
    // `loggedIn` is cleared first, so the destructor's close() after an explicit one does nothing;
    // the logout is sent only over an open network link, but Disconnect runs either way.
    if (loggedIn) {
        loggedIn = false;
        if (zt.EnetConn && zt.isOpen())
            exchange(QLatin1String(Protocol::Logout));
        zt.Disconnect();
    }
    hold.reset();
}

bool Session::interrupted(std::chrono::milliseconds wait)
{
    return hold && hold->wait(wait);
}

int Session::exchange(const QString &message)
{
    zt.msg = message;
    zt.SendMsg(zt.msg);
    return zt.ReceiveMsg();
}

int Session::checked(int code, const QString &request)
{
    // A failed exchange counts as a lost link whatever code came back; any nonzero code is a
    // refusal.
    if (zt.exchangeFailed()) {
        tell(QStringLiteral("no answer to \"%1\"").arg(request));
        return LinkFailed;
    }
    if (code != 0) {
        tell(QStringLiteral("the controller refused \"%1\" with code %2").arg(request).arg(code));
        return Refused;
    }
    return Done;
}

int Session::checkedLast(const QString &request)
{
    // Uses the code in the text the last exchange received.
    return checked(replyCode(zt.rcv), request);
}

bool Session::print(const QStringList &lines, const QJsonObject &json)
{
    // JSON output is one compact line; text output stops at the first line that fails to write.
    if (call.json)
        return printLine(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    return std::all_of(lines.cbegin(), lines.cend(), [this](const QString &line) { return printLine(line); });
}

bool Session::printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // False when the write is short or the flush fails.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
        && std::fflush(stdout) == 0;
}

} // namespace Ztctl
