#pragma once

#include "devices/record_fields.h"
#include "jobs/job_file.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

namespace Bridge {

// What the publisher lets the plant set: fields of object kinds, each one the controller
// takes for its kind.
class SetAllowance
{
public:
    // "KIND.FIELD,..." as given, or why it cannot be used.
    static std::variant<SetAllowance, QString> parse(const QString &list);
    bool allows(qint32 kind, const Devices::ObjectField &field) const;
    // "text.Text, counter.Count", or "nothing".
    QString text() const;

private:
    std::vector<std::pair<qint32, const Devices::ObjectField *>> allowed;
};

// One request of the plant, read and checked; it is carried out on its controller's thread.
struct Order {
    enum class Operation { Job, Set, Command };
    Operation operation = Operation::Command;
    QJsonValue transaction;      // null when the request carries none
    QString user;                // the sender's own, from the request; may be empty
    QString reason;              // may be empty
    Jobs::Job job;               // Job
    Jobs::ObjectSetting setting; // Set
    bool start = false;          // Command: start, else stop
};

// A request refused before it is carried out: why, and its transaction where it could be read.
struct Refusal {
    QString why;
    QJsonValue transaction;
};

// What the publisher lets orders do.
struct OrderRules {
    QString jobs; // the folder of the job files orders may name; empty: no job is taken
    SetAllowance sets;
};

// Reads the request `payload` for operation `op` ("job", "set", "command") under `rules`.
std::variant<Order, Refusal> readOrder(const QString &op, const QByteArray &payload, const OrderRules &rules);

} // namespace Bridge
