#pragma once

#include "devices/controller_session.h"
#include "jobs/job_file.h"

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <map>
#include <optional>

namespace Jobs {

// One way in which a controller differs from its job. `controller` is null where the
// controller lacks what the job names.
struct Difference {
    QString what; // "printFile", "text 2 Text", "object counter 3", "parameters Velocity"
    QJsonValue controller;
    QJsonValue job;

    // `text 2 Text: "Lot 4711" -> "Lot 4712"`, `object counter 3: missing`
    QString line() const;
    QJsonObject json() const;
    bool operator==(const Difference &) const = default;
};

// What a controller holds of what a job covers, as read from it.
struct Setup {
    QString printFile;
    bool printing = false;
    QStringList files;
    QList<Devices::ControllerSession::ObjectEntry> objects;
    std::map<std::pair<qint32, qint32>, Devices::object_type> values; // by kind and number
    std::optional<Devices::parms_type> parameters;
};

// Reads the controller's status, files, object list, and the objects and parameters that
// `job` sets; without a job every object of the list and the parameters (for a save).
Devices::Outcome<Setup> readSetup(Devices::ControllerSession &controller, const Job *job);
// The controller's setup as a job named `name`: every field the controller takes, of every
// object it lists.
Job jobFromSetup(const Setup &setup, const QString &name);
// Where the controller differs from the job; a field that changes by itself never does.
QList<Difference> compare(const Job &job, const Setup &setup);

// How a diff or an apply ended, as ztctl's exit code and the overview's row tell it.
enum class Result {
    Matches,     // diff: no difference
    Differs,     // diff: differences listed
    Verified,    // apply: read back and matching (and started when the job asks)
    NotVerified, // apply: done, but the read-back differs; the controller is left stopped
    Refused,     // the controller refused a request, or the job cannot be applied to it
    Failed,      // the link failed
};

struct Report {
    Result result = Result::Matches;
    QList<Difference> differences{}; // what differs (after an apply: what still differs)
    QStringList actions{};           // what was sent, or with a dry run would be, one line each
    std::optional<Devices::LinkError> error{};
    bool started = false;
};

Report diff(Devices::ControllerSession &controller, const Job &job);

struct ApplyOptions {
    bool dryRun = false;
    // Told of each step as it starts, on the session's thread.
    std::function<void(const QString &step)> progress{};
};
// The changeover: stop printing, upload the print file if the controller lacks it and the job
// names a source, select it, write what differs, read everything back, and start only when the
// job asks for it and the read-back matches. Reads come first: a job that cannot be applied
// (no such print file and no source) is refused before anything is sent.
Report apply(Devices::ControllerSession &controller, const Job &job, const ApplyOptions &options = {});

// One object's fields set while printing goes on (an order from outside): the object read,
// the fields that differ written (and those that change by themselves), read back and
// compared. An activation the object cannot take is refused before anything is sent.
// Verified, NotVerified (the read-back differs), Refused or Failed.
Report setObject(Devices::ControllerSession &controller, const ObjectSetting &setting);

} // namespace Jobs
