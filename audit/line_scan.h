#pragma once

// A line looked at without building a QJsonObject: checking a million lines parses none of
// them when they stand as the appender wrote them.
#include <QByteArrayView>

#include <optional>

namespace Audit {

// The members of a line's outer object that the trail itself uses, as spans of its text.
struct Outline {
    qint64 seq = 0;       // 0 when missing or not a whole number of 1 or more
    QByteArrayView prev;  // a string's text without escapes; empty when missing or escaped
    QByteArrayView hash;
    QByteArrayView time;
    qsizetype hashFrom = -1; // the "hash" member, from its key's quote to after its value
    qsizetype hashTo = -1;
};

// The line's outline when it is JSON in the appender's compact form: one object, no white
// space, valid UTF-8, each of "seq", "prev" and "hash" at most once. Anything else, valid
// JSON or not, gives none, and is for QJsonDocument to judge.
std::optional<Outline> outline(QByteArrayView text);

} // namespace Audit
