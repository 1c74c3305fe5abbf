#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Devices {

// The kind number of a print object: the first number of every object request and set
// message, the main window's choice of editor, and a barcode's content kind.
enum class ObjectKind : qint32 {
    Text = 0,
    Counter = 1,
    Time = 2,
    Date = 3,
    Barcode = 4,
    Logo = 5,
};

inline constexpr std::array<ObjectKind, 6> AllObjectKinds{
    ObjectKind::Text, ObjectKind::Counter, ObjectKind::Time,
    ObjectKind::Date, ObjectKind::Barcode, ObjectKind::Logo,
};

// True for the numbers 0 to 5; the controller may list objects of kinds we have no editor for.
constexpr bool isObjectKind(qint32 number)
{
    return number >= qint32(ObjectKind::Text) && number <= qint32(ObjectKind::Logo);
}

constexpr std::optional<ObjectKind> objectKindFrom(qint32 number)
{
    return isObjectKind(number) ? std::optional<ObjectKind>(ObjectKind(number)) : std::nullopt;
}

constexpr qint32 kindNumber(ObjectKind kind)
{
    return qint32(kind);
}

// The kind as the operator reads it: "text", "counter", "time", "date", "barcode", "logo".
// ztctl reads it back as typed, so it is the same in every language.
QString objectKindName(ObjectKind kind);
// The same in the language of the translator installed (the window's).
QString shownObjectKindName(ObjectKind kind);
// A kind number as every text of ztctl, jobs and orders names it: the kind's name, or
// "kind N" for a number that is no kind (the controller may list such objects).
QString kindName(qint32 kind);

} // namespace Devices
