/*
 * Splits a QIODevice's data into lines through one buffer that is refilled in blocks of 1 MiB.
 * next hands out views into the buffer that stay good only until the next call, because fill may
 * move the unread bytes to the front or grow the buffer before each read.
 */
#include "audit/line_source.h"

#include <cstring>

namespace Audit {

namespace {
constexpr qsizetype Block = 1 << 20;
}

LineSource::LineSource(QIODevice &device)
    : m_device(device)
{
}

bool LineSource::next(QByteArrayView &line)
{
    for (;;) {
        const char *begin = m_buffer.constData() + m_pos;
        const qsizetype available = m_end - m_pos;
        if (const void *newline = available > 0 ? std::memchr(begin, '\n', size_t(available)) : nullptr) {
            line = QByteArrayView(begin, static_cast<const char *>(newline) - begin);
            m_pos += line.size() + 1;
            ++m_number;
            m_terminated = true;
            return true;
        }
        if (m_atEnd) {
            // After a read error, the bytes left without a '\n' are not returned as a line.
            if (available == 0 || !m_error.isEmpty())
                return false;
            line = QByteArrayView(begin, available);
            m_pos = m_end;
            ++m_number;
            m_terminated = false;
            return true;
        }
        fill();
    }
}

void LineSource::fill()
{
    const qsizetype rest = m_end - m_pos;
    if (m_pos > 0) {
        // Moves the unread part, a line begun but not yet ended, to the front, which frees the
        // space behind it for the read.
        std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(rest));
        m_pos = 0;
        m_end = rest;
    }
    // A line longer than the buffer makes it grow; lines are short, so it seldom does.
    if (m_buffer.size() - m_end < Block / 2)
        m_buffer.resize(m_buffer.isEmpty() ? Block : m_buffer.size() * 2);
    const qint64 n = m_device.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (n < 0) {
        m_error = m_device.errorString();
        m_atEnd = true;
    } else if (n == 0) {
        m_atEnd = true;
    } else {
        m_end += qsizetype(n);
    }
}

} // namespace Audit
