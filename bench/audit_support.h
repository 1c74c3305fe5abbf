#pragma once

// Trails for the benchmarks: entries as writes of a counter make them, on a line of
// controllers, and a long trail written at once.
#include "audit/entry.h"
#include "audit/reader.h"
#include "audit/trail.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>

namespace Bench {

inline constexpr int TrailControllers = 16;

inline QJsonObject trailController(int i)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("ZT-Line-%1").arg(i + 1)},
                       {QStringLiteral("address"), QStringLiteral("127.0.0.%1").arg(i + 1)}};
}

// An entry as a write of a counter would make it.
inline QJsonObject counterChange(qint64 n)
{
    QJsonObject fields = Audit::commonKeys(QStringLiteral("ztctl"));
    fields.insert(QStringLiteral("controller"), trailController(int(n % TrailControllers)));
    fields.insert(QStringLiteral("operation"), QStringLiteral("writeObject"));
    fields.insert(QStringLiteral("target"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("counter")},
                                                        {QStringLiteral("number"), int(n % 8) + 1}});
    fields.insert(QStringLiteral("before"), QJsonObject{{QStringLiteral("Count"), int(n % 1000)}});
    fields.insert(QStringLiteral("after"), QJsonObject{{QStringLiteral("Count"), 0}});
    fields.insert(QStringLiteral("result"), QStringLiteral("ok"));
    fields.insert(QStringLiteral("reason"), QStringLiteral("lot %1 starts").arg(4700 + n / 1000));
    return fields;
}

// A trail of `lines` changes a second apart, up to now, written straight with the appender's
// sealing, without a lock per line.
inline bool writeTrail(const QString &path, qint64 lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray prev = Audit::firstPrev();
    QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-lines);
    QByteArray block;
    for (qint64 n = 1; n <= lines; ++n) {
        const Audit::Sealed sealed
            = Audit::seal(counterChange(n), n, time.addSecs(n).toString(Qt::ISODateWithMs), prev);
        block += sealed.line;
        block += '\n';
        prev = sealed.hash;
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.flush();
}

// The entries of the trail that pass `filter`, read and counted, nothing more.
inline qint64 readEntries(const QString &path, const Audit::Filter &filter)
{
    Audit::Reader reader(path, filter);
    qint64 n = 0;
    while (reader.next())
        ++n;
    return n;
}

} // namespace Bench
