#include "cli/record_text.h"

#include "devices/decimal.h"
#include "devices/object_kinds.h"

#include <limits>

namespace Ztctl {

namespace {

bool parseFlag(const QString &text, bool &value, QString &why)
{
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("0")) {
        value = false;
        return true;
    }
    why = QStringLiteral("\"%1\" is not true or false").arg(text);
    return false;
}

bool parseNumber(const QString &text, qint32 &value, QString &why)
{
    if (Devices::assignInt32(text, value))
        return true;
    why = QStringLiteral("\"%1\" is not a whole number from %2 to %3")
              .arg(text)
              .arg(std::numeric_limits<qint32>::min())
              .arg(std::numeric_limits<qint32>::max());
    return false;
}

bool parseText(const QString &text, QString &value, QString &why)
{
    why = Devices::Protocol::unsendableText(text);
    if (!why.isEmpty())
        return false;
    value = text;
    return true;
}

bool assign(bool &field, const QString &text, QString &why)
{
    return parseFlag(text, field, why);
}
bool assign(qint32 &field, const QString &text, QString &why)
{
    return parseNumber(text, field, why);
}
bool assign(QString &field, const QString &text, QString &why)
{
    return parseText(text, field, why);
}

} // namespace

template <typename Record>
bool assignText(Record &record, const Member<Record> &member, const QString &text, QString &why)
{
    return std::visit([&](auto field) { return assign(record.*field, text, why); }, member);
}

template bool assignText(Devices::object_type &, const Member<Devices::object_type> &, const QString &, QString &);
template bool assignText(Devices::parms_type &, const Member<Devices::parms_type> &, const QString &, QString &);

std::optional<qint32> objectKindNamed(const QString &text)
{
    for (const Devices::ObjectKind k : Devices::AllObjectKinds) {
        if (text.compare(Devices::objectKindName(k), Qt::CaseInsensitive) == 0)
            return Devices::kindNumber(k);
    }
    const auto number = Devices::parseInt32(text);
    if (!number || !Devices::isObjectKind(*number))
        return std::nullopt;
    return *number;
}

QString notAKind(const QString &text)
{
    return QStringLiteral("KIND is 0 to 5 or text, counter, time, date, barcode, logo; not \"%1\"").arg(text);
}

std::optional<qint32> objectNumber(const QString &text, QString &why)
{
    const auto number = Devices::parseInt32(text);
    if (!number)
        why = QStringLiteral("NR is an object number; not \"%1\"").arg(text);
    return number;
}

void describeStatus(const Devices::status_type &status, QStringList &lines, QJsonObject &json)
{
    describe(status, Devices::statusFields(), lines, json);
    QStringList timeLines;
    QJsonObject sysTime;
    describe(status.sysTime, Devices::systimeFields(), timeLines, sysTime);
    json.insert(QStringLiteral("sysTime"), sysTime);
    // The clock as the window's status bar shows it.
    lines << QStringLiteral("time=") + status.sysTime.time << QStringLiteral("date=") + status.sysTime.date;
}

bool watchedChange(const std::optional<Devices::status_type> &shown, const Devices::status_type &now)
{
    return !shown || shown->printActive != now.printActive || shown->selectedFile != now.selectedFile
        || shown->printCount != now.printCount;
}

} // namespace Ztctl
