/*
 * Derives the names tied to a print file from its path alone; only missingFontFile looks at the
 * disk.
 */
#include "devices/print_file_names.h"

#include <QDir>
#include <QFileInfo>

namespace Devices {

QString fontFileFor(const QString &printFile)
{
    const QFileInfo chosen(printFile);
    return chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".fnt"));
}

std::optional<LinkError> missingFontFile(const QString &printFile)
{
    if (QFileInfo(fontFileFor(printFile)).isFile())
        return std::nullopt;
    LinkError e = LinkError::of(LinkError::Kind::NoFontFile);
    e.file = QDir::toNativeSeparators(printFile);
    return e;
}

QString storedName(const QString &path)
{
    // Cuts at the first ".", so "job.v2.prn" becomes "JOB", while fontFileFor gives "job.v2.fnt".
    return QFileInfo(path).fileName().section(u'.', 0, 0).toUpper();
}

} // namespace Devices
