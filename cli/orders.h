#pragma once

#include "cli/invocation.h"
#include "devices/record_fields.h"
#include "jobs/job_file.h"
#include "mqtt/publisher.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

class QEventLoop;

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace Devices {
class Line;
}

namespace Ztctl {

// What `--allow-set KIND.FIELD,...` lets the plant set: fields of object kinds, each one the
// controller takes for its kind.
class SetAllowance
{
public:
    // The list as given, or why it cannot be used.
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
    QJsonValue transaction;  // null when the request carries none
    QString user;            // the sender's own, from the request; may be empty
    QString reason;          // may be empty
    Jobs::Job job;           // Job
    Jobs::ObjectSetting setting; // Set
    bool start = false;      // Command: start, else stop
};

// A request refused before it is carried out: why, and its transaction where it could be read.
struct Refusal {
    QString why;
    QJsonValue transaction;
};

// What the command line lets orders do.
struct OrderRules {
    QString jobs; // the folder of the job files orders may name; empty: no job is taken
    SetAllowance sets;
};

// Reads the request `payload` for operation `op` ("job", "set", "command") under `rules`.
std::variant<Order, Refusal> readOrder(const QString &op, const QByteArray &payload, const OrderRules &rules);

// How an order came out, on the controller's thread.
struct OrderResult {
    bool offline = false; // the controller was not online: nothing was sent
    bool ok = false;
    bool verified = false;
    QJsonArray differences;
    QString error;
};

// The answer to a request, as the plant reads it.
QJsonObject answerJson(const OrderResult &result, const QJsonValue &transaction, const QString &name,
                       const QString &address);

// The plant's orders for the controllers of a line, taken from the broker and answered
// there: each controller's in the order received, one at a time, on its thread between its
// polls; at most Waiting wait behind the one that runs. Lives on the main thread.
class Orders : public QObject
{
public:
    static constexpr std::size_t Waiting = 16;

    // What the publisher knows of a controller: its topic level, name, address, and why it
    // is offline, when it is.
    struct Controller {
        QString level;
        QString name;
        QString address;
        QString offline;
    };
    using Lookup = std::function<std::optional<std::size_t>(const QString &level)>;
    using Describe = std::function<Controller(std::size_t index)>;

    // `auditTopic`: where the trail's head is kept after each order that reached a controller.
    Orders(const Invocation &call, OrderRules rules, Devices::Line &line, Mqtt::Publisher &broker, std::size_t controllers,
           Lookup lookup, Describe describe, QString auditTopic);

    // A message on PREFIX/+/request/#.
    void take(const Mqtt::Incoming &message);
    // At the end: the waiting orders answered as not carried out, and at most `bound` for
    // those under way to finish and be answered.
    void finish(std::chrono::milliseconds bound);

private:
    struct Pending {
        Order order;
        QString answerTopic;
        QByteArray correlation;
    };
    struct Queue {
        bool running = false;
        std::deque<Pending> waiting;
    };

    void run(std::size_t index, Pending pending);
    void done(std::size_t index, const Pending &pending, const OrderResult &result);
    void answer(const QString &topic, const QByteArray &correlation, const OrderResult &result,
                const QJsonValue &transaction, const Controller &controller);
    void refuse(const QString &topic, const QByteArray &correlation, const Refusal &refusal,
                const Controller &controller);
    void publishAuditHead();

    const QString prefix;
    const QString brokerUser;
    const OrderRules rules;
    Devices::Line &line;
    Mqtt::Publisher &broker;
    const Lookup lookup;
    const Describe describe;
    const QString auditTopic;
    std::vector<Queue> queues;
    std::size_t running = 0;
    bool ending = false;
    QEventLoop *finishing = nullptr; // while finish() waits for the orders under way
    qint64 headPublished = 0;
};

} // namespace Ztctl
