#include "devices/object_kinds.h"

namespace Devices {

QString objectKindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("text");
    case ObjectKind::Counter:
        return QStringLiteral("counter");
    case ObjectKind::Time:
        return QStringLiteral("time");
    case ObjectKind::Date:
        return QStringLiteral("date");
    case ObjectKind::Barcode:
        return QStringLiteral("barcode");
    case ObjectKind::Logo:
        return QStringLiteral("logo");
    }
    return QString();
}

} // namespace Devices
