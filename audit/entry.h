#pragma once

// One line of the trail: its canonical form, its hash, and what chains it to the line before.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace Audit {

// The length of a hash in hex (SHA-256).
inline constexpr qsizetype HashLength = 64;

// The "prev" of the first line: 64 zeros.
QByteArray firstPrev();

// Whether `text` is a hash as lines hold it: 64 lower-case hex digits.
bool isHash(QByteArrayView text);

// The text a line's hash is taken over: the entry without "hash" as compact JSON. A
// QJsonObject keeps its keys sorted and Compact writes no white space, so for the values an
// entry holds (strings, booleans, null, integers of up to 53 bits, objects and arrays of them)
// this is the canonical form: sorted keys, no spaces, UTF-8, and the same again when the line
// is read back and written anew. A line itself is the same text with "hash" in its place.
QByteArray canonicalText(const QJsonObject &entryWithoutHash);

// An object as compact JSON (UTF-8, no spaces, keys sorted): an entry's canonical text, and
// how the plant's payloads and answers go out.
QByteArray compactJson(const QJsonObject &object);

// SHA-256 of canonicalText(), in lower-case hex.
QByteArray hashOf(const QJsonObject &entryWithoutHash);

// This moment in UTC, ISO 8601 with milliseconds: "2026-03-04T09:05:01.123Z".
QString timeNow();

struct Sealed {
    QByteArray line; // without its '\n'
    QByteArray hash;
};

// `fields` as entry `seq` after the line whose hash is `prev`: the caller's keys with "seq",
// "time", "prev" and "hash" set (a caller's own value for one of these is replaced).
Sealed seal(QJsonObject fields, qint64 seq, const QString &time, const QByteArray &prev);

// A line read back. It is an entry when it is a JSON object with a whole number "seq" of at
// least 1 and a "prev" and a "hash" of 64 hex digits; whether its hash holds is checked apart.
struct Line {
    QJsonObject entry; // all its keys, "hash" too
    qint64 seq = 0;
    QByteArray prev;
    QByteArray hash;
    QString problem; // why it is no entry; empty when it is one

    bool isEntry() const { return problem.isEmpty(); }
};

Line readLine(QByteArrayView text);

// Whether an entry's content is what its hash was taken over; `text` is the line it was read
// from. A line as written is canonical, so the text without its "hash" member is what was
// hashed, and that is checked first; only a line that fails it is written anew in canonical
// form and checked again, so a line that means the same in other spacing or order still
// holds. (The two differ only for a line whose hash someone took over a text that is not
// canonical; such a line could as well have been forged canonical: no check of an unkeyed
// hash tells a forger who recomputes it.)
bool hashHolds(const Line &line, QByteArrayView text);

// Whether SHA-256 of `text` without the member from `from` to `to` (and the comma beside it) is
// `hash`: what hashHolds() checks first, for a caller that knows where the "hash" member is.
bool hashOfTextWithoutIs(QByteArrayView text, qsizetype from, qsizetype to, QByteArrayView hash);

} // namespace Audit
