// Status and version replies decoded from any text, then again over the values the first
// reply left, as the polling does many times a second.

#include "devices/record_codecs.h"
#include "devices/reply_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    Devices::status_type status;
    Devices::version_type version;
    for (int pass = 0; pass < 2; ++pass) {
        Devices::ReplyReader reader(reply);
        status = Devices::decodeStatus(reader, status);
        reader.seek(0);
        version = Devices::decodeVersion(reader);
    }
    // Times and dates are built only from fields that parsed.
    if (status.sysTime.time.contains(u'#') || status.sysTime.date.contains(u'#'))
        __builtin_trap();
    return 0;
}
