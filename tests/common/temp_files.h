#pragma once

// Files a test writes into a folder of its own and reads back.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// Writes `bytes` to `name` in `dir`: the path, or "" when it could not be written whole.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The file's bytes; none when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace TestSupport
