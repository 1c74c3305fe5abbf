// Replies fed to the framing in pieces of every size, as TCP reads and serial bytes bring
// them: the state and result code must match those of the same bytes taken in one piece.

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
    if (framing.bytes() != fed)
        std::abort();

    const ReplyFraming whole(fed);
    if (whole.state() != framing.state() || whole.resultCode() != framing.resultCode())
        std::abort();
    if (framing.state() == ReplyFraming::State::Complete) {
        // Only a message that begins with "RES" ends a reply, never the letters inside a value.
        if (!fed.endsWith('#') || !(fed.startsWith("RES") || fed.contains("#RES")))
            std::abort();
    }
    return 0;
}
