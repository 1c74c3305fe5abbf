/*
 * Turns the tool's argument list into an Invocation, or into an exit with help, the version or a
 * usage error. Options holds each QCommandLineOption once. The `every` array and optionsOf's table
 * refer to them by member pointer, so the help, the per-command option check and takers all read
 * one table. parseCommandLine parses twice, so options may stand before or after the command. It
 * resolves the command, refuses options the command does not take, checks the argument count, then
 * validates each value before filling the Invocation. Each failure prints one line on stderr and
 * returns Usage without an invocation.
 */
#include "cli/commands.h"
#include "cli/invocation.h"
#include "bridge/order.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace Ztctl {

namespace {

using namespace std::chrono;

// Built once per parse. Member pointers into it (Member) let the tables below name an option, and
// `o.*option` reaches the live one.
struct Options {
    // --host may repeat: parseCommandLine keeps all of its values in hosts, and one of them in
    // host.
    QCommandLineOption host{QStringLiteral("host"),
                            QStringLiteral("Controller at IP, over TCP with login (with --all: "
                                           "may be given more than once)."),
                            QStringLiteral("IP")};
    QCommandLineOption all{QStringLiteral("all"),
                           QStringLiteral("status, watch, job diff, job apply: every controller the search finds and "
                                          "every --host.")};
    QCommandLineOption serial{QStringLiteral("serial"),
                              QStringLiteral("Controller on serial port DEVICE: COM1 to COM7, or a device path."),
                              QStringLiteral("DEVICE")};
    // The value given here also becomes the endpoints' name query port.
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("TCP port of the controller (default 1500)."),
                            QStringLiteral("N")};
    QCommandLineOption broadcast{QStringLiteral("broadcast"),
                                 QStringLiteral("Address the search goes to (default: 255.255.255.255 and the broadcast address of every network)."),
                                 QStringLiteral("ADDR")};
    // The value given here also sets the port of the MAC request.
    QCommandLineOption discoveryPort{QStringLiteral("discovery-port"),
                                     QStringLiteral("UDP port of the search and of the request before a login "
                                                    "(default 1600)."),
                                     QStringLiteral("N")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"),
                                    QStringLiteral("Read the password from the first line of FILE."),
                                    QStringLiteral("FILE")};
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print one JSON object (watch: one per line).")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Wait at most MS milliseconds for a reply or a connection "
                                              "(default 5000)."),
                               QStringLiteral("MS")};
    QCommandLineOption interval{QStringLiteral("interval"),
                                QStringLiteral("watch: ask for the status every MS milliseconds (default 100)."),
                                QStringLiteral("MS")};
    QCommandLineOption broker{QStringLiteral("broker"),
                              QStringLiteral("publish: the MQTT broker, HOST or HOST:PORT (port 1883 unless given)."),
                              QStringLiteral("HOST[:PORT]")};
    QCommandLineOption topicPrefix{QStringLiteral("topic-prefix"),
                                   QStringLiteral("publish: the first level of every topic (default zt)."),
                                   QStringLiteral("PREFIX")};
    QCommandLineOption heartbeat{QStringLiteral("heartbeat"),
                                 QStringLiteral("publish: send every status again after S seconds unchanged "
                                                "(default 60)."),
                                 QStringLiteral("S")};
    QCommandLineOption clientId{QStringLiteral("client-id"),
                                QStringLiteral("publish: the MQTT client identifier (default ztctl- and the host name)."),
                                QStringLiteral("ID")};
    QCommandLineOption mqttUser{QStringLiteral("mqtt-user"), QStringLiteral("publish: log in to the broker as NAME."),
                                QStringLiteral("NAME")};
    QCommandLineOption mqttPasswordFile{QStringLiteral("mqtt-password-file"),
                                        QStringLiteral("publish: the broker password, from the first line of FILE "
                                                       "(else ZTCTL_MQTT_PASSWORD)."),
                                        QStringLiteral("FILE")};
    QCommandLineOption mqttCafile{QStringLiteral("mqtt-cafile"),
                                  QStringLiteral("publish: TLS to the broker, its certificate checked against the "
                                                 "authority in FILE."),
                                  QStringLiteral("FILE")};
    QCommandLineOption acceptCommands{QStringLiteral("accept-commands"),
                                      QStringLiteral("publish: take orders from the broker on PREFIX/NAME/request/OP "
                                                     "and answer them (off unless given).")};
    QCommandLineOption jobs{QStringLiteral("jobs"),
                            QStringLiteral("publish --accept-commands: the folder of the job files that orders may name."),
                            QStringLiteral("DIR")};
    QCommandLineOption allowSet{QStringLiteral("allow-set"),
                                QStringLiteral("publish --accept-commands: the object fields that orders may set, e.g. "
                                               "text.Text,counter.Count (none unless given)."),
                                QStringLiteral("KIND.FIELD,...")};
    QCommandLineOption jobName{QStringLiteral("name"), QStringLiteral("job save: the job's name (default: the file's name)."),
                               QStringLiteral("NAME")};
    QCommandLineOption force{QStringLiteral("force"), QStringLiteral("job save: overwrite an existing job file.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("job apply: print what would be sent; send nothing but reads.")};
    QCommandLineOption auditLog{QStringLiteral("audit-log"),
                                QStringLiteral("audit: the trail in FILE (default: $XDG_STATE_HOME/dravolink/audit.jsonl)."),
                                QStringLiteral("FILE")};
    QCommandLineOption reason{QStringLiteral("reason"),
                              QStringLiteral("Why the controller is changed: written to the audit trail with each change."),
                              QStringLiteral("TEXT")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("audit show: entries from TIME on (ISO 8601, e.g. 2026-12-14T08:00; local "
                                            "time unless it names its zone)."),
                             QStringLiteral("TIME")};
    QCommandLineOption controller{QStringLiteral("controller"),
                                  QStringLiteral("audit show: the entries of the controller with this NAME or ADDRESS."),
                                  QStringLiteral("NAME")};
    // --help and --version stay out of `every`, so the per-command check never refuses them.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Print the version and exit.")};
};

using Member = QCommandLineOption Options::*;

// Every option but --help and --version, in the order the help lists them.
constexpr Member every[] = {
    &Options::host,       &Options::all,          &Options::serial,         &Options::port,
    &Options::broadcast,  &Options::discoveryPort, &Options::passwordFile,  &Options::json,
    &Options::timeout,    &Options::interval,     &Options::broker,         &Options::topicPrefix,
    &Options::heartbeat,  &Options::clientId,     &Options::mqttUser,       &Options::mqttPasswordFile,
    &Options::mqttCafile, &Options::acceptCommands, &Options::jobs,         &Options::allowSet,
    &Options::jobName,    &Options::force,        &Options::dryRun,         &Options::auditLog,
    &Options::reason,     &Options::since,        &Options::controller,
};

// Both parses register the full set, help and version last, so neither refuses a known option;
// which command takes which is left to optionsOf.
void addEvery(const Options &o, QCommandLineParser &parser)
{
    for (const Member option : every)
        parser.addOption(o.*option);
    parser.addOptions({o.help, o.version});
}

// The options each command takes besides --help and --version; any other is refused before
// anything is sent.
const std::vector<Member> &optionsOf(const Command &command)
{
    using O = Options;
    using List = std::vector<Member>;
    using Table = std::vector<std::pair<QLatin1String, List>>;
    // Built on the first call and reused for every lookup after it.
    static const Table table = [] {
        // Concatenates the lists in order. A member given twice appears twice, which takes still
        // treats as one.
        const auto join = [](std::initializer_list<List> lists) {
            List all;
            for (const List &list : lists)
                all.insert(all.end(), list.begin(), list.end());
            return all;
        };
        // One controller, over TCP with its login or over a serial line; and the search and the
        // trail, so that a script's one set of options before its commands serves each of them.
        const List link{&O::host,          &O::serial,       &O::port,    &O::broadcast,
                        &O::discoveryPort, &O::passwordFile, &O::timeout, &O::auditLog};
        // Every controller the search finds and every --host.
        const List line{&O::all};
        // Why a command changes its controller, for the trail.
        const List changes{&O::reason};
        const List output{&O::json};
        // Names here must match Command::name exactly, two-word names included. A command not in
        // the table gets `none` and so takes no options at all.
        return Table{
            {QLatin1String("discover"), {&O::port, &O::broadcast, &O::discoveryPort, &O::json}},
            {QLatin1String("status"), join({link, line, output})},
            {QLatin1String("version"), join({link, output})},
            {QLatin1String("files"), join({link, output})},
            {QLatin1String("objects"), join({link, output})},
            {QLatin1String("object get"), join({link, output})},
            {QLatin1String("object set"), join({link, output, changes})},
            {QLatin1String("params get"), join({link, output})},
            {QLatin1String("params set"), join({link, output, changes})},
            {QLatin1String("select"), join({link, output, changes})},
            {QLatin1String("upload"), join({link, output, changes})},
            {QLatin1String("start"), join({link, output, changes})},
            {QLatin1String("stop"), join({link, output, changes})},
            {QLatin1String("update"), join({link, output, changes})},
            {QLatin1String("purge"), join({link, output, changes})},
            {QLatin1String("watch"), join({link, line, output, {&O::interval}})},
            {QLatin1String("job save"), join({link, output, {&O::jobName, &O::force}})},
            {QLatin1String("job diff"), join({link, line, output})},
            {QLatin1String("job apply"), join({link, line, output, changes, {&O::dryRun}})},
            {QLatin1String("audit verify"), {&O::auditLog, &O::json}},
            {QLatin1String("audit show"), {&O::auditLog, &O::json, &O::since, &O::controller}},
            // publish always watches the whole line, over TCP; its orders write the trail.
            {QLatin1String("publish"),
             {&O::host, &O::port, &O::broadcast, &O::discoveryPort, &O::passwordFile, &O::timeout, &O::interval,
              &O::broker, &O::topicPrefix, &O::heartbeat, &O::clientId, &O::mqttUser, &O::mqttPasswordFile,
              &O::mqttCafile, &O::acceptCommands, &O::jobs, &O::allowSet, &O::auditLog}},
        };
    }();
    static const List none;
    // A linear search by name.
    for (const auto &[name, options] : table) {
        if (name == QLatin1String(command.name))
            return options;
    }
    return none;
}

bool takes(const Command &command, Member option)
{
    const std::vector<Member> &options = optionsOf(command);
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The commands that take `option`: "status, watch, job diff and job apply".
QString takers(Member option)
{
    // Commands are listed in the order commands() gives them.
    QStringList names;
    for (const Command &c : commands()) {
        if (takes(c, option))
            names << QLatin1String(c.name);
    }
    // For example, status, watch, job diff and job apply: the last name is taken off and the rest
    // are joined by commas, giving "status, watch, job diff and job apply". A single name stands
    // alone, and no name gives an empty string.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString usageLine(const Command *command)
{
    // A null command gives the tool's general usage line.
    if (!command)
        return QStringLiteral("Usage: ztctl [options] COMMAND [ARGUMENTS]");
    QString line = QStringLiteral("Usage: ztctl [options] ") + QLatin1String(command->name);
    // Tests the first character of the C string, so an empty arguments string adds no trailing
    // space.
    if (*command->arguments)
        line += u' ' + QLatin1String(command->arguments);
    return line;
}

QString optionsText(const QCommandLineParser &parser)
{
    // Only the part of QCommandLineParser's help from "Options:" on is kept; usageLine stands in
    // for its own usage line. Without that header the options part is empty.
    const QString all = parser.helpText();
    const qsizetype at = all.indexOf(QLatin1String("Options:"));
    return at < 0 ? QString() : all.mid(at);
}

// The tool's help: every command, every exit code and every option; a command's own: its
// usage, what it does and the options it takes.
QString helpText(const Options &o, const Command *command)
{
    // A parser used only to render options: for a command, only those it takes; for the tool,
    // every option.
    QCommandLineParser listed;
    QString text = usageLine(command) + QStringLiteral("\n\n");
    if (command) {
        text += QLatin1String(command->summary) + u'\n' + command->details + QStringLiteral("\n\n");
        for (const Member option : every) {
            if (takes(*command, option))
                listed.addOption(o.*option);
        }
        listed.addOptions({o.help, o.version});
    } else {
        text += QStringLiteral(
            "Runs a ZT print controller from the command line or a script: over TCP with a\n"
            "password login (--host) or over a serial line (--serial).\n\nCommands:\n");
        for (const Command &c : commands()) {
            QString synopsis = QLatin1String(c.name);
            if (*c.arguments)
                synopsis += u' ' + QLatin1String(c.arguments);
            // The field width of -34 left-aligns each synopsis in 34 characters, so the summaries
            // line up.
            text += QStringLiteral("  %1 %2\n").arg(synopsis, -34).arg(QLatin1String(c.summary));
        }
        text += QStringLiteral(
            "\n`ztctl COMMAND --help` tells more of a command and lists the options it takes; it\n"
            "refuses any other.\n\n"
            "The password comes from --password-file FILE, else from the environment variable\n"
            "ZTCTL_PASSWORD, else from a prompt when stdin is a terminal; never from an argument.\n\n"
            "Exit codes:\n");
        for (const auto &[code, meaning] : exitMeanings)
            text += QStringLiteral("  %1  %2\n").arg(int(code)).arg(QLatin1String(meaning));
        text += u'\n';
        addEvery(o, listed);
    }
    return text + optionsText(listed);
}

// A usage error on stderr; it points to the help of `command` when given, else the tool's.
Parsed usageError(const QString &why, const Command *command = nullptr)
{
    const QString help = command ? QStringLiteral("ztctl %1 --help").arg(QLatin1String(command->name))
                                 : QStringLiteral("ztctl --help");
    std::fprintf(stderr, "ztctl: %s (see %s)\n", why.toLocal8Bit().constData(), help.toLocal8Bit().constData());
    // No invocation, and the Usage exit code.
    return {std::nullopt, Usage};
}

Parsed showHelp(const Options &o, const Command *command)
{
    std::fputs(helpText(o, command).toLocal8Bit().constData(), stdout);
    // Help is a normal exit with Done.
    return {std::nullopt, Done};
}

// toInt fails on empty or non-numeric text. `value` is written only on success. For example, "0"
// with low 1 fails, and "65535" with high 65535 passes.
bool number(const QString &text, int low, int high, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

Parsed parseCommandLine(const QStringList &arguments)
{
    const Options o;
    // Options before the command; what follows it is read again below, so that options may
    // also follow the command and "--" may end them.
    QCommandLineParser before;
    addEvery(o, before);
    // Parsing stops at the first positional word, the command, so everything from it on is left
    // for the second parse.
    before.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!before.parse(arguments))
        return usageError(before.errorText());
    QCommandLineParser after;
    addEvery(o, after);
    // The program name goes back in front, because parse skips the first element; if it is
    // missing, "ztctl" stands in its place. The second parse takes the options after the command
    // and honours "--", leaving the command words and their arguments as positionals.
    if (!after.parse(QStringList{arguments.value(0, QStringLiteral("ztctl"))} + before.positionalArguments()))
        return usageError(after.errorText());
    // An option counts as set if either parse saw it; for a value, the one after the command wins
    // over one before it.
    const auto isSet = [&](const QCommandLineOption &option) { return before.isSet(option) || after.isSet(option); };
    const auto value = [&](const QCommandLineOption &option) {
        return after.isSet(option) ? after.value(option) : before.value(option);
    };

    // --version is handled before anything else, even an unknown command.
    if (isSet(o.version)) {
        std::printf("ztctl %s\n", DRAVOLINK_VERSION);
        return {std::nullopt, Done};
    }
    QStringList words = after.positionalArguments();
    // --help and a leading "help" word both mean help, so "help status" shows the help for status.
    const bool help = isSet(o.help) || words.value(0) == QLatin1String("help");
    if (words.value(0) == QLatin1String("help"))
        words.removeFirst();
    if (words.isEmpty())
        return help ? showHelp(o, nullptr) : usageError(QStringLiteral("no command given"));
    int nameWords = 0;
    const Command *command = findCommand(words, nameWords);
    if (!command)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(words.mid(0, 2).join(u' ')));
    // Help is shown before the option check, so --help together with an option the command does
    // not take still prints help.
    if (help)
        return showHelp(o, command);
    // The one check of which options a command takes.
    for (const Member option : every) {
        // Options are checked in `every` order, so the first one refused in that order is the one
        // reported.
        if (!isSet(o.*option) || takes(*command, option))
            continue;
        // Scripts know this wording from before the options were checked by command.
        if (option == &Options::all)
            return usageError(QStringLiteral("--all is for ") + takers(option));
        return usageError(QStringLiteral("%1 does not take --%2")
                              .arg(QLatin1String(command->name), (o.*option).names().constFirst()),
                          command);
    }

    Invocation call;
    call.command = QLatin1String(command->name);
    call.arguments = words.mid(nameWords);
    const int given = int(call.arguments.size());
    // A negative maxArguments means no upper limit. For example, min 1 and max 1 with two
    // arguments is refused, quoting the command's arguments text, or "no arguments" when it has
    // none.
    if (given < command->minArguments || (command->maxArguments >= 0 && given > command->maxArguments))
        return usageError(QStringLiteral("%1 takes %2")
                              .arg(call.command,
                                   *command->arguments ? QLatin1String(command->arguments)
                                                       : QStringLiteral("no arguments")));

    // publish watches the line as status --all does.
    const bool publishing = call.command == QLatin1String("publish");
    // publish always sets all, so it can never take --serial.
    call.all = isSet(o.all) || publishing;
    call.jobName = value(o.jobName);
    call.force = isSet(o.force);
    call.dryRun = isSet(o.dryRun);
    call.auditLog = value(o.auditLog);
    call.reason = value(o.reason);
    call.controller = value(o.controller);
    if (isSet(o.since)) {
        // A value that QDateTime cannot read as an ISO date gives an invalid time and is refused.
        call.since = QDateTime::fromString(value(o.since), Qt::ISODateWithMs);
        if (!call.since.isValid())
            return usageError(QStringLiteral("--since takes a time as 2026-12-14T08:00 (ISO 8601)"));
    }
    // hosts keeps every --host, those before the command first.
    call.hosts = before.values(o.host) + after.values(o.host);
    call.host = value(o.host);
    call.serial = value(o.serial);
    // With --all, any number of --host is allowed but no --serial. Without it, at most one --host
    // is allowed.
    if (call.all) {
        if (!call.serial.isEmpty())
            return usageError(QStringLiteral("--all asks controllers over TCP, not --serial"));
    } else {
        if (call.hosts.size() > 1)
            return usageError(QStringLiteral("%1 takes one --host; more than one is for --all")
                                  .arg(call.command));
        // The two isEmpty results are equal when both --host and --serial are given or neither is,
        // so exactly one of them is required.
        if (command->needsController && call.host.isEmpty() == call.serial.isEmpty())
            return usageError(QStringLiteral("%1 needs either --host IP or --serial DEVICE").arg(call.command));
    }
    // In either mode each host must be an IPv4 address; a name is refused.
    for (const QString &host : std::as_const(call.hosts)) {
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv4Protocol)
            return usageError(QStringLiteral("--host takes an IPv4 address"));
    }
    // n is reused for each number below and read only after number returned true.
    int n = 0;
    if (isSet(o.port)) {
        if (!number(value(o.port), 1, 65535, n))
            return usageError(QStringLiteral("--port takes a port from 1 to 65535"));
        call.port = quint16(n);
        call.endpoints.nameQueryPort = call.port;
    }
    if (isSet(o.discoveryPort)) {
        if (!number(value(o.discoveryPort), 1, 65535, n))
            return usageError(QStringLiteral("--discovery-port takes a port from 1 to 65535"));
        // The controllers answer the search and "REQ:MAC#" on the same UDP port.
        call.endpoints.discoveryPort = quint16(n);
        call.endpoints.macPort = quint16(n);
    }
    if (isSet(o.broadcast)) {
        const QHostAddress address(value(o.broadcast));
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return usageError(QStringLiteral("--broadcast takes an IPv4 address"));
        // The address is stored in the form QHostAddress::toString gives.
        call.endpoints.discoveryAddress = address.toString();
    }
    if (isSet(o.timeout)) {
        // 3600 * 1000 is one hour in milliseconds.
        if (!number(value(o.timeout), 1, 3600 * 1000, n))
            return usageError(QStringLiteral("--timeout takes milliseconds from 1 to 3600000"));
        call.timeout = milliseconds(n);
    }
    if (isSet(o.interval)) {
        if (!number(value(o.interval), 1, 3600 * 1000, n))
            return usageError(QStringLiteral("--interval takes milliseconds from 1 to 3600000"));
        call.interval = milliseconds(n);
    } else if (publishing) {
        call.interval = seconds(1);
    }
    if (publishing) {
        if (!isSet(o.broker))
            return usageError(QStringLiteral("publish needs --broker HOST[:PORT]"));
        QString broker = value(o.broker);
        // The last colon splits off the port, so "host:8883" gives host "host" and port 8883.
        // Without a colon the port stays at the Invocation's default.
        const qsizetype colon = broker.lastIndexOf(u':');
        if (colon >= 0) {
            if (!number(broker.mid(colon + 1), 1, 65535, n))
                return usageError(QStringLiteral("--broker takes HOST or HOST:PORT, with a port from 1 to 65535"));
            call.mqtt.port = quint16(n);
            broker.truncate(colon);
        }
        // A value such as ":8883" leaves an empty host and is refused.
        if (broker.isEmpty())
            return usageError(QStringLiteral("--broker takes HOST or HOST:PORT"));
        call.mqtt.host = broker;
        if (isSet(o.topicPrefix)) {
            call.mqtt.topicPrefix = value(o.topicPrefix);
            // A wildcard or an empty level would publish where no subscriber looks.
            if (call.mqtt.topicPrefix.isEmpty() || call.mqtt.topicPrefix.contains(u'+')
                || call.mqtt.topicPrefix.contains(u'#') || call.mqtt.topicPrefix.startsWith(u'/')
                || call.mqtt.topicPrefix.endsWith(u'/'))
                return usageError(QStringLiteral("--topic-prefix takes topic levels without +, # or an empty level"));
        }
        if (isSet(o.heartbeat)) {
            // 24 * 3600 is one day in seconds.
            if (!number(value(o.heartbeat), 1, 24 * 3600, n))
                return usageError(QStringLiteral("--heartbeat takes seconds from 1 to 86400"));
            call.mqtt.heartbeat = seconds(n);
        }
        call.mqtt.clientId = value(o.clientId);
        call.mqtt.user = value(o.mqttUser);
        call.mqtt.passwordFile = value(o.mqttPasswordFile);
        call.mqtt.caFile = value(o.mqttCafile);
        call.mqtt.acceptCommands = isSet(o.acceptCommands);
        // --jobs and --allow-set are checked the same way, each refused without --accept-commands.
        for (const QCommandLineOption *option : {&o.jobs, &o.allowSet}) {
            // An allowance without orders would say that something is taken when nothing is.
            if (isSet(*option) && !call.mqtt.acceptCommands)
                return usageError(QStringLiteral("--%1 goes with --accept-commands").arg(option->names().constFirst()));
        }
        if (isSet(o.jobs)) {
            call.mqtt.jobs = value(o.jobs);
            // isDir is false both for a missing path and for a plain file.
            if (!QFileInfo(call.mqtt.jobs).isDir())
                return usageError(QStringLiteral("--jobs takes a folder; %1 is none").arg(call.mqtt.jobs));
        }
        if (isSet(o.allowSet)) {
            // Read here once; publish takes the allowance as read.
            std::variant<Bridge::SetAllowance, QString> allowance = Bridge::SetAllowance::parse(value(o.allowSet));
            if (const QString *why = std::get_if<QString>(&allowance))
                return usageError(*why);
            // Stored as a shared pointer to const, so every copy of the Invocation refers to the
            // one parsed allowance.
            call.mqtt.allowSet = std::make_shared<const Bridge::SetAllowance>(std::get<Bridge::SetAllowance>(std::move(allowance)));
        }
    }
    call.passwordFile = value(o.passwordFile);
    call.json = isSet(o.json);
    // Reached only when every check passed, with a filled Invocation and Done.
    return {call, Done};
}

} // namespace Ztctl
