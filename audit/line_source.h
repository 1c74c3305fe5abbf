#pragma once

// A file read line by line in large blocks: a trail of a million lines is never held whole.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

namespace Audit {

class LineSource
{
public:
    explicit LineSource(QIODevice &device);

    // The next line without its '\n', valid until the next call; false at the end of the
    // file or when reading failed (error()).
    bool next(QByteArrayView &line);

    // Whether the line last returned ended in '\n' (only the file's last line may not).
    bool terminated() const { return m_terminated; }
    // The number of the line last returned, from 1.
    qint64 number() const { return m_number; }
    QString error() const { return m_error; }

private:
    void fill();

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qint64 m_number = 0;
    bool m_terminated = false;
    bool m_atEnd = false;
    QString m_error;
};

} // namespace Audit
