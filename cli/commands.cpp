#include "cli/commands.h"

#include "cli/record_text.h"
#include "cli/terminal.h"
#include "devices/decimal.h"
#include "devices/object_kinds.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <functional>

namespace Ztctl {

namespace {

namespace Protocol = Devices::Protocol;
using Devices::ZT;
using Object = ZT::object_type;
using Parms = ZT::parms_type;

// ---------------------------------------------------------------------------------
// Replies that are lists


// Opens the link and makes one of its requests; Done when the controller answered with 0.
template <typename Request>
int openAndAsk(Session &s, Request request, const char *message)
{
    if (const int opened = s.open())
        return opened;
    std::invoke(request, s.link());
    return s.checkedLast(QLatin1String(message));
}

// ---------------------------------------------------------------------------------
// Status and versions

void describeStatus(const ZT::status_type &status, QStringList &lines, QJsonObject &json)
{
    describe(status, Devices::statusFields(), lines, json);
    QStringList timeLines;
    QJsonObject sysTime;
    describe(status.sysTime, Devices::systimeFields(), timeLines, sysTime);
    json.insert(QStringLiteral("sysTime"), sysTime);
    // The clock as the window's status bar shows it.
    lines << QStringLiteral("time=") + status.sysTime.time << QStringLiteral("date=") + status.sysTime.date;
}

int runStatus(Session &s)
{
    if (const int failed = openAndAsk(s, &ZT::reqStatusInfo, Protocol::StatusRequest))
        return failed;
    QStringList lines;
    QJsonObject json;
    describeStatus(s.link().status, lines, json);
    s.print(lines, json);
    return Done;
}

int runVersion(Session &s)
{
    if (const int failed = openAndAsk(s, &ZT::reqVersionInfo, Protocol::DeviceNameRequest))
        return failed;
    const ZT &zt = s.link();
    QStringList lines;
    QJsonObject json;
    describe(zt.version, Devices::versionFields(), lines, json);
    json.insert(QStringLiteral("DeviceName"), zt.DeviceName);
    lines << QStringLiteral("DeviceName=") + zt.DeviceName;
    s.print(lines, json);
    return Done;
}

// Polls the status and prints it whenever printing, the selected file or the count change,
// until SIGINT or SIGTERM, or a reader of the output that has gone.
int runWatch(Session &s)
{
    if (const int opened = s.open())
        return opened;
    ZT &zt = s.link();
    std::optional<ZT::status_type> shown;
    for (;;) {
        zt.reqStatusInfo();
        if (const int failed = s.checkedLast(QLatin1String(Protocol::StatusRequest)))
            return failed;
        const ZT::status_type &now = zt.status;
        if (!shown || shown->printActive != now.printActive || shown->selectedFile != now.selectedFile
            || shown->printCount != now.printCount) {
            QStringList lines;
            QJsonObject json;
            describeStatus(now, lines, json);
            if (!s.print({lines.join(u' ')}, json))
                return Done;
            shown = now;
        }
        if (s.interrupted(s.invocation().interval))
            return Done;
    }
}

// ---------------------------------------------------------------------------------
// Print files and commands

// The data fields of a list the controller is asked for.
int askList(Session &s, void (ZT::*request)(), const char *message, QStringList &fields)
{
    const int result = openAndAsk(s, request, message);
    if (result == Done)
        fields = s.link().dataFields();
    return result;
}

int runFiles(Session &s)
{
    // Pairs of fields; the second of each is a file name.
    QStringList fields;
    if (const int failed = askList(s, &ZT::reqFileDir, Protocol::DirRequest, fields))
        return failed;
    QStringList names;
    for (qsizetype i = 1; i < fields.size(); i += 2)
        names << fields.at(i);
    s.print(names, {{QStringLiteral("files"), QJsonArray::fromStringList(names)}});
    return Done;
}

int runObjects(Session &s)
{
    // Groups of four fields: a tag, the kind, the object number, the name.
    QStringList fields;
    if (const int failed = askList(s, &ZT::reqObjectList, Protocol::ObjectListRequest, fields))
        return failed;
    QStringList lines;
    QJsonArray objects;
    for (qsizetype i = 0; i < fields.size(); i += 4) {
        const qint32 kind = Devices::parseInt32(fields.value(i + 1)).value_or(0);
        const qint32 number = Devices::parseInt32(fields.value(i + 2)).value_or(0);
        const QString name = fields.value(i + 3);
        const auto known = Devices::objectKindFrom(kind);
        lines << QStringLiteral("%1\t%2\t%3\t%4")
                     .arg(kind)
                     .arg(number)
                     .arg(known ? Devices::objectKindName(*known) : QStringLiteral("?"), name);
        objects.append(QJsonObject{{QStringLiteral("ObjectType"), kind},
                                   {QStringLiteral("ObjectNr"), number},
                                   {QStringLiteral("Name"), name}});
    }
    s.print(lines, {{QStringLiteral("objects"), objects}});
    return Done;
}

int sendCommand(Session &s, const char *message)
{
    if (const int opened = s.open())
        return opened;
    const QString request = QLatin1String(message);
    const int code = s.exchange(request);
    if (const int failed = s.checked(code, request))
        return failed;
    s.print({}, {{QStringLiteral("msg"), request}, {QStringLiteral("result"), code}});
    return Done;
}

int runStart(Session &s) { return sendCommand(s, Protocol::StartPrint); }
int runStop(Session &s) { return sendCommand(s, Protocol::StopPrint); }
int runUpdate(Session &s) { return sendCommand(s, Protocol::UpdateBuffer); }
int runPurge(Session &s) { return sendCommand(s, Protocol::Purge); }

int selectFile(Session &s, const QString &name)
{
    const QString request = QLatin1String(Protocol::SelectFilePrefix) + name + Protocol::MessageEnd;
    if (const int failed = s.checked(s.exchange(request), request))
        return failed;
    return Done;
}

// As in the window: selecting a print file stops printing first.
int runSelect(Session &s)
{
    const QString name = s.invocation().arguments.constFirst();
    if (name.isEmpty())
        return s.usage(QStringLiteral("the file name is empty"));
    if (const QString why = Protocol::unsendableText(name); !why.isEmpty())
        return s.usage(why);
    if (const int opened = s.open())
        return opened;
    // Whether printing stopped is of no concern; a link that failed is.
    s.exchange(QLatin1String(Protocol::StopPrint));
    if (s.link().exchangeFailed())
        return s.checked(Protocol::NoReply, QLatin1String(Protocol::StopPrint));
    if (const int failed = selectFile(s, name))
        return failed;
    s.print({}, {{QStringLiteral("selectedFile"), name}});
    return Done;
}

// One file through the link, with a progress bar when stderr is a terminal.
int uploadOne(Session &s, const QFileInfo &file)
{
    ZT &zt = s.link();
    std::optional<ProgressBar> bar;
    if (stderrIsTerminal()) {
        bar.emplace(file.fileName());
        zt.setUploadProgress([&bar](qint64 sent, qint64 total) { bar->show(sent, total); });
    }
    const int result = zt.SendFile(file.filePath());
    zt.setUploadProgress({});
    bar.reset();
    if (result == 0)
        return Done;
    if (zt.exchangeFailed())
        return s.checked(Protocol::NoReply, zt.msg);
    // The link refused the file before sending anything, and said why.
    if (s.told())
        return Usage;
    if (!zt.res.startsWith(QLatin1String("FIL:G")))
        s.tell(QStringLiteral("the controller did not take %1: it answered \"%2\"").arg(file.fileName(), zt.res));
    else
        s.tell(QStringLiteral("the controller refused %1 with code %2").arg(file.fileName()).arg(result));
    return Refused;
}

// The print file, its font file when one lies beside it, then the print file selected
// under the name the controller stored it by, as the window does.
int runUpload(Session &s)
{
    const QFileInfo file(s.invocation().arguments.constFirst());
    if (!file.isFile())
        return s.usage(QStringLiteral("%1 is no file").arg(QDir::toNativeSeparators(file.filePath())));
    const QFileInfo font(file.dir().filePath(file.completeBaseName() + QStringLiteral(".fnt")));
    QList<QFileInfo> files{file};
    if (font.isFile() && font != file)
        files << font;

    if (const int opened = s.open())
        return opened;
    QStringList lines;
    QJsonArray uploaded;
    for (const QFileInfo &f : files) {
        if (const int failed = uploadOne(s, f))
            return failed;
        lines << QStringLiteral("uploaded %1 (%2 bytes)").arg(f.fileName()).arg(f.size());
        uploaded.append(QJsonObject{{QStringLiteral("file"), f.fileName()}, {QStringLiteral("bytes"), f.size()}});
    }
    const QString name = file.fileName().section(u'.', 0, 0).toUpper();
    if (const int failed = selectFile(s, name))
        return failed;
    lines << QStringLiteral("selected ") + name;
    s.print(lines, {{QStringLiteral("uploaded"), uploaded}, {QStringLiteral("selectedFile"), name}});
    return Done;
}

// ---------------------------------------------------------------------------------
// Print objects and parameters

bool parseKind(const QString &text, qint32 &kind)
{
    for (const Devices::ObjectKind k : Devices::AllObjectKinds) {
        if (text.compare(Devices::objectKindName(k), Qt::CaseInsensitive) == 0) {
            kind = Devices::kindNumber(k);
            return true;
        }
    }
    const auto number = Devices::parseInt32(text);
    if (!number || !Devices::isObjectKind(*number))
        return false;
    kind = *number;
    return true;
}

struct ObjectAddress {
    qint32 kind = 0;
    qint32 number = 0;
};

bool parseAddress(Session &s, ObjectAddress &address)
{
    const QStringList &args = s.invocation().arguments;
    if (!parseKind(args.at(0), address.kind)) {
        s.usage(QStringLiteral("KIND is 0 to 5 or text, counter, time, date, barcode, logo; not \"%1\"").arg(args.at(0)));
        return false;
    }
    const auto number = Devices::parseInt32(args.at(1));
    if (!number) {
        s.usage(QStringLiteral("NR is an object number; not \"%1\"").arg(args.at(1)));
        return false;
    }
    address.number = *number;
    return true;
}

QString kindName(qint32 kind)
{
    return Devices::objectKindName(Devices::ObjectKind(kind));
}

template <typename Field, typename Pick>
QString namesOf(const std::vector<Field> &fields, Pick wanted)
{
    QStringList names;
    for (const Field &f : fields) {
        if (wanted(f))
            names << QLatin1String(f.name);
    }
    return names.join(QStringLiteral(", "));
}

// A setting the user asked for: the field and the value as typed, checked to fit.
template <typename Field>
struct Change {
    const Field *field;
    QString value;
};

// Reads KEY=VALUE settings against a record's fields. Every key must name a field that
// the codec writes, and every value must fit it, before anything is sent.
template <typename Record, typename Field, typename Writable>
bool parseChanges(Session &s, const QStringList &settings, const std::vector<Field> &fields, Writable writable,
                  const QString &what, QList<Change<Field>> &changes)
{
    const auto isWritable = [&writable](const Field &f) { return writable(f); };
    for (const QString &setting : settings) {
        const qsizetype equals = setting.indexOf(u'=');
        if (equals <= 0) {
            s.usage(QStringLiteral("\"%1\" is not KEY=VALUE").arg(setting));
            return false;
        }
        const QString key = setting.left(equals);
        const QString value = setting.mid(equals + 1);
        const Field *field = fieldNamed(fields, key);
        if (!field) {
            s.usage(QStringLiteral("%1 has no field %2; it can set %3").arg(what, key, namesOf(fields, isWritable)));
            return false;
        }
        if (!writable(*field)) {
            s.usage(QStringLiteral("%1 of %2 is not written to the controller; it can set %3")
                        .arg(QLatin1String(field->name), what, namesOf(fields, isWritable)));
            return false;
        }
        Record scratch;
        QString why;
        if (!assignText(scratch, field->member, value, why)) {
            s.usage(QStringLiteral("%1: %2").arg(QLatin1String(field->name), why));
            return false;
        }
        changes.append({field, value});
    }
    return true;
}

// After the write-back: the record as read again must hold every value that was set, since
// the codec goes on past a set message the controller refused.
template <typename Record, typename Field>
bool verify(Session &s, const Record &wanted, const Record &read, const QList<Change<Field>> &changes)
{
    for (const Change<Field> &c : changes) {
        const QString expected = textValue(wanted, c.field->member);
        const QString found = textValue(read, c.field->member);
        if (expected != found) {
            s.tell(QStringLiteral("the controller did not take %1=%2; it holds %3")
                       .arg(QLatin1String(c.field->name), expected, found));
            return false;
        }
    }
    return true;
}

// Reads one object into the link's record: Done, or the failure told.
int readObject(Session &s, const ObjectAddress &a)
{
    if (s.link().GetObjectData(a.kind, a.number))
        return Done;
    return s.checkedLast(Protocol::objectDataRequest(a.kind, a.number));
}

void printObject(Session &s, const ObjectAddress &a)
{
    QStringList lines;
    QJsonObject json;
    describe(s.link().ObjectData, Devices::objectFields(),
             [&a](const Devices::ObjectField &f) { return f.readFor(a.kind); }, lines, json);
    s.print(lines, json);
}

int runObjectGet(Session &s)
{
    ObjectAddress a;
    if (!parseAddress(s, a))
        return Usage;
    if (const int opened = s.open())
        return opened;
    if (const int failed = readObject(s, a))
        return failed;
    printObject(s, a);
    return Done;
}

int runObjectSet(Session &s)
{
    ObjectAddress a;
    if (!parseAddress(s, a))
        return Usage;
    using Field = Devices::ObjectField;
    QList<Change<Field>> changes;
    const QString what = QStringLiteral("a %1 object").arg(kindName(a.kind));
    if (!parseChanges<Object>(s, s.invocation().arguments.mid(2), Devices::objectFields(),
                              [&a](const Field &f) { return f.writtenFor(a.kind); }, what, changes))
        return Usage;

    if (const int opened = s.open())
        return opened;
    ZT &zt = s.link();
    if (const int failed = readObject(s, a))
        return failed;
    const bool setsActive = std::any_of(changes.cbegin(), changes.cend(),
                                        [](const Change<Field> &c) { return c.field->member == Member<Object>(&Object::Active); });
    // The content of a barcode is switched with its barcode; the codec sends no activation for it.
    if (zt.ObjectData.Barcode && setsActive)
        return s.usage(QStringLiteral("%1 object %2 is a barcode's content and active through its barcode")
                           .arg(kindName(a.kind)).arg(a.number));
    QString why;
    for (const Change<Field> &c : changes)
        assignText(zt.ObjectData, c.field->member, c.value, why);
    const Object wanted = zt.ObjectData;
    zt.SetObjectData(a.kind, a.number);
    if (zt.exchangeFailed())
        return s.checked(Protocol::NoReply, zt.msg);
    if (s.told())
        return Usage;
    if (const int failed = readObject(s, a))
        return failed;
    if (!verify(s, wanted, zt.ObjectData, changes))
        return Refused;
    printObject(s, a);
    return Done;
}

int readParms(Session &s)
{
    if (s.link().GetParmsData())
        return Done;
    return s.checkedLast(QLatin1String(Protocol::ParametersRequest));
}

void printParms(Session &s)
{
    QStringList lines;
    QJsonObject json;
    describe(s.link().ParmsData, Devices::parmsFields(), lines, json);
    s.print(lines, json);
}

int runParamsGet(Session &s)
{
    if (const int opened = s.open())
        return opened;
    if (const int failed = readParms(s))
        return failed;
    printParms(s);
    return Done;
}

int runParamsSet(Session &s)
{
    using Field = Devices::ParmsField;
    QList<Change<Field>> changes;
    if (!parseChanges<Parms>(s, s.invocation().arguments, Devices::parmsFields(),
                             [](const Field &f) { return f.written; }, QStringLiteral("the parameters"), changes))
        return Usage;
    // The mode goes out as "vel" for 0 and "pos" for any other number, which reads back as 1.
    for (const Change<Field> &c : changes) {
        if (c.field->member == Member<Parms>(&Parms::FireMode) && c.value != QLatin1String("0")
            && c.value != QLatin1String("1"))
            return s.usage(QStringLiteral("FireMode is 0 (velocity) or 1 (position)"));
    }

    if (const int opened = s.open())
        return opened;
    ZT &zt = s.link();
    if (const int failed = readParms(s))
        return failed;
    QString why;
    for (const Change<Field> &c : changes)
        assignText(zt.ParmsData, c.field->member, c.value, why);
    const Parms wanted = zt.ParmsData;
    zt.SetParmsData();
    if (zt.exchangeFailed())
        return s.checked(Protocol::NoReply, zt.msg);
    if (const int failed = readParms(s))
        return failed;
    if (!verify(s, wanted, zt.ParmsData, changes))
        return Refused;
    printParms(s);
    return Done;
}

// ---------------------------------------------------------------------------------
// Discovery

int runDiscover(Session &s)
{
    ZT &zt = s.link();
    zt.SearchZTs();
    QStringList lines;
    QJsonArray found;
    for (int i = 0; i < std::min(zt.FoundZTs, Protocol::MaxControllers); ++i) {
        const ZT::ZTCon_type &device = zt.ZTCon.ZTDevice.at(size_t(i));
        QStringList unused;
        QJsonObject json;
        describe(device, Devices::controllerFields(), unused, json);
        found.append(json);
        lines << device.Name + u'\t' + device.IP;
    }
    s.print(lines, {{QStringLiteral("FoundZTs"), zt.FoundZTs}, {QStringLiteral("ZTDevice"), found}});
    return Done;
}

} // namespace

const std::vector<Command> &commands()
{
    static const std::vector<Command> table{
        {"discover", "", 0, 0, false, "List the controllers that answer a search: name and address.",
         "Broadcasts the search (\"PNG:ZT#\") to --broadcast ADDR on UDP port --discovery-port N, asks\n"
         "every controller that answers for its name, and prints one line per controller:\n"
         "its name, a tab, its IPv4 address.",
         runDiscover},
        {"status", "", 0, 0, true, "Printing state, selected file, print count and clock.",
         "Prints printActive, selectedFile, printCount and the controller's time and date.", runStatus},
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
        {"upload", "FILE", 1, 1, true, "Upload a print file (and its font file) and select it.",
         "Uploads FILE, then the font file beside it (the same name with .fnt) when there is\n"
         "one, and selects the print file under its name: the part before the first \".\",\n"
         "in upper case. Shows the progress on stderr when that is a terminal.",
         runUpload},
        {"start", "", 0, 0, true, "Start printing.", "Sends \"CMD:R#\".", runStart},
        {"stop", "", 0, 0, true, "Stop printing.", "Sends \"CMD:S#\".", runStop},
        {"update", "", 0, 0, true, "Update the print buffer.", "Sends \"CMD:U#\".", runUpdate},
        {"purge", "", 0, 0, true, "Purge.", "Sends \"CMD:P#\".", runPurge},
        {"watch", "", 0, 0, true, "One line per status change until interrupted.",
         "Asks for the status every --interval MS and prints a line (with --json: one JSON\n"
         "object) whenever printing, the selected file or the print count change. SIGINT or\n"
         "SIGTERM ends it with a logout.",
         runWatch},
    };
    return table;
}

const Command *findCommand(const QStringList &words, int &nameWords)
{
    for (const Command &c : commands()) {
        const QStringList name = QString::fromLatin1(c.name).split(u' ');
        if (words.size() >= name.size() && words.mid(0, name.size()) == name) {
            nameWords = int(name.size());
            return &c;
        }
    }
    return nullptr;
}

} // namespace Ztctl
