/*
 * Turns job files into Job values and back. parseJob checks the JSON syntax and hands the top
 * object to Reader. Reader checks keys, format, texts, objects and parameters, and keeps the first
 * fault in its member `out`. It returns a Job whose objects are sorted by kind and number and
 * whose fields are in the record's order. jobText writes a Job through pretty in the same layout,
 * and writeJob stores that text so a failed write leaves no partial file. jobField and
 * changesByItself decide which fields a job may hold and which are never a difference.
 */
#include "jobs/job_file.h"

#include "devices/object_kinds.h"
#include "devices/protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Jobs {

using Devices::ObjectField;
using Devices::ParmsField;

QString Job::sourcePath() const
{
    // An empty source means no upload, so no path is built from the folder alone.
    if (printFileSource.isEmpty())
        return {};
    // A relative source resolves against the job file's folder, not the working directory: folder
    // "/jobs" with source "a.prn" gives "/jobs/a.prn". A job not read from a file uses ".", and
    // QDir::filePath returns an absolute source unchanged.
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder).filePath(printFileSource);
}

bool jobField(const ObjectField &field, qint32 kind)
{
    return field.writtenFor(kind);
}

bool jobField(const ParmsField &field)
{
    return field.written;
}

bool changesByItself(const ObjectField &field, qint32 kind)
{
    // Only a Counter object's Count member qualifies; the same member on any other kind is
    // compared like any field.
    return kind == Devices::kindNumber(Devices::ObjectKind::Counter)
        && field.member == Devices::Member<Devices::object_type>(&Devices::object_type::Count);
}

namespace {

const QString FormatKey = QStringLiteral("format");
const QString NameKey = QStringLiteral("name");
const QString DescriptionKey = QStringLiteral("description");
const QString PrintFileKey = QStringLiteral("printFile");
const QString SourceKey = QStringLiteral("printFileSource");
const QString ObjectsKey = QStringLiteral("objects");
const QString ParametersKey = QStringLiteral("parameters");
const QString PrintKey = QStringLiteral("print");
const QString KindKey = QStringLiteral("kind");
const QString NumberKey = QStringLiteral("number");
const QString FieldsKey = QStringLiteral("fields");

// Why a JSON value cannot be a job's field; empty when it can.
QString assign(bool &field, const QJsonValue &value)
{
    // The field is written only on success, so a rejected value leaves the record as it was.
    if (!value.isBool())
        return QStringLiteral("true or false is wanted");
    field = value.toBool();
    return {};
}

QString assign(qint32 &field, const QJsonValue &value)
{
    const double d = value.toDouble();
    if (!value.isDouble() || std::floor(d) != d || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        return QStringLiteral("a whole number from %1 to %2 is wanted")
            .arg(std::numeric_limits<qint32>::min())
            .arg(std::numeric_limits<qint32>::max());
    field = qint32(d);
    return {};
}

QString assign(QString &field, const QJsonValue &value)
{
    if (!value.isString())
        return QStringLiteral("a text is wanted");
    // The text must also pass the protocol's check for what can be sent, and that check's reason
    // is returned as the fault.
    if (const QString why = Devices::Protocol::unsendableText(value.toString()); !why.isEmpty())
        return why;
    field = value.toString();
    return {};
}

template <typename Record>
QString assignJson(Record &record, const Devices::Member<Record> &member, const QJsonValue &value)
{
    // The Member variant holds a pointer to member of one type, and overload resolution on
    // `record.*field` picks the assign for bool, qint32 or QString.
    return std::visit([&](auto field) { return assign(record.*field, value); }, member);
}

std::optional<qint32> kindNamed(const QString &text)
{
    // Only an exact match with a kind's name counts; a missing or non-text kind never matches a
    // real kind name.
    for (const Devices::ObjectKind k : Devices::AllObjectKinds) {
        if (text == Devices::objectKindName(k))
            return Devices::kindNumber(k);
    }
    return std::nullopt;
}

QString kindNames()
{
    QStringList names;
    for (const Devices::ObjectKind k : Devices::AllObjectKinds)
        names << Devices::objectKindName(k);
    return names.join(QStringLiteral(", "));
}

template <typename Field, typename Pick>
QString namesOrNone(const std::vector<Field> &fields, Pick wanted)
{
    // A kind that takes no fields reads "none" in the fault rather than an empty list.
    const QStringList names = Devices::fieldNames(fields, wanted);
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

// Reads a job's JSON; each fault comes back as the place and the reason.
class Reader
{
public:
    struct Fault {
        QString place;
        QString why;
    };

    std::variant<Job, Fault> read(const QJsonObject &top, const QString &folder)
    {
        Job job;
        job.folder = folder;
        // Every top-level key is checked before any value, so a misspelt key is the fault even
        // when other values are also bad.
        static const QStringList known{FormatKey,  NameKey,       DescriptionKey, PrintFileKey,
                                       SourceKey,  ObjectsKey,    ParametersKey,  PrintKey};
        for (auto it = top.begin(); it != top.end(); ++it) {
            if (!known.contains(it.key()))
                return Fault{it.key(), QStringLiteral("not a key of a job; it has %1").arg(known.join(u", "))};
        }
        const QJsonValue format = top.value(FormatKey);
        if (format.isUndefined())
            return Fault{FormatKey, QStringLiteral("missing")};
        // QJsonValue equality makes 1 and 1.0 match the format, while "1" as a text or 2 is
        // refused.
        if (format != QJsonValue(Job::Format))
            return Fault{FormatKey, QStringLiteral("%1 is not a format this program reads (%2)").arg(jsonText(format)).arg(Job::Format)};
        // Name and print file are required and must be non-empty; description and source may be
        // left out, and then stay empty.
        if (!text(top, NameKey, job.name, true, out))
            return out;
        if (!text(top, DescriptionKey, job.description, false, out))
            return out;
        if (!text(top, PrintFileKey, job.printFile, true, out))
            return out;
        if (!text(top, SourceKey, job.printFileSource, false, out))
            return out;
        if (const QJsonValue print = top.value(PrintKey); !print.isUndefined()) {
            if (const QString why = assign(job.print, print); !why.isEmpty())
                return Fault{PrintKey, why};
        }
        if (const QJsonValue objects = top.value(ObjectsKey); !objects.isUndefined()) {
            if (!objects.isArray())
                return Fault{ObjectsKey, QStringLiteral("a list of objects is wanted")};
            const QJsonArray list = objects.toArray();
            // Objects are read in file order, so a fault names the first bad entry by its index.
            for (qsizetype i = 0; i < list.size(); ++i) {
                ObjectSetting setting;
                if (!object(list.at(i), i, setting))
                    return out;
                // A duplicate is any pair with the same kind and number, whatever their fields;
                // the second entry is the one reported.
                for (const ObjectSetting &other : job.objects) {
                    if (other.kind == setting.kind && other.number == setting.number)
                        return Fault{objectPlace(i, &setting), QStringLiteral("the job sets this object twice")};
                }
                job.objects.push_back(std::move(setting));
            }
            // Sorting after reading keeps the Job invariant of kind-then-number order whatever
            // order the file lists objects in.
            std::sort(job.objects.begin(), job.objects.end(), [](const ObjectSetting &a, const ObjectSetting &b) {
                return std::pair(a.kind, a.number) < std::pair(b.kind, b.number);
            });
        }
        if (const QJsonValue parameters = top.value(ParametersKey); !parameters.isUndefined()) {
            if (!parameters.isObject())
                return Fault{ParametersKey, QStringLiteral("an object of FIELD: VALUE is wanted")};
            Devices::parms_type values;
            const QJsonObject given = parameters.toObject();
            for (auto it = given.begin(); it != given.end(); ++it) {
                const QString place = ParametersKey + u' ' + it.key();
                // A parameter must both exist and be one a job may hold (jobField); the fault
                // lists those allowed.
                const ParmsField *field = named(Devices::parmsFields(), it.key());
                if (!field || !jobField(*field))
                    return Fault{place, QStringLiteral("not a parameter the controller takes; it takes %1")
                                            .arg(namesOrNone(Devices::parmsFields(),
                                                            [](const ParmsField &f) { return jobField(f); }))};
                if (const QString why = assignJson(values, field->member, it.value()); !why.isEmpty())
                    return Fault{place, why};
                // FireMode gets an extra range check after a successful assign, so 2 is refused
                // even though it is a valid whole number.
                if (field->member == Devices::Member<Devices::parms_type>(&Devices::parms_type::FireMode)
                    && values.FireMode != 0 && values.FireMode != 1)
                    return Fault{place, QStringLiteral("0 (velocity) or 1 (position) is wanted")};
                job.parameterFields.push_back(field);
            }
            // Sorting makes the field order independent of the JSON key order.
            sortFields(Devices::parmsFields(), job.parameterFields);
            // An empty parameters object still sets job.parameters, with no fields held.
            job.parameters = values;
        }
        return job;
    }

private:
    template <typename Field>
    static const Field *named(const std::vector<Field> &fields, const QString &name)
    {
        for (const Field &f : fields) {
            // Names compare case-sensitively against the field table's names.
            if (name == QLatin1String(f.name))
                return &f;
        }
        return nullptr;
    }

    template <typename Field>
    static void sortFields(const std::vector<Field> &all, std::vector<const Field *> &held)
    {
        // The order is by position in `all`, which is the record's declared order. This requires
        // every held pointer to come from `all` itself, as named returns them, or the subtraction
        // is meaningless.
        std::sort(held.begin(), held.end(), [&all](const Field *a, const Field *b) { return a - all.data() < b - all.data(); });
    }

    bool text(const QJsonObject &top, const QString &key, QString &into, bool required, Fault &fault)
    {
        const QJsonValue value = top.value(key);
        // A missing optional key returns true without touching `into`; a missing required key sets
        // the fault and returns false.
        if (value.isUndefined()) {
            if (required)
                fault = {key, QStringLiteral("missing")};
            return !required;
        }
        if (!value.isString()) {
            fault = {key, QStringLiteral("a text is wanted")};
            return false;
        }
        if (required && value.toString().isEmpty()) {
            fault = {key, QStringLiteral("empty")};
            return false;
        }
        into = value.toString();
        // Source and description skip the sendable-text check; every other text key read here must
        // pass it.
        if (key != SourceKey && key != DescriptionKey) {
            if (const QString why = Devices::Protocol::unsendableText(into); !why.isEmpty()) {
                fault = {key, why};
                return false;
            }
        }
        return true;
    }

    static QString objectPlace(qsizetype index, const ObjectSetting *known)
    {
        QString place = QStringLiteral("objects[%1]").arg(index);
        // The kind and number are added once they are known, so faults in fields name the object,
        // not just its index.
        if (known)
            place += QStringLiteral(" (%1 %2)").arg(Devices::objectKindName(Devices::ObjectKind(known->kind))).arg(known->number);
        return place;
    }

    bool object(const QJsonValue &entry, qsizetype index, ObjectSetting &setting)
    {
        if (!entry.isObject()) {
            out = {objectPlace(index, nullptr), QStringLiteral("an object with kind, number and fields is wanted")};
            return false;
        }
        const QJsonObject o = entry.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Unknown keys are checked first, as at the top level.
            if (it.key() != KindKey && it.key() != NumberKey && it.key() != FieldsKey) {
                out = {objectPlace(index, nullptr) + u' ' + it.key(), QStringLiteral("not a key of an object; it has kind, number, fields")};
                return false;
            }
        }
        const std::optional<qint32> kind = kindNamed(o.value(KindKey).toString());
        if (!kind) {
            out = {objectPlace(index, nullptr) + u' ' + KindKey,
                   QStringLiteral("%1 is not a kind; the kinds are %2").arg(jsonText(o.value(KindKey)), kindNames())};
            return false;
        }
        setting.kind = *kind;
        // A failed assign and a negative number give the same message; assign never writes on
        // failure, so -1 is the only way a bad value reaches `setting`.
        if (const QString why = assign(setting.number, o.value(NumberKey)); !why.isEmpty() || setting.number < 0) {
            out = {objectPlace(index, nullptr) + u' ' + NumberKey, QStringLiteral("an object number from 0 up is wanted")};
            return false;
        }
        const QJsonValue fields = o.value(FieldsKey);
        // A missing fields key is undefined, not an object, so it is refused too; an empty object
        // is accepted and sets nothing.
        if (!fields.isObject()) {
            out = {objectPlace(index, &setting) + u' ' + FieldsKey, QStringLiteral("an object of FIELD: VALUE is wanted")};
            return false;
        }
        const QJsonObject given = fields.toObject();
        for (auto it = given.begin(); it != given.end(); ++it) {
            const QString place = objectPlace(index, &setting) + u' ' + it.key();
            const ObjectField *field = named(Devices::objectFields(), it.key());
            // The check depends on the kind, so a field valid for one kind is refused for another
            // with that kind's allowed list.
            if (!field || !jobField(*field, setting.kind)) {
                out = {place, QStringLiteral("not a field the controller takes for a %1 object; it takes %2")
                                  .arg(Devices::objectKindName(Devices::ObjectKind(setting.kind)),
                                       namesOrNone(Devices::objectFields(),
                                                  [&setting](const ObjectField &f) { return jobField(f, setting.kind); }))};
                return false;
            }
            if (const QString why = assignJson(setting.values, field->member, it.value()); !why.isEmpty()) {
                out = {place, why};
                return false;
            }
            // Each field held is remembered so jobText writes only the fields the file set, not
            // every member of `values`.
            setting.fields.push_back(field);
        }
        sortFields(Devices::objectFields(), setting.fields);
        return true;
    }

    Fault out;
};

// Pretty JSON as a job file has it: QJsonObject keeps its keys sorted already.
void pretty(const QJsonValue &value, int depth, QByteArray &into)
{
    // Children are indented depth+1 levels and the closing bracket sits at depth: at depth 0 keys
    // start at column 2 and the final brace at column 0.
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray close(2 * depth, ' ');
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // Empty containers print on one line as {} or [] instead of an open line and a close line.
        if (o.isEmpty()) {
            into += "{}";
            return;
        }
        into += "{\n";
        for (auto it = o.begin(); it != o.end(); ++it) {
            into += indent + jsonText(it.key()).toUtf8() + ": ";
            pretty(it.value(), depth + 1, into);
            // Every entry but the last gets a comma, so the output stays valid JSON.
            into += std::next(it) == o.end() ? "\n" : ",\n";
        }
        into += close + '}';
    } else if (value.isArray()) {
        const QJsonArray a = value.toArray();
        if (a.isEmpty()) {
            into += "[]";
            return;
        }
        into += "[\n";
        for (qsizetype i = 0; i < a.size(); ++i) {
            into += indent;
            pretty(a.at(i), depth + 1, into);
            into += i + 1 == a.size() ? "\n" : ",\n";
        }
        into += close + ']';
    } else {
        into += jsonText(value).toUtf8();
    }
}

} // namespace

std::variant<Job, QString> parseJob(const QByteArray &text, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // The fault gives the byte offset from QJsonParseError, prefixed by the path like every other
    // fault.
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1: not JSON: %2 at byte %3").arg(path, error.errorString()).arg(error.offset);
    if (!document.isObject())
        return QStringLiteral("%1: not a job: a JSON object is wanted").arg(path);
    Reader reader;
    // The absolute folder is stored so sourcePath resolves the same even if the working directory
    // changes later.
    auto read = reader.read(document.object(), QFileInfo(path).absolutePath());
    if (const auto *fault = std::get_if<Reader::Fault>(&read))
        return QStringLiteral("%1: %2: %3").arg(path, fault->place, fault->why);
    return std::get<Job>(std::move(read));
}

std::variant<Job, QString> readJob(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    // A job is a few kilobytes; a file far past that is no job.
    constexpr qint64 Cap = 16 * 1024 * 1024;
    // The size is checked before readAll, so a huge file is never loaded into memory; the cap is
    // 16 MiB.
    if (file.size() > Cap)
        return QStringLiteral("%1: not a job: larger than %2 bytes").arg(path).arg(Cap);
    return parseJob(file.readAll(), path);
}

QByteArray jobText(const Job &job)
{
    // Format, name, printFile and print are always written; description and source only when
    // non-empty, so reading the text back gives the same empty values.
    QJsonObject top{{FormatKey, Job::Format}, {NameKey, job.name}, {PrintFileKey, job.printFile}, {PrintKey, job.print}};
    if (!job.description.isEmpty())
        top.insert(DescriptionKey, job.description);
    if (!job.printFileSource.isEmpty())
        top.insert(SourceKey, job.printFileSource);
    QJsonArray objects;
    for (const ObjectSetting &o : job.objects) {
        QJsonObject fields;
        for (const ObjectField *f : o.fields)
            fields.insert(QLatin1String(f->name), Devices::jsonValue(o.values, f->member));
        objects.append(QJsonObject{{KindKey, Devices::objectKindName(Devices::ObjectKind(o.kind))},
                                   {NumberKey, o.number},
                                   {FieldsKey, fields}});
    }
    // Objects are written even when there are none, as an empty list, while parameters appear only
    // when the job has them.
    top.insert(ObjectsKey, objects);
    if (job.parameters) {
        QJsonObject parameters;
        for (const ParmsField *f : job.parameterFields)
            parameters.insert(QLatin1String(f->name), Devices::jsonValue(*job.parameters, f->member));
        top.insert(ParametersKey, parameters);
    }
    QByteArray text;
    pretty(top, 0, text);
    return text + '\n';
}

bool writeJob(const QString &path, const Job &job, bool overwrite, QString &why)
{
    // Without `overwrite`, an existing file of that name is refused before anything is opened.
    if (!overwrite && QFileInfo::exists(path)) {
        why = QStringLiteral("%1 exists").arg(path);
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it only on commit. On any failure the
    // existing file under `path` stays as it was, and errorString describes whichever step failed
    // first.
    if (!file.open(QIODevice::WriteOnly) || file.write(jobText(job)) < 0 || !file.commit()) {
        why = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Jobs
