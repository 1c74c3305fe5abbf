// Replies fed to the framing in pieces of every size, as TCP reads and serial bytes bring
// them: the state, result code and reply must match those of the same bytes taken in one
// piece.

#include "devices/reply_framing.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using Devices::ReplyFraming;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Sometimes the start of the reply came with an earlier read (an upload's go-ahead).
    const std::string start = input.ConsumeBool() ? input.ConsumeRandomLengthString(64) : std::string();
    ReplyFraming framing(QByteArray(start.data(), qsizetype(start.size())));
    QByteArray fed(start.data(), qsizetype(start.size()));
    while (input.remaining_bytes() > 0 && framing.state() == ReplyFraming::State::Incomplete) {
        const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 64);
        const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(piece);
        framing.feed(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        fed.append(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    }
    // Nothing is lost: what a read brought past the reply's end is set apart, not dropped here.
    if (framing.bytes() + framing.excess() != fed)
        std::abort();

    const ReplyFraming whole(fed);
    if (whole.state() != framing.state() || whole.resultCode() != framing.resultCode()
        || whole.bytes() != framing.bytes())
        std::abort();
    if (framing.state() == ReplyFraming::State::Complete) {
        // Only a message that begins with "RES" ends a reply, never the letters inside a value,
        // and the reply ends with the "#" of that message.
        const QByteArray &reply = framing.bytes();
        if (!reply.endsWith('#') || !(reply.startsWith("RES") || reply.contains("#RES")))
            std::abort();
    } else if (!framing.excess().isEmpty()) {
        std::abort();
    }
    return 0;
}
