#pragma once

#include <QString>
#include <QtGlobal>

// The records of the controller's protocol, as the session hands them out: the status, the
// versions and the device name, an object's settings, the print parameters, a controller found
// by the search.
namespace Devices {

struct systime_type {
    qint32 hour = 0;
    qint32 minute = 0;
    qint32 second = 0;
    qint32 day = 0;
    qint32 month = 0;
    qint32 year = 0;
    QString time;
    QString date;
    bool operator==(const systime_type &) const = default;
};

struct status_type {
    bool printActive = false;
    QString selectedFile;
    qint32 printCount = 0;
    systime_type sysTime;
    bool operator==(const status_type &) const = default;
};

struct version_type {
    QString release;
    QString uPVersion;
    QString FPGAVersion;
    QString enetVersion;
    bool operator==(const version_type &) const = default;
};

// Who a controller is: its versions and the name it goes by.
struct identity_type {
    version_type version;
    QString deviceName;
};

struct object_type {
    bool Active = false;
    QString Name;
    qint32 Font = 0;
    bool Prompt = false;
    bool Locked = false;
    qint32 Layer = 0;
    QString Text;
    qint32 Decimals = 0;
    qint32 Count = 0;
    bool Direction = false;
    bool Leadin = false;
    qint32 Max = 0;
    qint32 Min = 0;
    qint32 Step = 0;
    qint32 Repeat = 0;
    QString Format;
    qint32 Offset = 0;
    qint32 HourOffset = 0;
    bool Barcode = false;
    QString Contents;
    qint32 ObjType = 0;
    qint32 ObjNr = 0;
    qint32 Symbology = 0;
    qint32 Module = 0;
};

struct parms_type {
    qint32 StartDelay = 0;
    bool Edge = false;
    bool Direction = false;
    qint32 UpsideDown = 0;
    qint32 OtherSide = 0;
    qint32 SpitDelay = 0;
    qint32 SpitLength = 0;
    bool Tickle = false;
    qint32 RepeatNumber = 0;
    qint32 RepeatDistance = 0;
    bool Endless = false;
    qint32 FireMode = 0;
    qint32 Position = 0;
    bool Quadrature = false;
    qint32 Velocity = 0;
};

struct ZTCon_type {
    QString IP;
    QString Name;
};

} // namespace Devices
