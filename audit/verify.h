#pragma once

// Checking a whole trail: every line's hash, the chain of "prev", and the sequence.
#include <QByteArray>
#include <QString>

namespace Audit {

struct Verification {
    enum class Problem {
        None,       // the trail holds
        Unreadable, // the file cannot be opened or read
        NotJson,    // a line that is not an entry
        CutShort,   // the last line ends without its '\n' and is not a whole entry
        Changed,    // a line's content does not match its own hash
        Removed,    // the sequence jumps forward: a line is missing before this one
        Reordered,  // lines out of their order
        Inserted,   // a line that does not belong between its neighbours
    };

    Problem problem = Problem::None;
    qint64 line = 0;  // the first line that fails, from 1; 0 when the trail holds
    QString reason;   // what is wrong with it, in words (without the line's number)
    qint64 lines = 0; // lines that held, before the first that fails (all when it holds)
    // The last line that held: a verifier cannot tell a trail cut off at its end by itself,
    // so these are to be noted elsewhere and compared later. 0 and 64 zeros when none held.
    qint64 lastSeq = 0;
    QByteArray lastHash;

    bool holds() const { return problem == Problem::None; }
};

// Reads the file from its start to its end once, in large blocks, and stops at the first line
// that fails.
Verification verify(const QString &path);

} // namespace Audit
