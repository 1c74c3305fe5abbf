#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace Dravolink {

// Installs the program's translation and Qt's own for the first of `languages` (the system's
// by default: LANGUAGE, LC_ALL, LC_MESSAGES, LANG) that the program speaks. English, and any
// language it has no translation for, install none: the texts stay as written. A translation
// installed by an earlier call is removed first. Returns the language installed ("de"), or
// "" for English.
QString installTranslations(QCoreApplication &app);
QString installTranslations(QCoreApplication &app, const QStringList &languages);

} // namespace Dravolink
