// One object's settings decoded from any reply, for every kind number and beyond. The first
// byte names the kind: a digit stands for itself, any other byte for its value modulo 8.

#include "devices/record_codecs.h"
#include "devices/reply_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint32 kind = data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : data[0] % 8;
    const QString reply = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    Devices::ReplyReader reader(reply);
    const Devices::object_type object = Devices::decodeObject(reader, kind, {});
    // "active" 2 marks a barcode's contents, which is active too.
    if (object.Barcode && !object.Active)
        __builtin_trap();
    return 0;
}
