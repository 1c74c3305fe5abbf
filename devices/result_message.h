#pragma once

#include "devices/protocol.h"

#include <QtGlobal>

#include <string_view>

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
        for (size_t i = 0; i < marker.size(); ++i) {
            if (reply.at(at + qsizetype(i)) != char16_t(marker[i]))
                return false;
        }
        return true;
    };
    for (qsizetype at = qMax<qsizetype>(0, from); at + qsizetype(marker.size()) <= reply.size(); ++at) {
        if ((at == 0 || reply.at(at - 1) == char16_t(Protocol::MessageEnd.unicode())) && markerAt(at))
            return at;
    }
    return -1;
}

} // namespace Devices
