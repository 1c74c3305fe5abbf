#pragma once

#include "bridge/answer.h"
#include "bridge/order.h"
#include "bridge/topics.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QEventLoop;

namespace Bridge {

// A message that came in on PREFIX/+/request/#, as the broker handed it over.
struct Request {
    QString topic;
    QByteArray payload;
    bool retained = false; // as its publisher sent it, or kept by the broker from earlier
    QString responseTopic; // MQTT 5's, if the request names one
    QByteArray correlation;
};

// What the publisher knows of a controller: its topic level, name, address, and why it is
// offline, when it is.
struct Controller {
    QString level;
    QString name;
    QString address;
    QString offline;
};

// The plant's orders for the controllers of a line: each controller's in the order received,
// one at a time, on its thread between its polls; at most Waiting wait behind the one that
// runs, and another controller is not held up. Lives on one thread (the publisher's main
// thread), where `Seams::run` calls back.
class OrderQueue
{
public:
    static constexpr std::size_t Waiting = 16;

    // The work of an order on its controller's thread: with the session while it is online,
    // null while it is not.
    using Work = std::function<OrderResult(Devices::ControllerSession *online)>;
    using Then = std::function<void(const OrderResult &result)>;

    // How the queue reaches the line and the broker.
    struct Seams {
        // Runs `work` on controller `index`'s thread between two of its polls and hands the
        // result to `then` on this thread.
        std::function<void(std::size_t index, Work work, Then then)> run;
        // An answer, not retained, with the request's correlation data (MQTT 5).
        std::function<void(const QString &topic, const QByteArray &payload, const QByteArray &correlation)> answer;
        // A retained message (the trail's head).
        std::function<void(const QString &topic, const QByteArray &payload)> keep;
        // The controller whose topics are under a level, for a request there.
        std::function<std::optional<std::size_t>(const QString &level)> lookup;
        std::function<Controller(std::size_t index)> describe;
        // The moment of an answer.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    // `brokerUser` names the sender in the trail ("mqtt:" + it); after each order that
    // reached a controller the trail's head is kept on `auditTopic`.
    OrderQueue(TopicScheme topics, QString brokerUser, OrderRules rules, std::size_t controllers, Seams seams,
               QString auditTopic);
    OrderQueue(const OrderQueue &) = delete;
    OrderQueue &operator=(const OrderQueue &) = delete;

    // A message on PREFIX/+/request/#.
    void take(const Request &message);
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
    void keepAuditHead();

    const TopicScheme topics;
    const QString brokerUser;
    const OrderRules rules;
    const Seams seams;
    const QString auditTopic;
    std::vector<Queue> queues;
    std::size_t running = 0;
    bool ending = false;
    QEventLoop *finishing = nullptr; // while finish() waits for the orders under way
    qint64 headKept = 0;
};

} // namespace Bridge
