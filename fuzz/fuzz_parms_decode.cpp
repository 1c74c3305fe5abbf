// The print parameters decoded from any reply.

#include "devices/record_codecs.h"
#include "devices/reply_framing.h"

// Only the cursor the decoder leaves is checked; the decoded parameters are dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    Devices::ReplyReader reader(reply);
    Devices::decodeParms(reader, {});
    // The cursor may stand anywhere from 0 up to one past the reply's last character.
    if (reader.point() < 0 || reader.point() > reply.size())
        __builtin_trap();
    return 0;
}
