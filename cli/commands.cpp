/*
 * Implements each ztctl subcommand as a function over a CommandRun, plus the table that names them
 * and the lookup that picks one from the command line. A typical command checks its arguments
 * first, so a usage error sends nothing, then opens the link, asks or tells the controller
 * session, and hands text lines and a JSON object to print, which writes whichever form --json
 * chose. The commands that change settings share one path: parseChanges checks every KEY=VALUE,
 * then rewrite reads the record, lets the command refuse, assigns the values, writes, reads again
 * and verifies. Each function returns Done or the exit code of a failure already told once on
 * stderr.
 */
#include "cli/commands.h"

#include "cli/audit_commands.h"
#include "cli/job_commands.h"
#include "cli/line_commands.h"
#include "cli/publish.h"
#include "cli/record_text.h"
#include "cli/terminal.h"
#include "devices/decimal.h"
#include "devices/discovery.h"
#include "devices/object_kinds.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <functional>

namespace Ztctl {

namespace {

namespace Protocol = Devices::Protocol;
using Devices::ControllerSession;
using Devices::Outcome;
using Object = ControllerSession::Object;
using Parms = ControllerSession::Parameters;

// Opens the link and asks for one thing; Done with its value in `into`, or the failure told.
template <typename T>
int openAndAsk(CommandRun &s, Outcome<T> (ControllerSession::*ask)(), T &into)
{
    // A nonzero result from open has already been told, so it is passed on unchanged as the exit
    // code.
    if (const int opened = s.open())
        return opened;
    // `ask` is a ControllerSession member taking no arguments, called on the run's own session.
    const Outcome<T> answer = (s.controller().*ask)();
    // `into` is written only on success, so on failure the caller's value keeps its default.
    if (answer)
        into = *answer;
    // check gives Done for a value, or tells the error and gives the exit code exitCode picks for
    // its kind.
    return s.check(answer);
}

// ---------------------------------------------------------------------------------
// Status and versions

int runStatus(CommandRun &s)
{
    // With --all the run goes to runStatusAll, which handles every found controller in one table
    // instead of one session.
    if (s.invocation().all)
        return runStatusAll(s);
    ControllerSession::Status status;
    // The status is asked for only after the link opened; a failed open or ask returns before
    // anything is printed.
    if (const int failed = openAndAsk(s, &ControllerSession::status, status))
        return failed;
    QStringList lines;
    QJsonObject json;
    describeStatus(status, lines, json);
    s.print(lines, json);
    return Done;
}

// Prints the version fields and then the device name, which describe does not cover, so it comes
// last in both forms.
int runVersion(CommandRun &s)
{
    ControllerSession::Identity identity;
    if (const int failed = openAndAsk(s, &ControllerSession::identity, identity))
        return failed;
    QStringList lines;
    QJsonObject json;
    // describe fills the text lines and the JSON object from the same field list, so both forms
    // show the same fields in the same order.
    describe(identity.version, Devices::versionFields(), lines, json);
    json.insert(QStringLiteral("DeviceName"), identity.deviceName);
    lines << QStringLiteral("DeviceName=") + identity.deviceName;
    s.print(lines, json);
    return Done;
}

// Polls the status and prints it whenever printing, the selected file or the count change,
// until SIGINT or SIGTERM, or a reader of the output that has gone.
int runWatch(CommandRun &s)
{
    // Like status, --all goes to a separate routine rather than this single-session loop.
    if (s.invocation().all)
        return runWatchAll(s);
    // The link is opened once, and every poll below reuses that session; the logout comes from
    // close when the run ends.
    if (const int opened = s.open())
        return opened;
    // The status last printed; it stays empty until the first print and changes only after a print
    // succeeded.
    std::optional<ControllerSession::Status> shown;
    // The loop ends in one of three ways: a failed status ask, output that can no longer be
    // written, or a signal seen by interrupted.
    for (;;) {
        const Outcome<ControllerSession::Status> now = s.controller().status();
        if (!now)
            return s.fail(now.error());
        // Whether a change is worth printing is left to watchedChange, which compares against the
        // last printed status, or against nothing at first.
        if (watchedChange(shown, *now)) {
            QStringList lines;
            QJsonObject json;
            describeStatus(*now, lines, json);
            // The text lines are joined with spaces, so each status becomes one line. A false from
            // print means stdout is gone, which ends the watch with Done, not an error.
            if (!s.print({lines.join(u' ')}, json))
                return Done;
            shown = *now;
        }
        // Waits the --interval between polls; true means SIGINT or SIGTERM arrived, and the run
        // then ends normally so close can log out.
        if (s.interrupted(s.invocation().interval))
            return Done;
    }
}

// ---------------------------------------------------------------------------------
// Print files and commands

int runFiles(CommandRun &s)
{
    // The file names are printed one per line, or as {"files": [...]} with --json.
    QStringList names;
    if (const int failed = openAndAsk(s, &ControllerSession::printFiles, names))
        return failed;
    s.print(names, {{QStringLiteral("files"), QJsonArray::fromStringList(names)}});
    return Done;
}

int runObjects(CommandRun &s)
{
    // Each entry gives one tab-separated text line and one JSON object with the raw kind number,
    // object number and name.
    QList<ControllerSession::ObjectEntry> entries;
    if (const int failed = openAndAsk(s, &ControllerSession::objects, entries))
        return failed;
    QStringList lines;
    QJsonArray objects;
    for (const ControllerSession::ObjectEntry &entry : std::as_const(entries)) {
        // A kind number objectKindFrom does not know is still listed, with "?" as its kind name.
        const auto known = Devices::objectKindFrom(entry.kind);
        // The last arg call takes two strings and fills %3 and %4 together, so the name goes in
        // the fourth column.
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(entry.kind)
                     .arg(entry.number)
                     .arg(known ? Devices::objectKindName(*known) : QStringLiteral("?"), entry.name);
        objects.append(QJsonObject{{QStringLiteral("ObjectType"), entry.kind},
                                   {QStringLiteral("ObjectNr"), entry.number},
                                   {QStringLiteral("Name"), entry.name}});
    }
    s.print(lines, {{QStringLiteral("objects"), objects}});
    return Done;
}

// Shared by start, stop, update and purge. The reply's request and code go only into the JSON; the
// text form has no lines, so plain output prints nothing.
int sendCommand(CommandRun &s, ControllerSession::PrintCommand which)
{
    if (const int opened = s.open())
        return opened;
    const Outcome<ControllerSession::Reply> reply = s.controller().command(which);
    if (!reply)
        return s.fail(reply.error());
    // With empty lines, print writes nothing in text mode and still returns true.
    s.print({}, {{QStringLiteral("msg"), reply->request}, {QStringLiteral("result"), reply->code}});
    return Done;
}

// Each of these four commands maps to one PrintCommand and has no arguments of its own.
int runStart(CommandRun &s) { return sendCommand(s, ControllerSession::PrintCommand::Start); }
int runStop(CommandRun &s) { return sendCommand(s, ControllerSession::PrintCommand::Stop); }
int runUpdate(CommandRun &s) { return sendCommand(s, ControllerSession::PrintCommand::UpdateBuffer); }
int runPurge(CommandRun &s) { return sendCommand(s, ControllerSession::PrintCommand::Purge); }

// As in the window: selecting a print file stops printing first.
int runSelect(CommandRun &s)
{
    // The table gives select exactly one argument, so the first is the file name.
    const QString name = s.invocation().arguments.constFirst();
    if (name.isEmpty())
        return s.usage(QStringLiteral("the file name is empty"));
    // Refused before connecting, so that a usage error sends nothing.
    if (const QString why = Protocol::unsendableText(name); !why.isEmpty())
        return s.usage(why);
    if (const int opened = s.open())
        return opened;
    // Stopping before selecting is left to selectFile, called here with its default second
    // argument; runUpload passes false instead.
    if (const int failed = s.check(s.controller().selectFile(name)))
        return failed;
    s.print({}, {{QStringLiteral("selectedFile"), name}});
    return Done;
}

// The print file and the font file beside it, which it must have, then the print file
// selected under the name the controller stored it by, as the window does.
int runUpload(CommandRun &s)
{
    // isFile is false for a path that does not exist and for a directory, and both end as a usage
    // error.
    const QFileInfo file(s.invocation().arguments.constFirst());
    if (!file.isFile())
        return s.usage(QStringLiteral("%1 is no file").arg(QDir::toNativeSeparators(file.filePath())));
    // Refused before the login, not only before the upload.
    if (const auto missing = Devices::missingFontFile(file.filePath()))
        return s.fail(*missing);

    if (const int opened = s.open())
        return opened;
    // From here the link is open, and an early return still logs out when the run is closed.
    ControllerSession &controller = s.controller();
    // A progress bar per file, when stderr is a terminal.
    std::optional<ProgressBar> bar;
    QString barFile;
    // The callback is installed only for a terminal, so piped stderr gets no progress lines.
    if (stderrIsTerminal()) {
        // The callback refers to locals of this function, which is why it is replaced by an empty
        // one right after the upload.
        controller.setUploadProgress([&bar, &barFile](const QString &name, qint64 sent, qint64 total) {
            // A new name starts a new bar, so the print file and then the font file each get their
            // own bar.
            if (!bar || name != barFile) {
                bar.reset();
                bar.emplace(name);
                barFile = name;
            }
            bar->show(sent, total);
        });
    }
    const Outcome<void> uploaded = controller.uploadPrintFile(file.filePath());
    controller.setUploadProgress({});
    // Ends the last bar before any error or result is written.
    bar.reset();
    // The announcement is answered by a go-ahead; what came instead is shown as it came.
    if (const int failed = s.check(uploaded, {.answer = true}))
        return failed;

    // The sizes are read from the local files, not reported by the controller.
    QStringList lines;
    QJsonArray sent;
    // The second entry is the font file found by fontFileFor, the same one missingFontFile checked
    // before the login.
    for (const QFileInfo &f : {file, QFileInfo(Devices::fontFileFor(file.filePath()))}) {
        lines << QStringLiteral("uploaded %1 (%2 bytes)").arg(f.fileName()).arg(f.size());
        sent.append(QJsonObject{{QStringLiteral("file"), f.fileName()}, {QStringLiteral("bytes"), f.size()}});
    }
    // The file is selected under the name the controller stores it by, which may differ from the
    // local file name.
    const QString name = Devices::storedName(file.filePath());
    // A failed select after a good upload still gives its own exit code, and nothing is printed.
    if (const int failed = s.check(controller.selectFile(name, false)))
        return failed;
    lines << QStringLiteral("selected ") + name;
    s.print(lines, {{QStringLiteral("uploaded"), sent}, {QStringLiteral("selectedFile"), name}});
    return Done;
}

// ---------------------------------------------------------------------------------
// Print objects and parameters

struct ObjectAddress {
    // Kind and number of a print object, filled by parseAddress from the first two arguments.
    qint32 kind = 0;
    qint32 number = 0;
};

// object get and object set are given at least two arguments by the table, so at(0) and at(1)
// exist. On false the usage error is already told, and callers return Usage.
bool parseAddress(CommandRun &s, ObjectAddress &address)
{
    const QStringList &args = s.invocation().arguments;
    const std::optional<qint32> kind = objectKindNamed(args.at(0));
    if (!kind) {
        s.usage(notAKind(args.at(0)));
        return false;
    }
    QString why;
    const std::optional<qint32> number = objectNumber(args.at(1), why);
    if (!number) {
        s.usage(why);
        return false;
    }
    address = {*kind, *number};
    return true;
}

using Devices::kindName;

// A setting the user asked for: the field and the value as typed, checked to fit.
template <typename Field>
struct Change {
    // The field the key named, as found in the list handed to parseChanges; the value is kept as
    // typed and assigned later by assignText.
    const Field *field;
    QString value;
};

// Reads KEY=VALUE settings against a record's fields. Every key must name a field that
// the codec writes, and every value must fit it, before anything is sent.
template <typename Record, typename Field, typename Writable>
bool parseChanges(CommandRun &s, const QStringList &settings, const std::vector<Field> &fields, Writable writable,
                  const QString &what, QList<Change<Field>> &changes)
{
    // A single setting that fails stops the whole parse, so nothing is sent unless every setting
    // passes.
    for (const QString &setting : settings) {
        const qsizetype equals = setting.indexOf(u'=');
        // indexOf gives -1 without '=' and 0 for an empty key, so "Count" and "=5" are both
        // refused, while "Text=" passes with an empty value.
        if (equals <= 0) {
            s.usage(QStringLiteral("\"%1\" is not KEY=VALUE").arg(setting));
            return false;
        }
        const QString value = setting.mid(equals + 1);
        QString why;
        // settableField checks that the key names a field `writable` accepts and that the value
        // fits, and fills `why` when it does not.
        const Field *field = settableField<Record>(fields, writable, what, setting.left(equals), value, why);
        if (!field) {
            s.usage(why);
            return false;
        }
        // A key given twice is kept twice; since rewrite assigns changes in order, the later value
        // is the one written.
        changes.append({field, value});
    }
    return true;
}

// After the write-back: the record as read again must hold every value that was set, since
// the codec goes on past a set message the controller refused.
template <typename Record, typename Field>
bool verify(CommandRun &s, const Record &wanted, const Record &read, const QList<Change<Field>> &changes)
{
    // Both sides go through textValue, so a value is compared in the record's own text form, not
    // as the user typed it.
    for (const Change<Field> &c : changes) {
        const QString expected = textValue(wanted, c.field->member);
        const QString found = textValue(read, c.field->member);
        if (expected != found) {
            // Only the first value the controller did not take is told, then the check stops.
            s.tell(QStringLiteral("the controller did not take %1=%2; it holds %3")
                       .arg(QLatin1String(c.field->name), expected, found));
            return false;
        }
    }
    return true;
}

// Reads the record, sets the changes in it, writes it back and reads it again: Done with the
// record as read again in `result`, or the failure told. `admit` may refuse the change once
// the record is read.
template <typename Record, typename Field>
int rewrite(CommandRun &s, const QList<Change<Field>> &changes, const std::function<Outcome<Record>()> &read,
            const std::function<Outcome<void>(const Record &)> &write, const std::function<int(const Record &)> &admit,
            Record &result)
{
    // The record is read before anything is written, so admit and the assignments start from the
    // controller's current values.
    const Outcome<Record> before = read();
    if (!before)
        return s.fail(before.error());
    // A nonzero result from admit stops the rewrite before any write; admit tells its own reason.
    if (const int refused = admit(*before))
        return refused;
    // Fields that were not named keep the values just read, so the write sends them back
    // unchanged.
    Record wanted = *before;
    QString why;
    // `why` is not read after these assignments; every value already passed settableField in
    // parseChanges.
    for (const Change<Field> &c : changes)
        assignText(wanted, c.field->member, c.value, why);
    // The trail records the values as they are read again.
    const Devices::ChangeRecorder::ReadBackHold readBack(s.controller().recorder());
    // A refused or failed write returns here, before the second read.
    if (const int failed = s.check(write(wanted)))
        return failed;
    // The second read is what verify compares and what the command prints, not the values that
    // were sent.
    const Outcome<Record> after = read();
    if (!after)
        return s.fail(after.error());
    if (!verify(s, wanted, *after, changes))
        return Refused;
    // `result` is set only when every change was found in the read-back.
    result = *after;
    return Done;
}

void printObject(CommandRun &s, const ObjectAddress &a, const Object &object)
{
    QStringList lines;
    QJsonObject json;
    // Only the fields readFor accepts for this object's kind are printed, so each kind shows its
    // own set of fields.
    describe(object, Devices::objectFields(), [&a](const Devices::ObjectField &f) { return f.readFor(a.kind); },
             lines, json);
    s.print(lines, json);
}

int runObjectGet(CommandRun &s)
{
    ObjectAddress a;
    // The address is checked before open, so a bad KIND or NR sends nothing.
    if (!parseAddress(s, a))
        return Usage;
    if (const int opened = s.open())
        return opened;
    const Outcome<Object> object = s.controller().readObject(a.kind, a.number);
    if (!object)
        return s.fail(object.error());
    printObject(s, a, *object);
    return Done;
}

int runObjectSet(CommandRun &s)
{
    ObjectAddress a;
    if (!parseAddress(s, a))
        return Usage;
    using Field = Devices::ObjectField;
    QList<Change<Field>> changes;
    // Names the object in usage messages, e.g. "a counter object" when kindName gives "counter".
    const QString what = QStringLiteral("a %1 object").arg(kindName(a.kind));
    // The settings are the arguments after KIND and NR, and only fields writtenFor accepts for
    // this kind are settable.
    if (!parseChanges<Object>(s, s.invocation().arguments.mid(2), Devices::objectFields(),
                              [&a](const Field &f) { return f.writtenFor(a.kind); }, what, changes))
        return Usage;
    // The extra activation check in admit is needed only when some change targets the Active
    // member.
    const bool setsActive = std::any_of(changes.cbegin(), changes.cend(),
                                        [](const Change<Field> &c) { return c.field->member == Member<Object>(&Object::Active); });

    if (const int opened = s.open())
        return opened;
    ControllerSession &controller = s.controller();
    Object written;
    const int result = rewrite<Object, Field>(
        s, changes, [&] { return controller.readObject(a.kind, a.number); },
        [&](const Object &object) { return controller.writeObject(a.kind, a.number, object); },
        [&](const Object &read) {
            // The check needs the object as read, so it runs inside rewrite rather than before
            // open; a refusal returns Usage and nothing is written.
            if (setsActive) {
                if (const QString why = Devices::activationUnwritable(a.kind, a.number, read); !why.isEmpty())
                    return s.usage(why);
            }
            return int(Done);
        },
        written);
    // `written` holds the object as read back, so what is printed is what the controller holds.
    if (result == Done)
        printObject(s, a, written);
    return result;
}

void printParms(CommandRun &s, const Parms &parms)
{
    QStringList lines;
    QJsonObject json;
    // Unlike objects, every parameter field is printed, with no per-kind filter.
    describe(parms, Devices::parmsFields(), lines, json);
    s.print(lines, json);
}

int runParamsGet(CommandRun &s)
{
    Parms parms;
    if (const int failed = openAndAsk(s, &ControllerSession::readParameters, parms))
        return failed;
    printParms(s, parms);
    return Done;
}

int runParamsSet(CommandRun &s)
{
    using Field = Devices::ParmsField;
    QList<Change<Field>> changes;
    // Every argument is a setting here, and only fields marked `written` can be named.
    if (!parseChanges<Parms>(s, s.invocation().arguments, Devices::parmsFields(),
                             [](const Field &f) { return f.written; }, QStringLiteral("the parameters"), changes))
        return Usage;
    // The mode goes out as "vel" for 0 and "pos" for any other number, which reads back as 1.
    for (const Change<Field> &c : changes) {
        // Only the exact texts "0" and "1" pass, so "FireMode=2" is refused before connecting;
        // were it let through, it would be sent, read back as 1 and then fail verify.
        if (c.field->member == Member<Parms>(&Parms::FireMode) && c.value != QLatin1String("0")
            && c.value != QLatin1String("1"))
            return s.usage(QStringLiteral("FireMode is 0 (velocity) or 1 (position)"));
    }

    if (const int opened = s.open())
        return opened;
    ControllerSession &controller = s.controller();
    Parms written;
    // Parameters have nothing to refuse after the read, so admit always gives Done.
    const int result = rewrite<Parms, Field>(
        s, changes, [&] { return controller.readParameters(); },
        [&](const Parms &parms) { return controller.writeParameters(parms); }, [](const Parms &) { return int(Done); },
        written);
    if (result == Done)
        printParms(s, written);
    return result;
}

// ---------------------------------------------------------------------------------
// Discovery

int runDiscover(CommandRun &s)
{
    // Discovery never calls open, so it needs no password and sends no login.
    Devices::Discovery search;
    search.endpoints = s.invocation().endpoints;
    // search uses only the endpoints from the invocation, the broadcast address and the discovery
    // port.
    const QList<Devices::Discovery::Found> found = search.search();
    QStringList lines;
    QJsonArray devices;
    for (const Devices::Discovery::Found &device : found) {
        // describe also fills text lines, but they are not used; the text line is built by hand
        // below.
        QStringList unused;
        QJsonObject json;
        describe(Devices::ZTCon_type{device.IP, device.Name}, Devices::controllerFields(), unused, json);
        devices.append(json);
        // One line per controller: its name, a tab, its address.
        lines << device.Name + u'\t' + device.IP;
    }
    // The JSON gives the count as FoundZTs next to the ZTDevice array, so an empty search prints
    // FoundZTs 0 and an empty array.
    s.print(lines, {{QStringLiteral("FoundZTs"), int(found.size())}, {QStringLiteral("ZTDevice"), devices}});
    return Done;
}

// The help of a command that sends one fixed message.
QString sends(const char *message)
{
    // Builds the long help of start, stop, update and purge from the message each one sends.
    return QStringLiteral("Sends \"%1\".").arg(QLatin1String(message));
}

} // namespace

// The table is built once, on the first call, and lives for the rest of the program. Each entry
// holds the name, the argument synopsis, the least and most argument counts (-1 where the synopsis
// ends in "..."), a flag, the short and long help, and the function that runs it.
const std::vector<Command> &commands()
{
    static const std::vector<Command> table{
        {"discover", "", 0, 0, false, "List the controllers that answer a search: name and address.",
         QStringLiteral("Broadcasts the search (\"%1\") to --broadcast ADDR on UDP port --discovery-port N, asks\n"
                        "every controller that answers for its name, and prints one line per controller:\n"
                        "its name, a tab, its IPv4 address.")
             .arg(QLatin1String(Protocol::Ping)),
         runDiscover},
        {"status", "", 0, 0, true, "Printing state, selected file, print count and clock.",
         "Prints printActive, selectedFile, printCount and the controller's time and date.\n\n"
         "With --all: every controller the search finds (--broadcast, --discovery-port, as for\n"
         "discover) and every --host (which may be given more than once), each asked at the\n"
         "same time with the one password, once even when found twice. Prints a table, a\n"
         "header and one row per controller by address: name, address, online, printing,\n"
         "file, count, time, date, error. With --json: one array of objects with \"name\",\n"
         "\"address\", \"online\", the fields of `status --json` for a controller that answered,\n"
         "and \"error\": the error in words, or null when there is none. Errors are told in\n"
         "their rows, not on stderr. Exit code 0 when every controller answered, 3 when any\n"
         "did not, or when there is no controller at all.",
         runStatus},
        {"version", "", 0, 0, true, "Release, firmware versions and device name.",
         "Prints release, uPVersion, FPGAVersion, enetVersion and DeviceName.", runVersion},
        {"files", "", 0, 0, true, "The print files stored on the controller.", "Prints one file name per line.",
         runFiles},
        {"objects", "", 0, 0, true, "The print objects of the selected file.",
         "Prints one object per line: kind number, object number, kind, name (tab-separated).", runObjects},
        {"object get", "KIND NR", 2, 2, true, "One print object's settings.",
         "KIND is a number from 0 to 5 or its name: text, counter, time, date, barcode, logo.\n"
         "Prints the object's fields as FIELD=VALUE, one per line.",
         runObjectGet},
        {"object set", "KIND NR FIELD=VALUE...", 3, -1, true, "Change settings of a print object.",
         "Reads the object, changes only the named fields and writes it back as the window's\n"
         "editors do, then reads it again and prints it. Field names are those of `object get`\n"
         "in any case, e.g. `ztctl object set counter 3 Count=500 Direction=false`. Only the\n"
         "fields the controller takes for the kind can be set; values are whole numbers,\n"
         "true/false, or texts without \"#\" and within Latin-1. Nothing is sent when one fails.",
         runObjectSet},
        {"params get", "", 0, 0, true, "The print parameters.", "Prints the print parameters as FIELD=VALUE.",
         runParamsGet},
        {"params set", "FIELD=VALUE...", 1, -1, true, "Change print parameters.",
         "Reads the parameters, changes only the named ones, writes them back as the window's\n"
         "dialog does, reads them again and prints them. Settable: StartDelay (1/100 mm),\n"
         "Edge, Endless (true/false), FireMode (0 velocity, 1 position), Position\n"
         "(1/100000 mm per pulse), Velocity (m/min).",
         runParamsSet},
        {"select", "NAME", 1, 1, true, "Stop printing and select a stored print file.",
         "Sends stop print, then selects print file NAME, as the window does.", runSelect},
        {"upload", "FILE", 1, 1, true, "Upload a print file and its font file, and select it.",
         "Uploads FILE, then the font file beside it (the same folder and name with .fnt),\n"
         "which it must have: without it nothing is sent. Then selects the print file under\n"
         "its name: the part before the first \".\", in upper case. Shows the progress on\n"
         "stderr when that is a terminal.",
         runUpload},
        {"start", "", 0, 0, true, "Start printing.", sends(Protocol::StartPrint), runStart},
        {"stop", "", 0, 0, true, "Stop printing.", sends(Protocol::StopPrint), runStop},
        {"update", "", 0, 0, true, "Update the print buffer.", sends(Protocol::UpdateBuffer), runUpdate},
        {"purge", "", 0, 0, true, "Purge.", sends(Protocol::Purge), runPurge},
        {"watch", "", 0, 0, true, "One line per status change until interrupted.",
         "Asks for the status every --interval MS and prints a line (with --json: one JSON\n"
         "object) whenever printing, the selected file or the print count change. SIGINT or\n"
         "SIGTERM ends it with a logout.\n\n"
         "With --all: every controller as for `status --all`, each polled on its own (every\n"
         "--interval MS from 25 to 10000); each line (or JSON object) also has name= and\n"
         "address= (\"name\", \"address\", \"online\", \"error\"). A controller that stops\n"
         "answering gets one line, while the others go on:\n"
         "  name=NAME address=ADDRESS online=false error=WHY\n"
         "and is connected again after 1, 2, 4 ... 30 s, as the window's line overview does.\n"
         "When it answers again, a line\n"
         "  name=NAME address=ADDRESS online=true\n"
         "comes before its status line (with --json: its status object, \"online\": true).\n"
         "SIGINT or SIGTERM ends it with a logout of every controller (exit code 0).",
         runWatch},
        {"job save", "FILE", 1, 1, true, "Save the controller's setup as a job file.",
         "Reads the selected print file, every object of its object list (the fields the\n"
         "controller takes for each kind) and the print parameters, and writes them to FILE as\n"
         "a job: JSON with sorted keys, one field per line. \"print\" is true when the\n"
         "controller was printing. --name NAME names the job (default: FILE's name); an\n"
         "existing FILE is overwritten only with --force.",
         runJobSave},
        {"job diff", "FILE", 1, 1, true, "Compare the controller with a job file.",
         "Reads what the job sets and prints one line per difference:\n"
         "  printFile: \"DEMO\" -> \"LABEL\"\n"
         "  text 2 Text: \"Lot 4711\" -> \"Lot 4712\"\n"
         "  object counter 3: missing\n"
         "A counter's Count, which advances while printing, is never a difference. With --json:\n"
         "{\"name\", \"address\", \"job\", \"matches\", \"differences\": [{\"what\", \"controller\",\n"
         "\"job\"}]}. Exit code 0 when the controller matches, 4 when it differs. With --all:\n"
         "every controller as for `status --all`, a row each (with --json an array).",
         runJobDiff},
        {"job apply", "FILE", 1, 1, true, "Change the controller over to a job, and verify.",
         "Reads first; then stops printing, uploads the print file from the job's\n"
         "printFileSource if the controller lacks it, selects it, writes only the fields that\n"
         "differ (and a counter's Count, when the job holds it), reads everything back and\n"
         "compares again. Printing starts only when the job's \"print\" is true and the\n"
         "read-back matches. Prints each step sent, then what still differs. Exit code 0 when\n"
         "the controller matches the job afterwards, 5 when it differs (it is left stopped),\n"
         "1 when the controller refused a request or the job cannot go to it (nothing written\n"
         "after the refusal). --dry-run prints what would be sent and sends only reads (exit\n"
         "code as for diff). With --all: every controller at once, a row each.",
         runJobApply},
        {"audit verify", "[FILE]", 0, 1, false, "Check the audit trail for changes, removals and insertions.",
         "Checks every line's hash, the chain of \"prev\" and the sequence of the trail (FILE, else\n"
         "--audit-log, else $XDG_STATE_HOME/dravolink/audit.jsonl) and names the first line that\n"
         "fails and why: changed, removed, reordered, inserted, not JSON, cut short. Prints the\n"
         "last seq and hash that hold: note them elsewhere, since a trail cut off at its end\n"
         "cannot be told by itself. Exit code 0 when it holds, 4 when it does not.",
         runAuditVerify},
        {"audit show", "[FILE]", 0, 1, false, "The changes recorded in the audit trail.",
         "One row per entry: time (local), user, controller, operation, target, before -> after,\n"
         "result. --since TIME and --controller NAME|ADDRESS pick entries; --json prints them as\n"
         "they are recorded, in one array.",
         runAuditShow},
        {"publish", "", 0, 0, false, "Publish every controller's state to an MQTT broker until interrupted.",
         "Watches every controller as `status --all` finds them (the search and every --host),\n"
         "each on its own, asking its status every --interval MS (default 1000), and publishes\n"
         "to the broker --broker HOST[:PORT], all retained:\n"
         "  PREFIX/NAME/status   the fields of `status --json` with \"address\" and \"time\" (UTC),\n"
         "                       when they change and every --heartbeat S (default 60)\n"
         "  PREFIX/NAME/online   \"true\", or \"false\" once the controller does not answer\n"
         "  PREFIX/NAME/version  the versions and device name, at each connection\n"
         "  PREFIX/_bridge/CLIENT-ID/online  \"true\"; the broker sets \"false\" when ztctl dies\n"
         "PREFIX is --topic-prefix (default zt), NAME the device name with /, + and # as _.\n"
         "The broker login is --mqtt-user NAME with the password from ZTCTL_MQTT_PASSWORD or\n"
         "--mqtt-password-file FILE; --mqtt-cafile FILE makes it TLS. A broker that goes away\n"
         "is connected again with a growing pause and gets the current state; a controller\n"
         "that comes back is logged in again. Only the login, status, versions and logout are\n"
         "sent to the controllers. SIGINT or SIGTERM publishes \"false\" for every controller\n"
         "and the bridge, logs out of every controller and ends with exit code 0; a broker that\n"
         "refuses the login ends it with exit code 3 (one that is unavailable is tried again).\n\n"
         "With --accept-commands (and only then) it takes orders from the broker: a request on\n"
         "PREFIX/NAME/request/OP, JSON, is carried out on that controller between its polls,\n"
         "one at a time in the order received (16 may wait, more are answered \"busy\"), and\n"
         "answered on PREFIX/NAME/response/OP, or on an MQTT 5 request's response topic with its\n"
         "correlation data. A request the broker kept (retained) is refused. OP is one of\n"
         "  job      {\"job\": \"NAME\"}: NAME.ztjob of --jobs DIR, applied as `job apply` does\n"
         "  set      {\"object\": {\"kind\": \"text\", \"number\": 2}, \"fields\": {\"Text\": \"Lot 4712\"}}:\n"
         "           written and read back; only fields that --allow-set KIND.FIELD,... names\n"
         "  command  {\"command\": \"start\"} or \"stop\"\n"
         "A request may carry \"transaction\" (a text or number, echoed), and \"user\" and\n"
         "\"reason\" for the audit trail, which records the change as made by mqtt:MQTT-USER/USER.\n"
         "The answer: {\"status\": \"ok\" or \"error\", \"transaction\", \"controller\": {\"name\",\n"
         "\"address\"}, \"verified\", \"differences\", \"error\", \"time\"}. After each order the\n"
         "trail's head, {\"seq\", \"hash\", \"file\"}, is kept on PREFIX/_bridge/CLIENT-ID/audit.",
         runPublish},
    };
    // A reference to the static table, so the pointers findCommand returns stay valid for the rest
    // of the run.
    return table;
}

// Picks the command from the leading command-line words. Example: ["object", "set", "counter",
// "3", "Count=500"] matches "object set", sets nameWords to 2, and the arguments begin at the
// third word.
const Command *findCommand(const QStringList &words, int &nameWords)
{
    // The first entry whose words lead wins, so a name that is the leading words of a later
    // entry's name would hide that entry.
    for (const Command &c : commands()) {
        const QStringList name = QString::fromLatin1(c.name).split(u' ');
        // The words are compared exactly and case-sensitively; a shorter word list cannot match a
        // longer name.
        if (words.size() >= name.size() && words.mid(0, name.size()) == name) {
            nameWords = int(name.size());
            return &c;
        }
    }
    // With no match nameWords is left as it was and the caller gets nullptr.
    return nullptr;
}

} // namespace Ztctl
