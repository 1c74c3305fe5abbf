#include "app/remembered.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

namespace Dravolink::Remembered {

namespace {

// Raised when a stored value changes its meaning; an older program then leaves the file be.
constexpr int FormatVersion = 1;
const QString FormatKey = QStringLiteral("Dravolink/settingsVersion");

FileState current = FileState::Usable;
// While the file is not used, what the operator changes lasts until the program ends.
QHash<QString, QVariant> unsaved;

} // namespace

QString fileName()
{
    return QSettings().fileName();
}

FileState check()
{
    unsaved.clear();
    const QString path = fileName();
    const QFileInfo info(path);
    if (!info.exists()) {
        current = FileState::Usable;
        return current;
    }
    QFile file(path);
    // As root every file reads; what cannot be opened for reading (a folder, say) cannot.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        current = FileState::Unreadable;
        return current;
    }
    // Qt shares one parse of a file among all its QSettings and tells a format error only to
    // the first of them: a private copy is parsed instead, and tells it for certain.
    const QByteArray content = file.readAll();
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("check.conf"));
    QFile out(copy);
    if (!scratch.isValid() || !out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
        current = FileState::Usable; // nothing to check with: trusted, as without the check
        return current;
    }
    out.close();
    const QSettings parsed(copy, QSettings::IniFormat);
    parsed.allKeys(); // sections are parsed when first asked for: every one of them
    const int version = parsed.value(FormatKey, FormatVersion).toInt();
    if (parsed.status() != QSettings::NoError)
        current = FileState::Corrupt;
    else if (version > FormatVersion)
        current = FileState::Newer;
    else
        current = FileState::Usable;
    return current;
}

FileState state()
{
    return current;
}

QString warning(FileState s)
{
    QString why;
    switch (s) {
    case FileState::Usable:
        return QString();
    case FileState::Unreadable:
        why = QCoreApplication::translate("Dravolink::Remembered", "cannot be read");
        break;
    case FileState::Corrupt:
        why = QCoreApplication::translate("Dravolink::Remembered", "is damaged");
        break;
    case FileState::Newer:
        why = QCoreApplication::translate("Dravolink::Remembered", "is from a newer version of dravolink");
        break;
    }
    return QCoreApplication::translate("Dravolink::Remembered",
                                       "dravolink: the settings file %1 %2; starting from the defaults and "
                                       "leaving it as it is (--reset-settings clears it)")
        .arg(fileName(), why);
}

bool reset(QString *why)
{
    unsaved.clear();
    const QString path = fileName();
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        QFile file(path);
        if (!info.isFile() || !file.remove()) {
            if (why)
                *why = info.isFile() ? file.errorString()
                                     : QCoreApplication::translate("Dravolink::Remembered", "not a file");
            current = FileState::Unreadable;
            return false;
        }
    }
    current = FileState::Usable;
    return true;
}

QVariant value(const QString &key, const QVariant &fallback)
{
    if (current != FileState::Usable)
        return unsaved.value(key, fallback);
    return QSettings().value(key, fallback);
}

void setValue(const QString &key, const QVariant &v)
{
    if (current != FileState::Usable) {
        unsaved.insert(key, v);
        return;
    }
    QSettings stored;
    stored.setValue(FormatKey, FormatVersion);
    stored.setValue(key, v);
}

} // namespace Dravolink::Remembered
