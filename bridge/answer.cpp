/*
 * Carries a checked order out on a controller session and words the outcome as the JSON answer the
 * plant reads. carryOut picks the path by the order's operation: a job goes through Jobs::apply
 * and a set through Jobs::setObject, and resultOf turns either report into an OrderResult. A start
 * or stop is sent as a command, then the status is read back to decide whether it took. errorText
 * words link errors on every path, and answerJson wraps the result with the transaction, the
 * controller's name and address, and the time. On each path here, ok follows verified.
 */
#include "bridge/answer.h"

#include "jobs/changeover.h"

namespace Bridge {

namespace {

using Devices::ControllerSession;

// The answer's words and figures for a changeover or a set.
OrderResult resultOf(const Jobs::Report &report, const QString &notVerified)
{
    // Each of the report's differences goes in as its JSON form.
    OrderResult r;
    r.verified = report.result == Jobs::Result::Verified;
    r.ok = r.verified;
    for (const Jobs::Difference &d : report.differences)
        r.differences.append(d.json());
    // A link error, worded with the controller's answer, wins over the not-verified words; other
    // results without an error leave error empty.
    if (report.error)
        r.error = errorText(*report.error, true);
    else if (report.result == Jobs::Result::NotVerified)
        r.error = notVerified;
    return r;
}

OrderResult startOrStop(ControllerSession &controller, bool start)
{
    OrderResult r;
    using Command = ControllerSession::PrintCommand;
    const Devices::Outcome<ControllerSession::Reply> reply = controller.command(start ? Command::Start : Command::Stop);
    // A failed command leaves both flags false and reads no status.
    if (!reply) {
        r.error = errorText(reply.error(), true);
        return r;
    }
    // A reply alone does not prove the state, so the status read after it decides. An error here
    // is worded without the answer.
    const Devices::Outcome<ControllerSession::Status> status = controller.status();
    if (!status) {
        r.error = errorText(status.error(), false);
        return r;
    }
    // A start wants printActive true and a stop wants it false; any other state is a difference.
    r.verified = status->printActive == start;
    r.ok = r.verified;
    if (!r.verified) {
        r.differences.append(Jobs::Difference{QStringLiteral("printActive"), status->printActive, start}.json());
        r.error = start ? QStringLiteral("the controller does not print after the start")
                        : QStringLiteral("the controller still prints after the stop");
    }
    return r;
}

} // namespace

OrderResult carryOut(ControllerSession &controller, const Order &order)
{
    // A command falls out of the switch to startOrStop.
    switch (order.operation) {
    case Order::Operation::Job:
        return resultOf(Jobs::apply(controller, order.job),
                        QStringLiteral("the controller differs from the job after the apply; it is left stopped"));
    case Order::Operation::Set:
        return resultOf(Jobs::setObject(controller, order.setting),
                        QStringLiteral("the controller does not hold what was set"));
    case Order::Operation::Command:
        break;
    }
    return startOrStop(controller, order.start);
}

QString errorText(const Devices::LinkError &e, bool withAnswer)
{
    // The devices' own words, not ztctl's: a change of the terminal's lines must not change
    // what the plant reads.
    return Devices::describeLine(e, withAnswer);
}

QJsonObject answerJson(const OrderResult &result, const QJsonValue &transaction, const QString &name,
                       const QString &address, const QDateTime &at)
{
    // error becomes JSON null when empty, so the plant sees null rather than "". The time is
    // always in UTC with milliseconds.
    return {{QStringLiteral("status"), result.ok ? QStringLiteral("ok") : QStringLiteral("error")},
            {QStringLiteral("transaction"), transaction},
            {QStringLiteral("controller"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("address"), address}}},
            {QStringLiteral("verified"), result.verified},
            {QStringLiteral("differences"), result.differences},
            {QStringLiteral("error"), result.error.isEmpty() ? QJsonValue() : QJsonValue(result.error)},
            {QStringLiteral("time"), at.toUTC().toString(Qt::ISODateWithMs)}};
}

} // namespace Bridge
