/*
 * Checks byte by byte, without building any JSON object, that a line is a single JSON object with
 * no white space and valid UTF-8. It also picks out the spans of the "seq", "prev", "hash" and
 * "time" members. Scanner moves one pointer through the text: take matches one byte, and string,
 * number, value and object each consume one JSON construct, returning false at the first byte that
 * does not fit. outline drives it over the outer object's members, records the four keys and hands
 * every other value to value(). It accepts only when the closing brace is the text's last byte.
 */
#include "audit/line_scan.h"

#include <QByteArray>

namespace Audit {

namespace {

// Deeper nesting than a change ever has is left to QJsonDocument, which has its own limit.
constexpr int MaxDepth = 64;

class Scanner
{
public:
    // Holds pointers into `text`, so the text must outlive the scanner and the views that outline
    // returns.
    explicit Scanner(QByteArrayView text)
        : p(reinterpret_cast<const unsigned char *>(text.data()))
        , begin(p)
        , end(p + text.size())
    {
    }

    bool atEnd() const { return p == end; }
    qsizetype offset() const { return p - begin; }
    bool take(char c)
    {
        if (p == end || *p != static_cast<unsigned char>(c))
            return false;
        ++p;
        return true;
    }

    // A string; `plain` says it had no escapes, and `text` is what stands between its quotes.
    bool string(QByteArrayView *text = nullptr, bool *plain = nullptr)
    {
        if (!take('"'))
            return false;
        const unsigned char *start = p;
        bool escaped = false;
        while (p < end) {
            const unsigned char c = *p;
            if (c == '"') {
                if (text)
                    *text = QByteArrayView(reinterpret_cast<const char *>(start), p - start);
                if (plain)
                    *plain = !escaped;
                ++p;
                return true;
            }
            // Raw control bytes are not allowed inside JSON strings; they must be escaped.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
                escaped = true;
            } else if (c >= 0x80) {
                if (!utf8())
                    return false;
            } else {
                ++p;
            }
        }
        return false;
    }

    // A number; `integer` is its value when it is a whole number of up to 18 digits, else -1.
    bool number(qint64 *integer = nullptr)
    {
        const unsigned char *start = p;
        const bool negative = take('-');
        if (p == end)
            return false;
        // A leading 0 takes no more digits, so "01" stops after the 0 and the caller then fails on
        // the stray 1.
        if (*p == '0')
            ++p;
        else if (!digits())
            return false;
        // A number counts as whole so far only when it has no minus and at most 18 characters,
        // which keeps the digit sum below qint64's limit; a fraction or exponent clears it.
        bool whole = !negative && p - start <= 18;
        if (take('.')) {
            whole = false;
            if (!digits())
                return false;
        }
        if (take('e') || take('E')) {
            whole = false;
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        // A number Qt's reader cannot take (one past a double's range, say) is no number here
        // either: whatever the scan accepts, every reader of the trail must read alike.
        if (!whole) {
            bool ok = false;
            QByteArray::fromRawData(reinterpret_cast<const char *>(start), p - start).toDouble(&ok);
            if (!ok)
                return false;
        }
        if (integer) {
            *integer = -1;
            if (whole) {
                *integer = 0;
                // When whole, only digits lie between start and p, so "42" accumulates 4 and then
                // 42.
                for (const unsigned char *d = start; d < p; ++d)
                    *integer = *integer * 10 + (*d - '0');
            }
        }
        return true;
    }

    bool value(int depth)
    {
        // Nesting past MaxDepth fails the scan, so outline gives none and the line is left to
        // QJsonDocument.
        if (p == end || depth > MaxDepth)
            return false;
        switch (*p) {
        case '"':
            return string();
        case '{':
            return object(depth + 1);
        case '[':
            ++p;
            if (take(']'))
                return true;
            do {
                if (!value(depth + 1))
                    return false;
            } while (take(','));
            return take(']');
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // Anything else is tried as a number, which fails at once on a byte that starts no
            // number.
            return number();
        }
    }

    bool object(int depth)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            if (!string() || !take(':') || !value(depth))
                return false;
        } while (take(','));
        return take('}');
    }

private:
    bool digits()
    {
        const unsigned char *start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p > start;
    }

    bool word(const char *w)
    {
        for (; *w; ++w) {
            if (!take(*w))
                return false;
        }
        return true;
    }

    static bool isHex(unsigned char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool escape()
    {
        if (end - p < 2)
            return false;
        switch (p[1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            p += 2;
            return true;
        case 'u':
            if (end - p < 6 || !isHex(p[2]) || !isHex(p[3]) || !isHex(p[4]) || !isHex(p[5]))
                return false;
            p += 6;
            return true;
        default:
            return false;
        }
    }

    // One character of two to four bytes: no overlong forms, no surrogates, none past U+10FFFF.
    bool utf8()
    {
        const unsigned char lead = *p;
        int more;
        if (lead >= 0xc2 && lead <= 0xdf)
            more = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            more = 2;
        else if (lead >= 0xf0 && lead <= 0xf4)
            more = 3;
        else
            return false;
        if (end - p <= more)
            return false;
        // The lead keeps its payload bits (mask 0x1f, 0x0f or 0x07 for one, two or three more
        // bytes), and each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then
        // 0x20AC.
        char32_t code = lead & (0x3f >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3f);
        }
        // Lead bytes from 0xc2 up already rule out overlong two-byte forms; this check catches
        // overlong three- and four-byte forms, surrogates and values past U+10FFFF.
        if ((more == 2 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff)))
            || (more == 3 && (code < 0x10000 || code > 0x10ffff)))
            return false;
        p += more + 1;
        return true;
    }

    const unsigned char *p;
    const unsigned char *begin;
    const unsigned char *end;
};

} // namespace

std::optional<Outline> outline(QByteArrayView text)
{
    Scanner s(text);
    Outline o;
    if (!s.take('{'))
        return std::nullopt;
    bool seqSeen = false;
    bool prevSeen = false;
    bool timeSeen = false;
    if (!s.take('}')) {
        do {
            // The member's start at its key's opening quote, so hashFrom to hashTo covers the
            // whole "hash" member.
            const qsizetype memberFrom = s.offset();
            QByteArrayView key;
            bool plainKey = false;
            if (!s.string(&key, &plainKey) || !s.take(':'))
                return std::nullopt;
            const auto plainString = [&s](QByteArrayView &into) {
                bool plain = false;
                QByteArrayView value;
                if (!s.string(&value, &plain))
                    return false;
                // An escaped value yields an empty view, so callers only ever compare plain text.
                into = plain ? value : QByteArrayView();
                return true;
            };
            bool ok;
            // An escaped key never matches here, and its member is scanned like any other; a
            // repeated "seq" rejects the line.
            if (plainKey && key == "seq") {
                if (seqSeen)
                    return std::nullopt;
                seqSeen = true;
                qint64 seq = -1;
                ok = s.number(&seq);
                // A negative, fractional or overlong number gives 0.
                o.seq = seq > 0 ? seq : 0;
            } else if (plainKey && key == "prev") {
                ok = !prevSeen && plainString(o.prev);
                prevSeen = true;
            } else if (plainKey && key == "hash") {
                // hashFrom is set by the first "hash", so a second one fails.
                ok = o.hashFrom < 0 && plainString(o.hash);
                o.hashFrom = memberFrom;
                o.hashTo = s.offset();
            } else if (plainKey && key == "time") {
                ok = !timeSeen && plainString(o.time);
                timeSeen = true;
            } else {
                ok = s.value(1);
            }
            if (!ok)
                return std::nullopt;
        } while (s.take(','));
        if (!s.take('}'))
            return std::nullopt;
    }
    // Bytes after the closing brace reject the line.
    if (!s.atEnd())
        return std::nullopt;
    return o;
}

} // namespace Audit
