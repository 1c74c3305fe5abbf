#pragma once

#include "devices/zt.h"

namespace Devices {

class ReplyReader;

// The link's records from the text of a reply alone, as its requests fill them once the
// reply has come. A field whose key or position the reply lacks, or whose value does not
// parse, keeps what it held.
void decodeObject(ReplyReader &reader, qint32 type, object_type &object);
void decodeParms(ReplyReader &reader, parms_type &parms);
void decodeStatus(ReplyReader &reader, status_type &status);
void decodeVersion(ReplyReader &reader, version_type &version);

} // namespace Devices
