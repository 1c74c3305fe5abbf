#pragma once

#include "devices/records.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace Bridge {

// Where the publisher writes and reads on the broker, under its topic prefix:
//   PREFIX/NAME/online, PREFIX/NAME/version, PREFIX/NAME/status  retained, the controller's
//   PREFIX/NAME/request/OP                                      the plant's orders
//   PREFIX/NAME/response/OP                                     their answers
//   PREFIX/_bridge/CLIENT-ID/online, PREFIX/_bridge/CLIENT-ID/audit  the publisher's own
class TopicScheme
{
public:
    explicit TopicScheme(QString prefix) : prefixText(std::move(prefix)) { }

    const QString &prefix() const { return prefixText; }

    // A controller's or client id's name as one topic level: the wildcards and the level
    // separator would change which topics it names.
    static QString level(QString name);

    // PREFIX/LEVEL/LEAF: "online", "version", "status".
    QString controller(const QString &level, const QString &leaf) const;
    // What a publisher that takes orders subscribes to.
    QString requests() const;
    // The controller's level and the operation of a request's topic; nothing for a topic
    // that is no request.
    struct Request {
        QString level;
        QString op;
    };
    std::optional<Request> request(const QString &topic) const;
    QString response(const QString &level, const QString &op) const;
    // Whether an MQTT 5 response topic may be answered on: a topic of the publisher's own (a
    // status, a request) would let a sender write where the plant reads the line's state, so
    // only topics outside the prefix, or under PREFIX/NAME/response/, are.
    bool answerable(const QString &responseTopic) const;
    // PREFIX/_bridge/CLIENT-ID/LEAF: "online", "audit".
    QString bridge(const QString &clientId, const QString &leaf) const;

private:
    QString prefixText;
};

// A JSON object as one payload, without spaces.
QByteArray payload(const QJsonObject &json);

// The retained payloads. A status as read, with the controller's address; the time of the
// reading goes in when it is published (withTime), so that an unchanged status is seen as one.
QJsonObject statusJson(const Devices::status_type &status, const QString &address);
QJsonObject withTime(QJsonObject json, const QDateTime &at);
QJsonObject versionJson(const Devices::version_type &version, const QString &deviceName);
// The audit trail's head after an order: entry `seq` with `hash`, in the trail `file`.
QJsonObject auditHeadJson(qint64 seq, const QByteArray &hash, const QString &file);

} // namespace Bridge
