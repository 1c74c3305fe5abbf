#pragma once

#include "devices/protocol.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Devices {

// Where a reply ends and what its result code is, on bytes alone: the transports feed it
// what they read, so that tests and fuzzers reach it without a socket.
class ReplyFraming
{
public:
    enum class State { Incomplete, Complete, TooLong };

    // `start`: the beginning of the reply when an earlier read took it in.
    explicit ReplyFraming(QByteArray start = {});
    // Starts the next reply in the same buffer.
    void reset(const QByteArray &start = {});

    // Takes in the next bytes read; past the size cap the reply is TooLong for good.
    State feed(const char *data, qsizetype count);
    State state() const { return current; }
    const QByteArray &bytes() const { return reply; }
    // What came after the result message of a complete reply, in the same read.
    const QByteArray &excess() const { return excessBytes; }

    // The code of a complete reply's result message: "RES", one separator, a signed decimal
    // that fits 32 bits, "#". None when the text there is anything else.
    std::optional<int> resultCode() const;

private:
    State evaluate();

    QByteArray reply;
    QByteArray excessBytes;
    qsizetype marker = -1; // where the result message begins, once it has come
    State current = State::Incomplete;
};

// The read cursor over a reply: the field readers of the link, on text alone. It works on
// the link's own reply, cursor and last separator, so that both stay where callers see them.
class ReplyReader
{
public:
    ReplyReader(const QString &reply, int &point, char &lastEndChar)
        : rcv(reply), rcvPoint(point), LastEndChar(lastEndChar)
    {
    }

    // The next field from the cursor, ended by ";", ":" or "#"; empty with the cursor
    // unchanged when no separator follows.
    QString readNext();
    // The same field as a view into the reply, for readers that only look at it.
    QStringView nextField();
    // The value after `key` and one field, up to the next "#", searched from the cursor.
    // Empty with the cursor unchanged when the key or its value is not there.
    QString searchNext(const QString &key);
    // The cursor stands at the reply's result message.
    bool atResultMessage() const;
    const QString &reply() const { return rcv; }
    int point() const { return rcvPoint; }

    // A keyed value as the codecs read it: in reply order through searchNext; a key not found
    // from the cursor on is looked up once more among all messages of the reply, without
    // moving the cursor, so that one missing or misplaced key costs only its own field.
    std::optional<QString> value(const QString &key);

private:
    std::optional<QString> fromAnyMessage(const QString &key) const;

    const QString &rcv;
    int &rcvPoint;
    char &LastEndChar;
};

} // namespace Devices
