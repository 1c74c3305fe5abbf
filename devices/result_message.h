#pragma once

#include "devices/protocol.h"

#include <QByteArray>
#include <QString>

#include <string_view>
#include <type_traits>

namespace Devices {

// Where the result message of a reply begins: "RES" at the start of the reply or right after
// a "#", searched from `from` on; -1 when there is none. A data value may hold the letters
// (a print file named PRESS, a text "FRESH"), and taking those for the result would cut the
// reply short and read its code from the value.
template <typename Text>
qsizetype findResultMessage(const Text &reply, qsizetype from = 0)
{
    constexpr std::string_view marker(Protocol::ResultMarker);
    const auto markerAt = [&reply, &marker](qsizetype at) {
        if (at + qsizetype(marker.size()) > reply.size())
            return false;
        for (size_t i = 0; i < marker.size(); ++i) {
            if (reply.at(at + qsizetype(i)) != char16_t(marker[i]))
                return false;
        }
        return true;
    };
    // Only the start and the places right after a "#" can begin it: those are found by the
    // text's own search, far faster than a look at every character (every poll's reply
    // comes through here).
    const auto nextEnd = [&reply](qsizetype at) {
        if constexpr (std::is_same_v<Text, QByteArray>)
            return reply.indexOf(char(Protocol::MessageEnd.unicode()), at);
        else
            return reply.indexOf(QChar(Protocol::MessageEnd), at);
    };
    from = qMax<qsizetype>(0, from);
    if (from == 0 && markerAt(0))
        return 0;
    for (qsizetype end = nextEnd(qMax<qsizetype>(0, from - 1)); end >= 0; end = nextEnd(end + 1)) {
        if (markerAt(end + 1))
            return end + 1;
    }
    return -1;
}

} // namespace Devices
