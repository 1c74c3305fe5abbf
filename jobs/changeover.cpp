/*
 * Compares a job (a print file, object settings and print parameters) with what a controller
 * holds, and applies it through a ControllerSession. readSetup gathers the controller's status,
 * files, objects and parameters into a Setup; compare turns a Job and a Setup into Difference
 * entries, and diff reports them without writing. apply reads the setup and checks the job can go,
 * then either lists the planned actions (dry run) or opens one recorder entry and runs changeOver:
 * stop, upload, select, write the differing fields, read back, and start printing only once the
 * read-back matches. setObject writes and verifies a single object the same way. A lost link gives
 * Result::Failed, any other error Result::Refused.
 */
#include "jobs/changeover.h"

#include "devices/change_recorder.h"
#include "devices/object_kinds.h"
#include "devices/print_file_names.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace Jobs {

using Devices::ChangeRecorder;
using Devices::ControllerSession;
using Devices::kindName;
using Devices::LinkError;
using Devices::ObjectField;
using Devices::Outcome;
using Devices::ParmsField;

namespace {

QString objectName(const ObjectSetting &o)
{
    // kindName's text followed by the number; it labels report lines and prefixes every object
    // Difference's what.
    return QStringLiteral("%1 %2").arg(kindName(o.kind)).arg(o.number);
}

// Label of the parameter record in write lines and differences.
const QString Parameters = QStringLiteral("parameters");

// The fields of `o` that must go out to make the controller's `now` match: those that
// differ, and those that change by themselves, which are set on every apply.
std::vector<const ObjectField *> toSend(const ObjectSetting &o, const Devices::object_type &now)
{
    std::vector<const ObjectField *> fields;
    for (const ObjectField *f : o.fields) {
        // Compared by textValue here, while compare and compareObject use jsonValue.
        if (changesByItself(*f, o.kind) || Devices::textValue(now, f->member) != Devices::textValue(o.values, f->member))
            fields.push_back(f);
    }
    return fields;
}

// Parameter counterpart: only fields that differ, with no exception for fields that change by
// themselves. job.parameters must be set; every caller checks it first.
std::vector<const ParmsField *> toSend(const Job &job, const Devices::parms_type &now)
{
    std::vector<const ParmsField *> fields;
    for (const ParmsField *f : job.parameterFields) {
        if (Devices::textValue(now, f->member) != Devices::textValue(*job.parameters, f->member))
            fields.push_back(f);
    }
    return fields;
}

template <typename Field>
QStringList names(const std::vector<const Field *> &fields)
{
    // Names in the order of fields, handed to the write so the controller is told which members
    // changed.
    QStringList list;
    for (const Field *f : fields)
        list << QLatin1String(f->name);
    return list;
}

// One line of what is sent: `text 2 Text: "Lot 4711" -> "Lot 4712"`.
template <typename Record, typename Field>
QString writeLine(const QString &what, const Field &f, const Record *now, const Record &wanted)
{
    // A null now (a dry run before a select) gives the line without the old value.
    const QString to = jsonText(Devices::jsonValue(wanted, f.member));
    const QString name = what + u' ' + QLatin1String(f.name);
    if (!now)
        return QStringLiteral("write %1: %2").arg(name, to);
    return QStringLiteral("write %1: %2 -> %3").arg(name, jsonText(Devices::jsonValue(*now, f.member)), to);
}

// Writes the `fields` of `wanted` (those that differ from the controller's `now`, see
// toSend): `now` with them set goes out through `write`, each listed in the report as it is
// sent, and `progress` hears of the write. No fields: nothing goes out.
template <typename Record, typename Field, typename Write>
Outcome<void> writeFields(Report &report, const QString &what, const std::vector<const Field *> &fields,
                          const Record &now, const Record &wanted,
                          const std::function<void(const QString &)> &progress, Write write)
{
    if (fields.empty())
        return {};
    // Starts from the controller's record so that unlisted fields go out as they are; only the
    // listed members are copied from wanted.
    Record sent = now;
    for (const Field *f : fields) {
        // member is a variant of pointers to members; visit picks the alternative so the
        // assignment uses the member's own type.
        std::visit([&](auto member) { sent.*member = wanted.*member; }, f->member);
        // Lines are added before the write is sent, so a refused write still shows in the report's
        // actions.
        report.actions << writeLine(what, *f, &now, wanted);
    }
    if (progress)
        progress(QStringLiteral("write ") + what);
    // One write carries all the fields; its Outcome is returned unchanged.
    return write(sent, names(fields));
}

const Devices::object_type *valuesOf(const Setup &setup, const ObjectSetting &o)
{
    // Keyed by kind and number; null when readSetup holds no values for it, because the controller
    // lacks the object or readSetup skipped it.
    const auto found = setup.values.find({o.kind, o.number});
    return found == setup.values.end() ? nullptr : &found->second;
}

} // namespace

QString Difference::line() const
{
    // A null controller value marks an object the controller lacks (see compareObject).
    if (controller.isNull())
        return what + QStringLiteral(": missing");
    return QStringLiteral("%1: %2 -> %3").arg(what, jsonText(controller), jsonText(job));
}

QJsonObject Difference::json() const
{
    return {{QStringLiteral("what"), what}, {QStringLiteral("controller"), controller}, {QStringLiteral("job"), job}};
}

// Reads in a fixed order: status, file list, object list, each object, then parameters. The first
// failure ends it and its error is returned, with no partial Setup.
Outcome<Setup> readSetup(ControllerSession &controller, const Job *job)
{
    Setup setup;
    const Outcome<ControllerSession::Status> status = controller.status();
    if (!status)
        return status.error();
    setup.printFile = status->selectedFile;
    setup.printing = status->printActive;
    const Outcome<QStringList> files = controller.printFiles();
    if (!files)
        return files.error();
    setup.files = *files;
    const Outcome<QList<ControllerSession::ObjectEntry>> objects = controller.objects();
    if (!objects)
        return objects.error();
    setup.objects = *objects;
    for (const ControllerSession::ObjectEntry &entry : setup.objects) {
        // Entries of other kinds stay in setup.objects but are not read.
        if (!Devices::isObjectKind(entry.kind))
            continue;
        // With a job, only the objects it names are read.
        if (job && std::none_of(job->objects.begin(), job->objects.end(), [&entry](const ObjectSetting &o) {
                return o.kind == entry.kind && o.number == entry.number;
            }))
            continue;
        const Outcome<Devices::object_type> object = controller.readObject(entry.kind, entry.number);
        if (!object)
            return object.error();
        setup.values[{entry.kind, entry.number}] = *object;
    }
    // Without a job the parameters are always read; with one, only when it holds parameters, else
    // setup.parameters stays empty.
    if (!job || job->parameters) {
        const Outcome<Devices::parms_type> parameters = controller.readParameters();
        if (!parameters)
            return parameters.error();
        setup.parameters = *parameters;
    }
    return setup;
}

// Builds a job that reproduces the setup: each read object becomes an ObjectSetting with every
// field jobField accepts for its kind, and the parameters come with their accepted fields when
// they were read. printFileSource is not set here.
Job jobFromSetup(const Setup &setup, const QString &name)
{
    Job job;
    job.name = name;
    job.printFile = setup.printFile;
    job.print = setup.printing;
    for (const auto &[key, values] : setup.values) {
        ObjectSetting o{key.first, key.second, values, {}};
        for (const ObjectField &f : Devices::objectFields()) {
            if (jobField(f, o.kind))
                o.fields.push_back(&f);
        }
        job.objects.push_back(std::move(o));
    }
    if (setup.parameters) {
        job.parameters = setup.parameters;
        for (const ParmsField &f : Devices::parmsFields()) {
            if (jobField(f))
                job.parameterFields.push_back(&f);
        }
    }
    return job;
}

namespace {

// Where the object as the controller holds it (none: it lacks the object) differs from `o`,
// in the fields that stay as set, or in those that change by itself (`moving`).
void compareObject(const ObjectSetting &o, const Devices::object_type *now, QList<Difference> &differences,
                   bool moving = false)
{
    // The object is missing: one difference with a null controller value stands for all its
    // fields.
    if (!now) {
        differences.append({QStringLiteral("object ") + objectName(o), QJsonValue(), QStringLiteral("present")});
        return;
    }
    for (const ObjectField *f : o.fields) {
        // Each call looks at one group of fields only; setObject calls it a second time with
        // moving true.
        if (changesByItself(*f, o.kind) != moving)
            continue;
        const QJsonValue has = Devices::jsonValue(*now, f->member);
        const QJsonValue wanted = Devices::jsonValue(o.values, f->member);
        if (has != wanted)
            differences.append({objectName(o) + u' ' + QLatin1String(f->name), has, wanted});
    }
}

} // namespace

// printFile is always compared; parameters only when both sides hold them, so a setup read without
// parameters shows no parameter differences.
QList<Difference> compare(const Job &job, const Setup &setup)
{
    QList<Difference> differences;
    if (setup.printFile != job.printFile)
        differences.append({QStringLiteral("printFile"), setup.printFile, job.printFile});
    for (const ObjectSetting &o : job.objects)
        compareObject(o, valuesOf(setup, o), differences);
    if (job.parameters && setup.parameters) {
        for (const ParmsField *f : job.parameterFields) {
            const QJsonValue has = Devices::jsonValue(*setup.parameters, f->member);
            const QJsonValue wanted = Devices::jsonValue(*job.parameters, f->member);
            if (has != wanted)
                differences.append({Parameters + u' ' + QLatin1String(f->name), has, wanted});
        }
    }
    return differences;
}

namespace {

// Takes the report by value and returns it with the error set.
Report failed(Report report, const LinkError &error)
{
    report.error = error;
    report.result = error.linkLost() ? Result::Failed : Result::Refused;
    return report;
}

// Why the job cannot go to this controller as it stands, before anything is sent; empty
// when it can.
std::optional<LinkError> unusable(const Job &job, const Setup &setup)
{
    // A file the controller already holds needs no source, so no source or font check is done.
    if (setup.files.contains(job.printFile))
        return std::nullopt;
    if (job.printFileSource.isEmpty())
        return LinkError::of(LinkError::Kind::FileProblem,
                             QStringLiteral("The controller has no print file %1, and the job names no printFileSource to "
                                            "upload.")
                                 .arg(job.printFile));
    const QString source = job.sourcePath();
    if (!QFileInfo(source).isFile())
        return LinkError::of(LinkError::Kind::FileProblem, QStringLiteral("The job's print file %1 is not there.").arg(source));
    // The upload must land under the job's printFile name, else the file selected afterwards would
    // not be the one uploaded.
    if (Devices::storedName(source) != job.printFile)
        return LinkError::of(LinkError::Kind::FileProblem,
                             QStringLiteral("The job's print file %1 is stored as %2, not as its printFile %3.")
                                 .arg(source, Devices::storedName(source), job.printFile));
    // Last check; an empty result means the job can go.
    return Devices::missingFontFile(source);
}

} // namespace

Report diff(ControllerSession &controller, const Job &job)
{
    Report report;
    const Outcome<Setup> setup = readSetup(controller, &job);
    if (!setup)
        return failed(report, setup.error());
    report.differences = compare(job, *setup);
    // Nothing is written: Matches when there is no difference, Differs otherwise.
    report.result = report.differences.isEmpty() ? Result::Matches : Result::Differs;
    return report;
}

namespace {

QJsonArray differencesJson(const QList<Difference> &differences)
{
    QJsonArray list;
    for (const Difference &d : differences)
        list.append(d.json());
    return list;
}

// The job's line in the trail once the apply has ended: its result as every change's, and
// what the apply left.
QJsonObject resultEntry(const QJsonObject &target, const Report &report)
{
    // Verified records success; any other result records report.error when there is one, else a
    // failure saying the read-back differs, as NotVerified leaves no error.
    QJsonObject fields = report.result == Result::Verified ? Devices::resultFields(std::nullopt)
        : report.error ? Devices::resultFields(report.error)
                       : Devices::failedResult(QStringLiteral("what was read back differs from the job"));
    fields.insert(QStringLiteral("target"), target);
    fields.insert(QStringLiteral("verified"), report.result == Result::Verified);
    fields.insert(QStringLiteral("started"), report.started);
    fields.insert(QStringLiteral("differences"), differencesJson(report.differences));
    return fields;
}

// The changeover itself, from the setup read before it.
Report changeOver(ControllerSession &controller, const Job &job, const Setup &before, Report report,
                  const ApplyOptions &options);

} // namespace

Report apply(ControllerSession &controller, const Job &job, const ApplyOptions &options)
{
    Report report;
    const Outcome<Setup> before = readSetup(controller, &job);
    if (!before)
        return failed(report, before.error());
    // A job that cannot go still gets its differences, taken from the setup read before.
    if (const std::optional<LinkError> why = unusable(job, *before)) {
        report.differences = compare(job, *before);
        return failed(report, *why);
    }
    // Both decisions come from the first read; changeOver derives them again from the same Setup,
    // so dry run and apply agree.
    const bool upload = !before->files.contains(job.printFile);
    const bool select = before->printFile != job.printFile;

    if (options.dryRun) {
        report.differences = compare(job, *before);
        report.actions << QStringLiteral("stop printing");
        if (upload)
            report.actions << QStringLiteral("upload ") + job.sourcePath();
        if (select)
            report.actions << QStringLiteral("select ") + job.printFile;
        // Another print file's objects are known only once it is selected: every field the
        // job holds is listed, and the apply sends those that differ then.
        for (const ObjectSetting &o : job.objects) {
            // After a select every job field is listed with no old value; without one, an object
            // the controller lacks is skipped, as changeOver skips it.
            const Devices::object_type *now = select ? nullptr : valuesOf(*before, o);
            if (!select && !now)
                continue;
            for (const ObjectField *f : now ? toSend(o, *now) : o.fields)
                report.actions << writeLine(objectName(o), *f, now, o.values);
        }
        if (job.parameters && before->parameters) {
            for (const ParmsField *f : toSend(job, *before->parameters))
                report.actions << writeLine(Parameters, *f, &*before->parameters, *job.parameters);
        }
        if (job.print)
            report.actions << QStringLiteral("start printing, once the read-back matches");
        // Nothing has been sent, so the result is Matches or Differs as with diff.
        report.result = report.differences.isEmpty() ? Result::Matches : Result::Differs;
        return report;
    }

    // One entry for the job, before anything is sent; each write it makes has its own.
    const QJsonObject target{{QStringLiteral("job"), job.name}, {QStringLiteral("printFile"), job.printFile}};
    ChangeRecorder &recorder = controller.recorder();
    // If the trail cannot take the entry, nothing is sent.
    const Outcome<qint64> entry = recorder.beginChange(
        QStringLiteral("job"), target, QJsonValue(),
        QJsonObject{{QStringLiteral("differences"), differencesJson(compare(job, *before))}});
    if (!entry)
        return failed(report, entry.error());
    {
        // The hold lives only while changeOver runs, and ends before endChange records the result.
        const ChangeRecorder::ReadBackHold readBack(recorder);
        report = changeOver(controller, job, *before, std::move(report), options);
    }
    // changeOver always returns a report, so the job's entry is closed on every outcome.
    recorder.endChange(*entry, resultEntry(target, report));
    return report;
}

namespace {

Report changeOver(ControllerSession &controller, const Job &job, const Setup &before, Report report,
                  const ApplyOptions &options)
{
    // Each step is listed in the report before it is tried, so a failed step is the last action
    // shown.
    const auto step = [&](const QString &line) {
        report.actions << line;
        if (options.progress)
            options.progress(line);
    };
    const bool upload = !before.files.contains(job.printFile);
    const bool select = before.printFile != job.printFile;

    step(QStringLiteral("stop printing"));
    if (const Outcome<ControllerSession::Reply> stopped = controller.command(ControllerSession::PrintCommand::Stop);
        !stopped) {
        // A controller may refuse to stop what is not running; one that still prints is not
        // changed over.
        if (stopped.error().linkLost())
            return failed(report, stopped.error());
        const Outcome<ControllerSession::Status> status = controller.status();
        if (!status)
            return failed(report, status.error());
        // Still printing: the stop's error is reported and nothing is uploaded or written.
        if (status->printActive)
            return failed(report, stopped.error());
    }
    if (upload) {
        step(QStringLiteral("upload ") + job.sourcePath());
        if (const Outcome<void> sent = controller.uploadPrintFile(job.sourcePath()); !sent)
            return failed(report, sent.error());
    }
    // Without a select, the objects read before are still the controller's.
    Setup now = before;
    if (select) {
        step(QStringLiteral("select ") + job.printFile);
        if (const Outcome<void> selected = controller.selectFile(job.printFile, false); !selected)
            return failed(report, selected.error());
        // The objects are now those of the job's print file.
        const Outcome<Setup> selectedSetup = readSetup(controller, &job);
        if (!selectedSetup)
            return failed(report, selectedSetup.error());
        now = *selectedSetup;
    }

    // A refusal stops the writes; what was taken shows in the read-back.
    std::optional<LinkError> refused;
    for (const ObjectSetting &o : job.objects) {
        // Objects the controller lacks are skipped; the comparison after the read-back lists them
        // as missing.
        const Devices::object_type *values = valuesOf(now, o);
        if (!values)
            continue;
        const Outcome<void> written = writeFields(
            report, objectName(o), toSend(o, *values), *values, o.values, options.progress,
            [&](const Devices::object_type &sent, const QStringList &fields) {
                return controller.writeObjectFields(o.kind, o.number, sent, fields);
            });
        if (!written) {
            // A lost link ends at once, without a read-back.
            if (written.error().linkLost())
                return failed(report, written.error());
            refused = written.error();
            break;
        }
    }
    // After an object write is refused, the parameters are not written.
    if (!refused && job.parameters && now.parameters) {
        const Outcome<void> written = writeFields(
            report, Parameters, toSend(job, *now.parameters), *now.parameters, *job.parameters, options.progress,
            [&](const Devices::parms_type &sent, const QStringList &fields) {
                return controller.writeParameterFields(sent, fields);
            });
        if (!written) {
            if (written.error().linkLost())
                return failed(report, written.error());
            refused = written.error();
        }
    }

    step(QStringLiteral("read back"));
    const Outcome<Setup> after = readSetup(controller, &job);
    if (!after)
        return failed(report, after.error());
    report.differences = compare(job, *after);
    // A refusal outranks the comparison: the result is Refused even when the read-back matches.
    if (refused)
        return failed(report, *refused);
    if (!report.differences.isEmpty()) {
        // report.error stays empty; resultEntry records this as the read-back differing.
        report.result = Result::NotVerified;
        return report;
    }
    report.result = Result::Verified;
    // Printing starts only after a verified read-back; a failed start turns the result into Failed
    // or Refused with started left false.
    if (job.print) {
        step(QStringLiteral("start printing"));
        const Outcome<ControllerSession::Reply> started = controller.command(ControllerSession::PrintCommand::Start);
        if (!started)
            return failed(report, started.error());
        report.started = true;
    }
    return report;
}

} // namespace

// Writes one object outside any job: read it, write the fields that differ plus those that change
// by themselves, read back and compare. No job entry is opened and printing is not stopped.
Report setObject(ControllerSession &controller, const ObjectSetting &setting)
{
    Report report;
    const Outcome<Devices::object_type> before = controller.readObject(setting.kind, setting.number);
    if (!before)
        return failed(report, before.error());
    const auto active = Devices::Member<Devices::object_type>(&Devices::object_type::Active);
    // When Active is among the fields, a non-empty reason from activationUnwritable ends the call
    // as Unsendable before anything is sent.
    if (std::any_of(setting.fields.begin(), setting.fields.end(), [&](const ObjectField *f) { return f->member == active; })) {
        if (const QString why = Devices::activationUnwritable(setting.kind, setting.number, *before); !why.isEmpty())
            return failed(report, LinkError::of(LinkError::Kind::Unsendable, why));
    }
    // A refusal is answered with what the controller holds afterwards. The trail records what
    // was read back.
    const ChangeRecorder::ReadBackHold readBack(controller.recorder());
    std::optional<LinkError> refused;
    const Outcome<void> written = writeFields(
        report, objectName(setting), toSend(setting, *before), *before, setting.values, {},
        [&](const Devices::object_type &sent, const QStringList &fields) {
            return controller.writeObjectFields(setting.kind, setting.number, sent, fields);
        });
    if (!written) {
        if (written.error().linkLost())
            return failed(report, written.error());
        refused = written.error();
    }
    // The read-back runs even after a refusal.
    const Outcome<Devices::object_type> after = controller.readObject(setting.kind, setting.number);
    if (!after)
        return failed(report, after.error());
    compareObject(setting, &*after, report.differences);
    // A field that changes by itself was set all the same: one that differs is a difference
    // unless the controller prints, which moves it on.
    QList<Difference> moved;
    // Only the fields that change by themselves, which the call above skipped.
    compareObject(setting, &*after, moved, true);
    if (!moved.isEmpty()) {
        const Outcome<ControllerSession::Status> status = controller.status();
        if (!status)
            return failed(report, status.error());
        // While printing, such a field is expected to have moved on and is not counted.
        if (!status->printActive)
            report.differences += moved;
    }
    if (refused)
        return failed(report, *refused);
    // No refusal here, so the result rests on the read-back alone.
    report.result = report.differences.isEmpty() ? Result::Verified : Result::NotVerified;
    return report;
}

} // namespace Jobs
