#pragma once

#include "bridge/order.h"
#include "devices/controller_session.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace Bridge {

// How an order came out, on the controller's thread.
struct OrderResult {
    bool offline = false; // the controller was not online: nothing was sent
    bool ok = false;
    bool verified = false;
    QJsonArray differences;
    QString error;
};

// Carries `order` out on `controller`'s session, on its thread, and checks what it holds
// afterwards.
OrderResult carryOut(Devices::ControllerSession &controller, const Order &order);

// An error of the link as the answer words it: describe()'s words, the answer as it came
// where `withAnswer`, and for a print file without its font file, the file it looked for.
QString errorText(const Devices::LinkError &error, bool withAnswer);

// The answer to a request, as the plant reads it: `name` and `address` are the controller's,
// `at` the moment of the answer.
QJsonObject answerJson(const OrderResult &result, const QJsonValue &transaction, const QString &name,
                       const QString &address, const QDateTime &at);

} // namespace Bridge
