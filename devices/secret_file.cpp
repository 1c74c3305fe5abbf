/*
 * Reads a password file's first line, at most 4095 bytes, as UTF-8 without its line end.
 */
#include "devices/secret_file.h"

#include <QFile>

namespace Devices {

std::optional<QString> readSecretFile(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    // Any lines after the first are ignored.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace Devices
