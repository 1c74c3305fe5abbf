// The print parameters decoded from any reply.

#include "devices/record_codecs.h"
#include "devices/reply_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    int point = 0;
    char lastEnd = 0;
    Devices::ReplyReader reader(reply, point, lastEnd);
    Devices::decodeParms(reader, {});
    if (point < 0 || point > reply.size())
        __builtin_trap();
    return 0;
}
