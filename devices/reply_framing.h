#pragma once

#include "devices/protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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

// A reply as the link hands it over: its text, result message included, and its result code.
struct Reply {
    QString text;
    int code = Protocol::NoReply;
};

// The read cursor over a reply it is given: the field readers of the link, on text alone.
class ReplyReader
{
public:
    explicit ReplyReader(QString reply = {}) : rcv(std::move(reply)) { }
    explicit ReplyReader(const Reply &reply) : rcv(reply.text) { }

    // The next field from the cursor, ended by ";", ":" or "#"; empty with the cursor
    // unchanged when no separator follows.
    QString ReadNextMsg() { return nextField().toString(); }
    // The same field as a view into the reply, for readers that only look at it.
    QStringView nextField();
    // The value after `key` and one field, up to the next "#", searched from the cursor.
    // Empty with the cursor unchanged when the key or its value is not there.
    QString SearchNextMsg(const QString &key);
    // The cursor stands at the reply's result message: the fields of its data messages are
    // all read. Letters "RES" inside a value (a file named PRESS) are no result message.
    bool atResultMessage() const;
    // The fields of the reply's data messages from the cursor on, up to its result message,
    // or to its end when none comes.
    QStringList dataFields();
    const QString &reply() const { return rcv; }
    int point() const { return rcvPoint; }
    // The separator that ended the last field read; 0 before the first.
    char lastEndChar() const { return LastEndChar; }
    // Puts the cursor at `point` (within the reply), as a reader that looks again does.
    void seek(int point) { rcvPoint = qBound(0, point, int(rcv.size())); }

    // A keyed value as the codecs read it: in reply order through SearchNextMsg; a key not found
    // from the cursor on is looked up once more among all messages of the reply, without
    // moving the cursor, so that one missing or misplaced key costs only its own field.
    std::optional<QString> value(const QString &key);

private:
    std::optional<QString> fromAnyMessage(const QString &key) const;

    QString rcv;
    int rcvPoint = 0;
    char LastEndChar = 0;
};

} // namespace Devices
