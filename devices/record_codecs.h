#pragma once

#include "devices/records.h"
#include "devices/reply_framing.h"

#include <QStringList>

#include <variant>

namespace Devices {

// The link's records from a reply they are given, read from the reader's cursor on: each
// over the record it is given. A field whose key or position the reply
// lacks, or whose value does not parse, keeps what that record held.
object_type decodeObject(ReplyReader &reader, qint32 type, object_type object);
parms_type decodeParms(ReplyReader &reader, parms_type parms);
status_type decodeStatus(ReplyReader &reader, status_type status);
// Every field of the versions is read by its position: none is kept from a record before.
version_type decodeVersion(ReplyReader &reader);

// The status as polled: each new reply decoded over what the replies before told. Polls
// bring the same reply many times in a row, which is decoded once.
class StatusDecoding
{
public:
    const status_type &decode(const Reply &reply);

private:
    status_type status;
    QString decoded;
};

// The set messages that write the named fields of a record ("Active": an object's
// activation), in the order the link sends them, or why a text among them cannot go out.
std::variant<QStringList, QString> objectSetMessages(qint32 type, qint32 obj, const object_type &object,
                                                      const QStringList &fields);
QStringList parmsSetMessages(const parms_type &parms, const QStringList &fields);
// The fields that a whole object of a kind, and the whole parameters, are written with.
QStringList objectWrittenFields(qint32 type);
QStringList parmsWrittenFields();

} // namespace Devices
