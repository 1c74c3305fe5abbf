#pragma once

#include <QCoreApplication>
#include <QString>

namespace Devices {

// The library's words to the operator: translated where the program installs a translator
// (the window), as written where it does not (ztctl). One context for all of them, so that
// a text marked with QT_TRANSLATE_NOOP("Devices::ZT", ...) is found by Words::tr().
struct Words {
    Q_DECLARE_TR_FUNCTIONS(Devices::ZT)
};

// A failure the link writes in its own words into the traffic and into an error's detail
// (marked with QT_TRANSLATE_NOOP("Devices::Traffic", ...)), as the operator reads it.
inline QString trafficWords(const QString &written)
{
    return QCoreApplication::translate("Devices::Traffic", written.toUtf8().constData());
}

} // namespace Devices
