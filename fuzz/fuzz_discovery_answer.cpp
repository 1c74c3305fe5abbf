// Any datagram taken as an answer to the discovery ping: an address only from one long
// enough to hold it, and then always a dotted IPv4 address.

#include "devices/discovery_answer.h"
#include "devices/protocol.h"

#include <QHostAddress>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QString> address = Devices::pingAnswerAddress(answer);
    if (address.has_value() != (answer.size() >= Devices::Protocol::PingAnswerMinBytes))
        __builtin_trap();
    if (address) {
        const QHostAddress parsed(*address);
        if (parsed.protocol() != QAbstractSocket::IPv4Protocol
            || parsed.toIPv4Address() != (quint32(quint8(answer[10])) << 24 | quint32(quint8(answer[11])) << 16
                                          | quint32(quint8(answer[12])) << 8 | quint32(quint8(answer[13]))))
            __builtin_trap();
    }
    return 0;
}
