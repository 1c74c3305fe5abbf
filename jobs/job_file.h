#pragma once

#include "audit/entry_text.h"
#include "devices/record_fields.h"
#include "devices/records.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace Jobs {

// What a job sets on one print object: the fields it holds, with their values in `values`.
struct ObjectSetting {
    qint32 kind = 0;
    qint32 number = 0;
    Devices::object_type values;
    std::vector<const Devices::ObjectField *> fields; // in the record's field order
};

// A controller's setup as a job holds it: the print file to be selected, objects and
// parameters to be set, and whether printing starts after a verified apply.
struct Job {
    static constexpr int Format = 1;

    QString name;
    QString description;
    QString printFile;
    QString printFileSource; // as written in the file: relative to the job file's folder
    QString folder;          // the job file's folder; empty for a job not read from a file
    std::vector<ObjectSetting> objects; // sorted by kind, then number
    std::optional<Devices::parms_type> parameters;
    std::vector<const Devices::ParmsField *> parameterFields;
    bool print = false;

    // The print file to upload, as a path this program can open; empty when none is named.
    QString sourcePath() const;
};

// The fields a job may hold: those the controller takes for the kind (its set messages
// carry them), and the parameters a set message carries.
bool jobField(const Devices::ObjectField &field, qint32 kind);
bool jobField(const Devices::ParmsField &field);
// A field that changes by itself while the controller prints: held and sent, never a difference.
bool changesByItself(const Devices::ObjectField &field, qint32 kind);

// One JSON value as JSON text, as job files and differences show it.
using Audit::jsonText;

// A job file, or the one line that says why it cannot be used: the file, the place in it
// (an object and its field) and the reason.
std::variant<Job, QString> readJob(const QString &path);
std::variant<Job, QString> parseJob(const QByteArray &text, const QString &path);

// The file's text: sorted keys, two-space indent, one field per line, a final newline.
QByteArray jobText(const Job &job);
// Writes the job; false with the reason when the file exists and `overwrite` is not set, or
// when it cannot be written. Nothing half-written is left under the name.
bool writeJob(const QString &path, const Job &job, bool overwrite, QString &why);

} // namespace Jobs
