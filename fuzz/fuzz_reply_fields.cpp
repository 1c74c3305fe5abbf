// The field readers walked over any reply in any order of calls: the cursor never leaves
// the reply, a field never holds a separator, a value never holds "#".

#include "devices/reply_framing.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using Devices::ReplyReader;

namespace {
// Keys that replies name, plus the three separators themselves, so that a search for a separator
// is tried too.
const char *const Keys[] = {"active", "name", "font", "text", "counter", "format", "device name",
                            "startdelay", "velocity", "RES", ";", "#", ":"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // At most 4096 bytes become the reply; the rest of the input chooses the calls and their
    // arguments.
    const std::string text = input.ConsumeRandomLengthString(4096);
    const QString reply = QString::fromLatin1(text.data(), qsizetype(text.size()));
    ReplyReader reader(reply);
    // At most 64 calls, stopping early once the input runs out.
    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        // The cursor before the call. The check after the switch requires that it never moves
        // back, except through seek, which sets before to its target.
        int before = reader.point();
        switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const QString field = reader.ReadNextMsg();
            if (field.contains(u';') || field.contains(u':') || field.contains(u'#'))
                std::abort();
            // A field read either leaves the cursor where it stood or moves it past the field and
            // the one separator that ended it.
            if (reader.point() != before && reader.point() != before + field.size() + 1)
                std::abort();
            break;
        }
        case 1: {
            const QString key = QString::fromLatin1(Keys[input.ConsumeIntegralInRange<size_t>(0, std::size(Keys) - 1)]);
            if (reader.SearchNextMsg(key).contains(u'#'))
                std::abort();
            // A search that moves the cursor must have stopped on a "#", the end of a message.
            if (reader.point() != before && reader.lastEndChar() != '#')
                std::abort();
            break;
        }
        case 2: {
            const std::string key = input.ConsumeRandomLengthString(16);
            const auto value = reader.value(QString::fromLatin1(key.data(), qsizetype(key.size())));
            if (value && value->contains(u'#'))
                std::abort();
            break;
        }
        case 3:
            reader.atResultMessage();
            break;
        default:
            // Callers may put the cursor back to any point of the reply.
            before = input.ConsumeIntegralInRange(0, int(reply.size()));
            reader.seek(before);
            break;
        }
        if (reader.point() < 0 || reader.point() > reply.size() || reader.point() < before)
            std::abort();
        const char lastEnd = reader.lastEndChar();
        // The last end character is either 0 or one of the three separators.
        if (lastEnd != 0 && lastEnd != ';' && lastEnd != ':' && lastEnd != '#')
            std::abort();
    }
    return 0;
}
