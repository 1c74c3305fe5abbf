/*
 * Dispatches MQTT order requests to one queue per controller and answers each of them. take parses
 * the topic, finds the controller and reads the order, then checks the response topic, retention
 * and shutdown. It then starts the order with run or parks it in that controller's waiting deque.
 * run hands the work to Seams::run, whose callback lands in done; done answers, keeps the audit
 * head and starts the next waiting order of that controller. The `running` counter and the
 * `finishing` loop tie finish to done, and every reply, refusals included, goes out through
 * answer.
 */
#include "bridge/order_queue.h"

#include "devices/change_journal.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <memory>
#include <utility>

namespace Bridge {

namespace {

// The refusal text for orders that arrive, or still wait, once finish has begun; shared by take
// and finish.
const QString Ending = QStringLiteral("not carried out: the publisher is ending");

} // namespace

// queues gets one empty Queue per controller, so an index from Seams::lookup must be below
// `controllers`, or queues.at throws.
OrderQueue::OrderQueue(TopicScheme scheme, QString user, OrderRules orderRules, std::size_t controllers,
                       Seams with, QString audit)
    : topics(std::move(scheme)), brokerUser(std::move(user)), rules(std::move(orderRules)), seams(std::move(with)),
      auditTopic(std::move(audit)), queues(controllers)
{
}

void OrderQueue::take(const Request &message)
{
    // A topic that is not PREFIX/LEVEL/request/OP is dropped without any answer.
    const std::optional<TopicScheme::Request> at = topics.request(message.topic);
    if (!at)
        return;
    // A name that none of this line's controllers has may be another publisher's.
    const std::optional<std::size_t> index = seams.lookup(at->level);
    if (!index)
        return;
    const Controller controller = seams.describe(*index);
    // Read first, so that even a request that is not carried out has its transaction echoed.
    std::variant<Order, Refusal> read = readOrder(at->op, message.payload, rules);
    // Order and Refusal both carry a transaction, and the generic lambda takes it from whichever
    // one the variant holds.
    const QJsonValue transaction = std::visit([](const auto &r) { return r.transaction; }, read);
    // The default answer topic, PREFIX/LEVEL/response/OP. A refused response topic is answered
    // here, without correlation data, since the sender's topic may not be written.
    const QString ownTopic = topics.response(at->level, at->op);
    QString topic = ownTopic;
    QByteArray correlation;
    // An MQTT 5 response topic replaces the default and brings its correlation data along; an
    // empty one keeps the default.
    if (!message.responseTopic.isEmpty()) {
        if (!topics.answerable(message.responseTopic))
            return refuse(ownTopic, {},
                          {QStringLiteral("the response topic %1 is not answered on; a topic outside %2/ or under "
                                          "%2/NAME/response/ is")
                               .arg(message.responseTopic, topics.prefix()),
                           transaction},
                          controller);
        topic = message.responseTopic;
        correlation = message.correlation;
    }
    // The checks run in this order, so a retained request whose response topic is not answerable
    // gets an answer on ownTopic about the topic, not about retention.
    if (message.retained)
        return refuse(topic, correlation,
                      {QStringLiteral("a retained request is not carried out: an order is sent once, not kept by the broker"),
                       transaction},
                      controller);
    if (ending)
        return refuse(topic, correlation, {Ending, transaction}, controller);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return refuse(topic, correlation, *refusal, controller);

    Pending pending{std::get<Order>(std::move(read)), topic, correlation};
    Queue &queue = queues.at(*index);
    // An idle controller starts the order at once; its deque only fills while an order runs, so it
    // is empty here.
    if (!queue.running)
        return run(*index, std::move(pending));
    // With Waiting at 16: one order running and 16 waiting means the next is refused as busy, not
    // queued.
    if (queue.waiting.size() >= Waiting)
        return refuse(topic, correlation,
                      {QStringLiteral("busy: %1 requests wait for this controller already").arg(Waiting),
                       pending.order.transaction},
                      controller);
    queue.waiting.push_back(std::move(pending));
}

void OrderQueue::run(std::size_t index, Pending pending)
{
    // The flag marks this controller busy until done clears it. The counter `running` counts busy
    // controllers over the whole line, and finish waits on it.
    queues.at(index).running = true;
    ++running;
    // For example, brokerUser "line1" and order user "op" give "mqtt:line1/op"; an order without a
    // user gives "mqtt:line1".
    QString user = QStringLiteral("mqtt:") + brokerUser;
    if (!pending.order.user.isEmpty())
        user += u'/' + pending.order.user;
    const Devices::ChangeSource source{user, pending.order.reason};
    // Shared, so the work lambda on the controller's thread and the then lambda back on this
    // thread reach the same Pending.
    auto order = std::make_shared<Pending>(std::move(pending));
    seams.run(
        index,
        [order, source](Devices::ControllerSession *online) {
            OrderResult result;
            // A null session means the controller is offline: the work returns at once with
            // offline set, and done turns that into an error answer.
            if (!online) {
                result.offline = true;
                return result;
            }
            // The scope object, alive while carryOut runs, ties the session's recorder to
            // `source`.
            const Devices::ChangeSourceScope scope(online->recorder(), source);
            return carryOut(*online, order->order);
        },
        [this, index, order](const OrderResult &result) { done(index, *order, result); });
}

void OrderQueue::done(std::size_t index, const Pending &pending, const OrderResult &result)
{
    // Described at completion, so the offline reason is the one current when the order comes back.
    const Controller controller = seams.describe(index);
    // For example, offline reason "no reply" gives "the controller is offline: no reply". The
    // audit head is kept only for orders that reached a controller.
    if (result.offline) {
        OrderResult offline = result;
        offline.error = QStringLiteral("the controller is offline");
        if (!controller.offline.isEmpty())
            offline.error += QStringLiteral(": ") + controller.offline;
        answer(pending.answerTopic, pending.correlation, offline, pending.order.transaction, controller);
    } else {
        answer(pending.answerTopic, pending.correlation, result, pending.order.transaction, controller);
        keepAuditHead();
    }
    // The queue is cleared before the next order starts, and run sets it again. finish's loop
    // quits only when this controller has nothing waiting and no other controller runs.
    --running;
    Queue &queue = queues.at(index);
    queue.running = false;
    if (queue.waiting.empty()) {
        if (finishing && running == 0)
            finishing->quit();
        return;
    }
    // Moved out before pop_front, since run takes it by value.
    Pending next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    run(index, std::move(next));
}

void OrderQueue::answer(const QString &topic, const QByteArray &correlation, const OrderResult &result,
                        const QJsonValue &transaction, const Controller &controller)
{
    seams.answer(topic, payload(answerJson(result, transaction, controller.name, controller.address, seams.now())),
                 correlation);
}

void OrderQueue::refuse(const QString &topic, const QByteArray &correlation, const Refusal &refusal,
                        const Controller &controller)
{
    // A refusal is an OrderResult with only its error set, so refusals and carried-out orders
    // share one answer format.
    OrderResult result;
    result.error = refusal.why;
    answer(topic, correlation, result, refusal.transaction, controller);
}

// The trail's head after a change, kept by the broker, where a cut-off end of the trail shows.
void OrderQueue::keepAuditHead()
{
    const std::shared_ptr<Devices::ChangeJournal> journal = Devices::ChangeJournal::defaultJournal();
    const std::optional<Audit::Appended> head = journal->lastAppended();
    // Nothing goes out when the journal has no head, or when its seq equals the one last kept, so
    // an order that appended nothing sends no retained message.
    if (!head || head->seq == headKept)
        return;
    headKept = head->seq;
    // The file is sent as an absolute path, so a reader of the retained message does not depend on
    // the publisher's working directory.
    seams.keep(auditTopic, payload(auditHeadJson(head->seq, head->hash, QFileInfo(journal->path()).absoluteFilePath())));
}

void OrderQueue::finish(std::chrono::milliseconds bound)
{
    // Set first, so a take during the wait below is refused rather than queued.
    ending = true;
    for (std::size_t i = 0; i < queues.size(); ++i) {
        // std::exchange empties each deque before its orders are refused, so done then finds
        // nothing to start after the order under way.
        for (const Pending &p : std::exchange(queues[i].waiting, {}))
            refuse(p.answerTopic, p.correlation, {Ending, p.order.transaction}, seams.describe(i));
    }
    // With no order under way there is nothing to wait for.
    if (running == 0)
        return;
    // The local loop keeps this thread's events flowing, so Seams::run's callbacks still reach
    // done. The loop ends on the timer after `bound`, or when done quits it after the last order.
    QEventLoop events;
    QTimer::singleShot(bound, &events, &QEventLoop::quit);
    finishing = &events;
    events.exec();
    // Cleared, so a later done does not call quit on a loop that no longer exists.
    finishing = nullptr;
}

} // namespace Bridge
