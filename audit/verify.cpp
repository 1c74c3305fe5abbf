/*
 * Walks a trail from its first line and stops at the first line that fails, filling a Verification
 * with where and why. Each line is first tried through a quick outline whose hash is checked
 * against the raw text. Failing that, it is parsed whole, and a line that is no entry, or whose
 * hash does not hold, ends the walk. A line that held must then carry seq one past the last and
 * prev equal to the last hash, both kept in the Verification from line to line. Any break is named
 * by classifyBreak, after a look at the seq of the line that follows.
 */
#include "audit/verify.h"

#include "audit/entry.h"
#include "audit/line_scan.h"
#include "audit/line_source.h"

#include <QDir>
#include <QFile>

namespace Audit {

namespace {

using Problem = Verification::Problem;

QString lineCount(qint64 n)
{
    return n == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(n);
}

// A line that is an entry with a hash of its own that holds, but does not follow the line
// before. What the line after it holds tells a line taken out from lines put out of order or
// one put in.
void classifyBreak(Verification &v, qint64 seq, qint64 nextSeq)
{
    const qint64 before = v.lastSeq;
    const qint64 expected = before + 1;
    // With lastSeq 4: seq 5 here means only prev broke, so this line was put in or the line before
    // was replaced.
    if (seq == expected) {
        v.problem = Problem::Inserted;
        v.reason = before == 0
            ? QStringLiteral("the first line's prev is not 64 zeros: a line was put in before it, or the lines before it were replaced")
            : QStringLiteral("its prev is not the hash of the line before: a line was put in here, or the line before was replaced");
    } else if (seq > expected) {
        // With lastSeq 4: seq 7 followed by seq 5 is a swap; seq 7 followed by anything else
        // counts 7 - 5 = 2 lines missing.
        if (nextSeq == expected) {
            v.problem = Problem::Reordered;
            v.reason = QStringLiteral("seq %1 stands before seq %2: lines out of order").arg(seq).arg(expected);
        } else {
            v.problem = Problem::Removed;
            v.reason = before == 0
                ? QStringLiteral("the trail starts at seq %1: %2 missing before it").arg(seq).arg(lineCount(seq - 1))
                : QStringLiteral("seq jumps from %1 to %2: %3 missing before it")
                      .arg(before)
                      .arg(seq)
                      .arg(lineCount(seq - expected));
        }
    } else if (seq == before) {
        v.problem = Problem::Inserted;
        v.reason = QStringLiteral("seq %1 repeats the line before: a line was put in").arg(seq);
    } else if (nextSeq == expected) {
        v.problem = Problem::Inserted;
        v.reason = QStringLiteral("seq %1 belongs further up, and the line after it goes on from seq %2: a line was put in")
                       .arg(seq)
                       .arg(before);
    } else {
        v.problem = Problem::Reordered;
        v.reason = QStringLiteral("seq goes back from %1 to %2: lines out of order").arg(before).arg(seq);
    }
}

} // namespace

Verification verify(const QString &path)
{
    Verification v;
    // The first line's prev is compared with this, so the head of a trail must chain to
    // firstPrev().
    v.lastHash = firstPrev();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        v.problem = Problem::Unreadable;
        // Points at the first line, since none of the file could be read.
        v.line = 1;
        v.reason = QStringLiteral("cannot open %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return v;
    }
    LineSource source(file);
    QByteArrayView text;
    while (source.next(text)) {
        v.line = source.number();
        qint64 seq = 0;
        QByteArrayView prev;
        QByteArrayView hash;
        Line line;
        // A line as the appender wrote it is checked on its text alone; any other is parsed,
        // and judged as written anew in canonical form.
        const std::optional<Outline> o = outline(text);
        // Only a positive seq, two well-formed hashes and a hash matching the raw text take this
        // path; anything else still gets a full parse below.
        if (o && o->seq > 0 && isHash(o->prev) && isHash(o->hash)
            && hashOfTextWithoutIs(text, o->hashFrom, o->hashTo, o->hash)) {
            seq = o->seq;
            prev = o->prev;
            hash = o->hash;
        } else {
            line = readLine(text);
            if (!line.isEntry()) {
                // Only the last line can lack its line break, so an unterminated line that is no
                // entry is reported as an interrupted write, not as bad JSON.
                if (source.terminated()) {
                    v.problem = Problem::NotJson;
                    v.reason = line.problem;
                } else {
                    v.problem = Problem::CutShort;
                    v.reason = QStringLiteral("cut short: the last line ends without a line break, %1").arg(line.problem);
                }
                return v;
            }
            if (!hashHolds(line, text)) {
                v.problem = Problem::Changed;
                v.reason = QStringLiteral("its content does not match its hash: the line was changed");
                return v;
            }
            seq = line.seq;
            prev = line.prev;
            hash = line.hash;
        }
        if (seq != v.lastSeq + 1 || prev != v.lastHash) {
            qint64 nextSeq = 0;
            // With no line after it, nextSeq stays 0, which never equals an expected seq of 1 or
            // more.
            if (source.next(text))
                nextSeq = readLine(text).seq;
            classifyBreak(v, seq, nextSeq);
            return v;
        }
        ++v.lines;
        v.lastSeq = seq;
        v.lastHash = hash.toByteArray();
    }
    if (!source.error().isEmpty()) {
        v.problem = Problem::Unreadable;
        // The read that failed lies past the last line delivered.
        v.line = source.number() + 1;
        v.reason = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), source.error());
        return v;
    }
    // The loop left the last line's number here; 0 marks a trail that holds.
    v.line = 0;
    return v;
}

} // namespace Audit
