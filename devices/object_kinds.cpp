/*
 * Names the print object kinds. A single untranslated source string per kind serves both as the
 * fixed name that ztctl reads back and, passed through the translator, as the name shown to the
 * operator.
 */
#include "devices/object_kinds.h"

#include <QCoreApplication>

namespace Devices {

namespace {

const char *kindSource(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "text");
    case ObjectKind::Counter:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "counter");
    case ObjectKind::Time:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "time");
    case ObjectKind::Date:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "date");
    case ObjectKind::Barcode:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "barcode");
    case ObjectKind::Logo:
        return QT_TRANSLATE_NOOP("Devices::ObjectKind", "logo");
    }
    // A value outside the six named kinds gets an empty name.
    return "";
}

} // namespace

QString objectKindName(ObjectKind kind)
{
    return QLatin1String(kindSource(kind));
}

QString shownObjectKindName(ObjectKind kind)
{
    return QCoreApplication::translate("Devices::ObjectKind", kindSource(kind));
}

QString kindName(qint32 kind)
{
    if (const std::optional<ObjectKind> known = objectKindFrom(kind))
        return objectKindName(*known);
    // A number such as 7 gives "kind 7".
    return QStringLiteral("kind %1").arg(kind);
}

} // namespace Devices
