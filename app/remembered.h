#pragma once

#include <QString>
#include <QVariant>

// What the window remembers from one start to the next: the operator's transport,
// controller and port, where the windows stood, and the views' choices. Never a password.
// Values go through here rather than through QSettings directly, so that a settings file
// the program cannot use is left as it is and the program runs on the defaults.
namespace Dravolink::Remembered {

enum class FileState {
    Usable, // there, or not there yet
    Unreadable,
    Corrupt,
    Newer, // written by a later version of the program, in a form this one may misread
};

// Reads the settings file and decides whether it is used; what it finds holds until the
// next check. Unchecked, the file is used.
FileState check();
FileState state();
// The file's path, for the operator's eyes.
QString fileName();
// The one line that tells the operator why the defaults are used; empty when usable.
QString warning(FileState state);

// Removes the settings file: the program starts from the defaults. False, with the reason,
// when it could not be removed; the file is then left alone for this run.
bool reset(QString *why);

QVariant value(const QString &key, const QVariant &fallback = QVariant());
void setValue(const QString &key, const QVariant &value);

} // namespace Dravolink::Remembered
