/*
 * Keeps the state of one simulated print controller and turns it into wire replies: print files
 * with their objects, the selected file, print state and count, parameters and uploaded files.
 * Reply methods join data messages that each end in '#', then close with a RES:code# message from
 * resultMessage. Setters parse a ';'-separated argument string and return a result code instead.
 * Objects are always looked up in the selected file, so selectFile decides what object, setObject
 * and objectDataReply see. Uploads are kept under NAME.TYPE, and a .ZT upload with a new name adds
 * a print file.
 */
#include "sim/controller.h"

#include <QRegularExpression>
#include <QtEndian>

namespace ZtSim {

namespace {

// Texts the controller sends back may hold ";" and ":" but never "#", which would end
// the message early; names in lists may hold no separator at all.
QString messageSafe(QString text)
{
    // remove works on the by-value copy, so the caller's string is left as it is.
    return text.remove(QLatin1Char('#'));
}

// Builds one data message: key, ';', the value in Latin-1, then '#'. For example, keyValue("text",
// "Apples") gives text;Apples#.
QByteArray keyValue(const char *key, const QString &value)
{
    return QByteArray(key) + ';' + value.toLatin1() + '#';
}

// Numeric form: keyValue("layer", 1) gives layer;1#. Taking qint64 covers the int fields and the
// qint64 parameters alike.
QByteArray keyValue(const char *key, qint64 value)
{
    return QByteArray(key) + ';' + QByteArray::number(value) + '#';
}

// "+" or "1" gives 1 and "-" or "0" gives 0. Anything else returns false and leaves *value
// untouched.
bool parseSign(const QString &text, int *value)
{
    if (text == QLatin1String("+") || text == QLatin1String("1")) {
        *value = 1;
        return true;
    }
    if (text == QLatin1String("-") || text == QLatin1String("0")) {
        *value = 0;
        return true;
    }
    return false;
}

// The kind, number and name every object has; the makers below add what their kind holds.
PrintObject newObject(int kind, int number, const QString &name)
{
    // Every field not set here or by the makers below keeps its PrintObject default, so active is
    // 1 unless a maker sets it.
    PrintObject o;
    o.kind = kind;
    o.number = number;
    o.name = name;
    return o;
}

// Passing 2 for active marks a text that serves as a barcode's contents, as the PALLET file does.
PrintObject textObject(int number, const QString &name, const QString &text, int active = 1)
{
    PrintObject o = newObject(Text, number, name);
    o.text = text;
    o.active = active;
    return o;
}

// digits goes into decimals, which counterText reads as the display width.
PrintObject counterObject(int number, const QString &name, int value, int digits, int leadin, int active)
{
    PrintObject o = newObject(Counter, number, name);
    o.counter = value;
    o.decimals = digits;
    o.leadin = leadin;
    o.active = active;
    return o;
}

// The minute offset shares the offset field with a date's day offset.
PrintObject timeObject(int number, const QString &name, const QString &format, int minutes)
{
    PrintObject o = newObject(Time, number, name);
    o.format = format;
    o.offset = minutes;
    return o;
}

PrintObject dateObject(int number, const QString &name, const QString &format, int days, int hours)
{
    PrintObject o = newObject(Date, number, name);
    o.format = format;
    o.offset = days;
    o.hourOffset = hours;
    return o;
}

// contentsKind and contentsNr name an object in the same file. objectDataReply resolves it only
// when the barcode is asked for.
PrintObject barcodeObject(int number, const QString &name, int contentsKind, int contentsNr, int symbology)
{
    PrintObject o = newObject(Barcode, number, name);
    o.objType = contentsKind;
    o.objNr = contentsNr;
    o.symbology = symbology;
    return o;
}

PrintObject logoObject(int number, const QString &name)
{
    PrintObject o = newObject(Logo, number, name);
    // A logo sits on layer 0, while every other object keeps the default layer 1.
    o.layer = 0;
    return o;
}

// Pads the value to decimals characters, bounded to 0..10: with spaces when leadin is set,
// otherwise with zeros. Counter 120 with 6 digits and leadin 0 gives "000120"; counter 7 with 3
// digits and leadin 1 gives "  7". A value wider than the width is not cut.
QString counterText(const PrintObject &o)
{
    const QString digits = QString::number(o.counter);
    const int width = qBound(0, o.decimals, 10);
    return o.leadin ? digits.rightJustified(width, QLatin1Char(' ')) : digits.rightJustified(width, QLatin1Char('0'));
}

} // namespace

// "RES:", the decimal code, then '#'. This closes every reply.
QByteArray resultMessage(int code)
{
    return "RES:" + QByteArray::number(code) + '#';
}

// The pattern allows only an optional '-' and 1 to 10 digits, so "+5", " 5" and "" fail. Any
// 10-digit value fits in qint64, so the range check can still reject "4000000000". *value is
// written only on success.
bool parseInt(const QString &text, int *value)
{
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    *value = int(v);
    return true;
}

Controller::Controller(const QString &name, const QHostAddress &address)
    : deviceName(messageSafe(name)), ipAddress(address)
{
    // One file holds an object of every kind, among them a barcode whose contents is a
    // counter, texts with separators in them, and a date with an hour offset.
    PrintFile demo{QStringLiteral("DEMO"), {}};
    // Numbers count per kind, so text 1 and counter 1 live side by side; lookups match kind and
    // number together. Counter 1 is active 2 because barcode 1 shows it.
    demo.objects = {
        textObject(1, QStringLiteral("Product"), QStringLiteral("Apples")),
        textObject(2, QStringLiteral("Lot"), QStringLiteral("Lot: 7; Line: 2")),
        counterObject(1, QStringLiteral("Serial"), 120, 6, 0, 2),
        counterObject(2, QStringLiteral("Batch"), 7, 3, 1, 1),
        timeObject(1, QStringLiteral("Clock"), QStringLiteral("HH:MM"), -30),
        dateObject(1, QStringLiteral("Best before"), QStringLiteral("DD.MM.YY"), 30, 6),
        barcodeObject(1, QStringLiteral("Serial code"), Counter, 1, 1),
        logoObject(1, QStringLiteral("Logo")),
    };
    PrintFile label{QStringLiteral("LABEL"), {
        textObject(1, QStringLiteral("Address"), QStringLiteral("Dock 4")),
        dateObject(1, QStringLiteral("Packed"), QStringLiteral("YYYY-MM-DD"), 0, 0),
    }};
    // Text 1 is active 2 because barcode 1 here takes its contents from text 1.
    PrintFile pallet{QStringLiteral("PALLET"), {
        textObject(1, QStringLiteral("Pallet id"), QStringLiteral("PAL-0001"), 2),
        counterObject(1, QStringLiteral("Count"), 1, 4, 0, 1),
        barcodeObject(1, QStringLiteral("Pallet code"), Text, 1, 2),
    }};
    printFiles = {demo, label, pallet};
    // DEMO is the selected file when the controller starts.
    selected = demo.name;
}

void Controller::growDemo(int objects)
{
    for (PrintFile &f : printFiles) {
        if (f.name != QLatin1String("DEMO"))
            continue;
        for (int number = 3; f.objects.size() < objects; ++number)
            f.objects.append(textObject(number, QStringLiteral("Text %1").arg(number), QStringLiteral("Line %1").arg(number)));
    }
}

// Names in the order the files were added, with uploads appended last.
QStringList Controller::files() const
{
    QStringList names;
    for (const PrintFile &f : printFiles)
        names << f.name;
    return names;
}

// Exact comparison is enough, because selectFile stores the list's own spelling. Returns nullptr
// when no file has the selected name.
const PrintFile *Controller::selectedPrintFile() const
{
    for (const PrintFile &f : printFiles) {
        if (f.name == selected)
            return &f;
    }
    return nullptr;
}

PrintFile *Controller::selectedPrintFile()
{
    // Reuses the const search so there is one lookup. The cast gives back write access to a file
    // this non-const controller owns.
    return const_cast<PrintFile *>(std::as_const(*this).selectedPrintFile());
}

// Returns the first object in the selected file that matches both kind and number, or nullptr when
// there is none or no file is selected.
const PrintObject *Controller::object(int kind, int number) const
{
    if (const PrintFile *file = selectedPrintFile()) {
        for (const PrintObject &o : file->objects) {
            if (o.kind == kind && o.number == number)
                return &o;
        }
    }
    return nullptr;
}

PrintObject *Controller::findObject(int kind, int number)
{
    return const_cast<PrintObject *>(std::as_const(*this).object(kind, number));
}

// Replaces a matching object as a whole, otherwise appends it to the selected file. It returns
// false only when no file is selected.
bool Controller::putObject(const PrintObject &object)
{
    if (PrintObject *o = findObject(object.kind, object.number)) {
        *o = object;
        return true;
    }
    PrintFile *file = selectedPrintFile();
    if (!file)
        return false;
    file->objects.append(object);
    return true;
}

QByteArray Controller::statusReply(const QDateTime &now) const
{
    // Fields 3, 6, 9 and 12..17 are what the program reads by position.
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray reply;
    // Each STA message has a fixed prefix. Clock fields carry no zero padding, so 9:05:07 is sent
    // as 9;5;7.
    reply += "STA:print;" + QByteArray(isPrinting ? "1" : "0") + '#';
    reply += "STA:file;" + selected.toLatin1() + '#';
    reply += "STA:count;" + QByteArray::number(count) + '#';
    reply += "STA:clock;" + QByteArray::number(t.hour()) + ';' + QByteArray::number(t.minute()) + ';'
        + QByteArray::number(t.second()) + ';' + QByteArray::number(d.day()) + ';'
        + QByteArray::number(d.month()) + ';' + QByteArray::number(d.year()) + '#';
    return reply + resultMessage(Ok);
}

QByteArray Controller::versionReply() const
{
    // A fixed version string with ';'-separated fields, followed by the Ok result.
    return "VER:1.0 sim;3.04;1.12;1.07#" + resultMessage(Ok);
}

QByteArray Controller::deviceNameReply() const
{
    return keyValue("device name", deviceName) + resultMessage(Ok);
}

QByteArray Controller::dirReply() const
{
    QByteArray reply;
    // One DIR message per print file, in list order. Uploads appear only when store turned a .ZT
    // upload into a print file.
    for (const PrintFile &f : printFiles)
        reply += "DIR:" + f.name.toLatin1() + '#';
    return reply + resultMessage(Ok);
}

QByteArray Controller::objectListReply() const
{
    QByteArray reply;
    if (const PrintFile *file = selectedPrintFile()) {
        // OBJ:kind;number;name for each object. Names are sent as they are, spaces included (e.g.
        // "Best before").
        for (const PrintObject &o : file->objects)
            reply += "OBJ:" + QByteArray::number(o.kind) + ';' + QByteArray::number(o.number) + ';' + o.name.toLatin1() + '#';
    }
    return reply + resultMessage(Ok);
}

QByteArray Controller::objectDataReply(const QString &args) const
{
    // Needs exactly "kind;number", both strict integers, or the reply is BadArgument alone. A
    // missing object gives NotFound alone, with no data messages.
    const QStringList parts = args.split(QLatin1Char(';'));
    int kind = 0;
    int number = 0;
    if (parts.size() != 2 || !parseInt(parts[0], &kind) || !parseInt(parts[1], &number))
        return resultMessage(BadArgument);
    const PrintObject *o = object(kind, number);
    if (!o)
        return resultMessage(NotFound);

    // These six messages open every object's data; the fields that follow depend on its kind, and
    // a logo adds none.
    QByteArray reply = keyValue("active", o->active) + keyValue("name", o->name) + keyValue("font", o->font)
        + keyValue("prompt", o->prompt) + keyValue("lock", o->lock) + keyValue("layer", o->layer);
    switch (o->kind) {
    case Text:
        reply += keyValue("text", o->text);
        break;
    case Counter:
        reply += keyValue("decimals", o->decimals) + keyValue("counter", o->counter)
            + keyValue("direction", o->direction) + keyValue("leadin", o->leadin)
            + keyValue("maxcount", o->maxcount) + keyValue("mincount", o->mincount)
            + keyValue("countstep", o->countstep) + keyValue("repeats", o->repeats);
        break;
    case Time:
        reply += keyValue("format", o->format) + keyValue("minoffset", o->offset);
        break;
    case Date:
        reply += keyValue("format", o->format) + keyValue("dayoffset", o->offset) + keyValue("houroffset", o->hourOffset);
        break;
    case Barcode: {
        QString contents;
        // The contents object is looked up in the selected file now. A text gives its text, a
        // counter its padded value, any other kind its format. A missing object gives an empty
        // content. DEMO's barcode 1 thus sends content;000120#.
        if (const PrintObject *c = object(o->objType, o->objNr)) {
            switch (c->kind) {
            case Text: contents = c->text; break;
            case Counter: contents = counterText(*c); break;
            default: contents = c->format; break;
            }
        }
        reply += keyValue("content", contents) + keyValue("objtype", o->objType) + keyValue("objnr", o->objNr)
            + keyValue("symbology", o->symbology) + keyValue("modul", o->modul);
        break;
    }
    default:
        break;
    }
    return reply + resultMessage(Ok);
}

QByteArray Controller::parametersReply() const
{
    const Parameters &p = params;
    // All fifteen parameters, always in this order, each as its own key;value# message.
    return keyValue("startdelay", p.startDelay) + keyValue("startedge", p.startEdge)
        + keyValue("direction", p.direction) + keyValue("upsidedown", p.upsideDown)
        + keyValue("otherside", p.otherSide) + keyValue("spitdelay", p.spitDelay)
        + keyValue("spitlength", p.spitLength) + keyValue("tickle", p.tickle)
        + keyValue("repeatnr", p.repeatNr) + keyValue("repeatdis", p.repeatDis)
        + keyValue("endless", p.endless) + keyValue("firemode", p.fireMode)
        + keyValue("position", p.position) + keyValue("qudrature", p.quadrature)
        + keyValue("velocity", p.velocity) + resultMessage(Ok);
}

QByteArray Controller::pingAnswer(quint16 tcpPort) const
{
    // "ZT", a locally administered MAC, the TCP port, the IPv4 address at 10..13, padding.
    QByteArray answer(20, '\0');
    const quint32 ip = ipAddress.toIPv4Address();
    answer[0] = 'Z';
    answer[1] = 'T';
    const uchar mac[6] = {0x02, 0x5a, 0x54, uchar(ip >> 16), uchar(ip >> 8), uchar(ip)};
    for (int i = 0; i < 6; ++i)
        answer[2 + i] = char(mac[i]);
    // Both numbers are written big-endian into the zero-filled buffer, and bytes 14..19 stay zero.
    qToBigEndian(tcpPort, answer.data() + 8);
    qToBigEndian(ip, answer.data() + 10);
    return answer;
}

int Controller::setObject(const QString &args)
{
    // kind;number;setting where the setting's value may itself hold ";" and ":".
    const int first = args.indexOf(QLatin1Char(';'));
    // The second ';' is searched for only after a first one. The setting is everything after it,
    // so "0;2;TEX;Lot: 7; Line: 2" gives kind 0, number 2 and the setting "TEX;Lot: 7; Line: 2".
    const int second = first < 0 ? -1 : args.indexOf(QLatin1Char(';'), first + 1);
    if (second < 0)
        return BadArgument;
    int kind = 0;
    int number = 0;
    if (!parseInt(args.left(first), &kind) || !parseInt(args.mid(first + 1, second - first - 1), &number))
        return BadArgument;
    const QString setting = args.mid(second + 1);
    PrintObject *o = findObject(kind, number);
    if (!o)
        return NotFound;

    // Only 0 becomes 1. An object at 2, the contents of a barcode, keeps that state.
    if (setting == QLatin1String("activate")) {
        if (o->active == 0)
            o->active = 1;
        return Ok;
    }
    if (setting == QLatin1String("deactivate")) {
        // A barcode's contents follows its barcode and is not switched on its own.
        if (o->active != 2)
            o->active = 0;
        return Ok;
    }
    // Only the first ';' splits key from value, so "TEX;Lot: 7; Line: 2" keeps "Lot: 7; Line: 2"
    // whole as the value.
    const int cut = setting.indexOf(QLatin1Char(';'));
    if (cut < 0)
        return BadArgument;
    const QString key = setting.left(cut);
    const QString value = setting.mid(cut + 1);

    // The field is written only when the value is a strict integer; otherwise it keeps its old
    // value and BadArgument is returned.
    const auto setInt = [&value](int *field) {
        int v = 0;
        if (!parseInt(value, &v))
            return int(BadArgument);
        *field = v;
        return int(Ok);
    };

    // A key counts only for its object's kind. A key meant for another kind, or any key on a logo,
    // falls through to BadArgument. No key reaches a date's hourOffset.
    switch (o->kind) {
    case Text:
        if (key == QLatin1String("TEX")) {
            o->text = value;
            return Ok;
        }
        break;
    case Counter:
        if (key == QLatin1String("DIG")) return setInt(&o->decimals);
        if (key == QLatin1String("CUR")) return setInt(&o->counter);
        if (key == QLatin1String("MAX")) return setInt(&o->maxcount);
        if (key == QLatin1String("MIN")) return setInt(&o->mincount);
        if (key == QLatin1String("REP")) return setInt(&o->repeats);
        // "+" counts up as 1 and "-" as 0. Unlike the parameter "dir", "1" and "0" are refused
        // here.
        if (key == QLatin1String("DIR")) {
            if (value != QLatin1String("+") && value != QLatin1String("-"))
                return BadArgument;
            o->direction = value == QLatin1String("+") ? 1 : 0;
            return Ok;
        }
        if (key == QLatin1String("LDN")) {
            if (value != QLatin1String("1") && value != QLatin1String("0"))
                return BadArgument;
            o->leadin = value == QLatin1String("1") ? 1 : 0;
            return Ok;
        }
        break;
    case Time:
        if (key == QLatin1String("FOR")) {
            o->format = value;
            return Ok;
        }
        if (key == QLatin1String("TIM")) return setInt(&o->offset);
        break;
    case Date:
        if (key == QLatin1String("FOR")) {
            o->format = value;
            return Ok;
        }
        if (key == QLatin1String("DAT")) return setInt(&o->offset);
        break;
    case Barcode:
        if (key == QLatin1String("TYP")) return setInt(&o->symbology);
        break;
    default:
        break;
    }
    return BadArgument;
}

// Expects "key;value". An unknown key gives UnknownRequest, while a known key with a bad value
// gives BadArgument.
int Controller::setParameter(const QString &args)
{
    const int cut = args.indexOf(QLatin1Char(';'));
    if (cut < 0)
        return BadArgument;
    const QString key = args.left(cut);
    const QString value = args.mid(cut + 1);
    int v = 0;
    // The conditional expression picks which field receives v: start goes to startDelay, encoder
    // to position, velocity to velocity.
    if (key == QLatin1String("start") || key == QLatin1String("encoder") || key == QLatin1String("velocity")) {
        if (!parseInt(value, &v))
            return BadArgument;
        (key == QLatin1String("start") ? params.startDelay
         : key == QLatin1String("encoder") ? params.position : params.velocity) = v;
        return Ok;
    }
    // "+" stores 1 and "-" stores 0, either in startEdge or in endless.
    if (key == QLatin1String("edge") || key == QLatin1String("endless")) {
        if (value != QLatin1String("+") && value != QLatin1String("-"))
            return BadArgument;
        (key == QLatin1String("edge") ? params.startEdge : params.endless) = value == QLatin1String("+") ? 1 : 0;
        return Ok;
    }
    if (key == QLatin1String("mode")) {
        if (value == QLatin1String("vel"))
            params.fireMode = 0;
        else if (value == QLatin1String("pos"))
            params.fireMode = 1;
        else
            return BadArgument;
        return Ok;
    }
    // parseSign also takes "1" and "0" here, besides "+" and "-".
    if (key == QLatin1String("dir")) {
        if (!parseSign(value, &v))
            return BadArgument;
        params.direction = v;
        return Ok;
    }
    return UnknownRequest;
}

// Names match case-insensitively, but the list's own spelling is stored, so "demo" selects "DEMO".
// An unknown name leaves the selection unchanged.
int Controller::selectFile(const QString &name)
{
    for (const PrintFile &f : printFiles) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            selected = f.name;
            return Ok;
        }
    }
    return NotFound;
}

int Controller::checkAnnouncement(const QString &args, QString *storedName, qint64 *length) const
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9_-]{1,32});([A-Za-z0-9]{1,8});([0-9]{1,10})$"));
    const QRegularExpressionMatch m = pattern.match(args);
    if (!m.hasMatch())
        return BadArgument;
    const qint64 len = m.captured(3).toLongLong();
    if (len > MaxUploadBytes)
        return BadArgument;
    *storedName = m.captured(1).toUpper() + QLatin1Char('.') + m.captured(2).toUpper();
    *length = len;
    return Ok;
}

qint64 Controller::storedBytes() const
{
    qint64 total = 0;
    for (const QByteArray &data : uploads)
        total += data.size();
    return total;
}

void Controller::store(const QString &storedName, const QByteArray &data)
{
    // A second upload under the same name replaces the earlier data.
    uploads.insert(storedName, data);
    const int dot = storedName.indexOf(QLatin1Char('.'));
    // Only the ZT type becomes a print file. "PAL2.ZT" adds file PAL2 with text 1, named "Text",
    // holding "PAL2".
    if (storedName.mid(dot + 1) != QLatin1String("ZT"))
        return;
    const QString name = storedName.left(dot);
    for (const PrintFile &f : printFiles) {
        if (f.name == name)
            return;   // a file uploaded again keeps its objects
    }
    printFiles.append(PrintFile{name, {textObject(1, QStringLiteral("Text"), name)}});
}

} // namespace ZtSim
