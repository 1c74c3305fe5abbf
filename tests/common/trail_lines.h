#pragma once

// An audit trail as a test reads it back: its lines, and each change with its result.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace TestSupport {

inline QList<QJsonObject> trailLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// A change as the trail holds it: its entry and the result line that refers to it.
struct Recorded {
    QJsonObject entry;
    QJsonObject result;
};

inline QList<Recorded> changesIn(const QList<QJsonObject> &lines)
{
    QList<Recorded> changes;
    for (const QJsonObject &line : lines) {
        if (line.value(QLatin1String("operation")) != QJsonValue(QLatin1String("result"))) {
            changes.append({line, {}});
            continue;
        }
        for (Recorded &c : changes) {
            if (c.entry.value(QLatin1String("seq")) == line.value(QLatin1String("ref")))
                c.result = line;
        }
    }
    return changes;
}

} // namespace TestSupport
