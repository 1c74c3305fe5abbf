#pragma once

#include "devices/words.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <chrono>

// The controller protocol's fixed texts, endpoints and the bounds of every wait, in one place.
namespace Devices::Protocol {

using namespace std::chrono_literals;

inline constexpr quint16 TcpPort = 1500;
inline constexpr quint16 UdpPort = 1600;
inline constexpr char BroadcastAddress[] = "255.255.255.255";

inline constexpr QChar FieldSeparator = u';';
inline constexpr QChar MessageEnd = u'#';
inline constexpr char ResultMarker[] = "RES";

// Between two fields of a message: ";" or ":".
constexpr bool isFieldSeparator(QChar c)
{
    return c == FieldSeparator || c == u':';
}

// What ends a field: a separator, or the end of its message.
constexpr bool endsField(QChar c)
{
    return isFieldSeparator(c) || c == MessageEnd;
}

inline constexpr char MacRequest[] = "REQ:MAC#";
inline constexpr char Ping[] = "PNG:ZT#";
inline constexpr char LoginPrefix[] = "CMD:C;";
inline constexpr char StatusRequest[] = "REQ:status#";
inline constexpr char VersionRequest[] = "REQ:version#";
inline constexpr char DeviceNameRequest[] = "REQ:device name#";
inline constexpr char DeviceNameKey[] = "device name";
inline constexpr char DirRequest[] = "REQ:dir#";
inline constexpr char ObjectListRequest[] = "REQ:object list#";
inline constexpr char ObjectDataPrefix[] = "REQ:object data;";
inline constexpr char ParametersRequest[] = "REQ:parameters#";
inline constexpr char Logout[] = "CMD:D#";
inline constexpr char StartPrint[] = "CMD:R#";
inline constexpr char StopPrint[] = "CMD:S#";
inline constexpr char UpdateBuffer[] = "CMD:U#";
inline constexpr char Purge[] = "CMD:P#";
inline constexpr char SelectFilePrefix[] = "CMD:F;";
inline constexpr char WaitNext[] = "REQ:wait next#";
// The parameter message of each demo update.
inline constexpr char DemoParameter[] = "PAR:dir;0#";

// One object's settings: asked for by the object list and by the object codec alike.
inline QString objectDataRequest(qint32 type, qint32 obj)
{
    return QLatin1String(ObjectDataPrefix) + QString::number(type) + FieldSeparator + QString::number(obj)
        + MessageEnd;
}

// The keys of an object's reply to "REQ:object data", each followed by its value. The
// controller spells some its own way ("modul", "qudrature").
namespace ObjectKey {
inline constexpr char Active[] = "active";
inline constexpr char Name[] = "name";
inline constexpr char Font[] = "font";
inline constexpr char Prompt[] = "prompt";
inline constexpr char Lock[] = "lock";
inline constexpr char Layer[] = "layer";
inline constexpr char Text[] = "text";
inline constexpr char Decimals[] = "decimals";
inline constexpr char Counter[] = "counter";
inline constexpr char Direction[] = "direction";
inline constexpr char Leadin[] = "leadin";
inline constexpr char MaxCount[] = "maxcount";
inline constexpr char MinCount[] = "mincount";
inline constexpr char CountStep[] = "countstep";
inline constexpr char Repeats[] = "repeats";
inline constexpr char Format[] = "format";
inline constexpr char MinuteOffset[] = "minoffset";
inline constexpr char DayOffset[] = "dayoffset";
inline constexpr char HourOffset[] = "houroffset";
inline constexpr char Content[] = "content";
inline constexpr char ObjType[] = "objtype";
inline constexpr char ObjNr[] = "objnr";
inline constexpr char Symbology[] = "symbology";
inline constexpr char Module[] = "modul";
} // namespace ObjectKey

// The keys of the reply to "REQ:parameters#".
namespace ParmsKey {
inline constexpr char StartDelay[] = "startdelay";
inline constexpr char StartEdge[] = "startedge";
inline constexpr char Direction[] = "direction";
inline constexpr char UpsideDown[] = "upsidedown";
inline constexpr char OtherSide[] = "otherside";
inline constexpr char SpitDelay[] = "spitdelay";
inline constexpr char SpitLength[] = "spitlength";
inline constexpr char Tickle[] = "tickle";
inline constexpr char RepeatNumber[] = "repeatnr";
inline constexpr char RepeatDistance[] = "repeatdis";
inline constexpr char Endless[] = "endless";
inline constexpr char FireMode[] = "firemode";
inline constexpr char Position[] = "position";
inline constexpr char Quadrature[] = "qudrature";
inline constexpr char Velocity[] = "velocity";
} // namespace ParmsKey

// Writing an object: one message per setting, each after the object's own prefix
// ("OBJ:type;nr;"), and its activation.
inline constexpr char ObjectSetPrefix[] = "OBJ:";
inline constexpr char Activate[] = "activate";
inline constexpr char Deactivate[] = "deactivate";

inline QString objectSetPrefix(qint32 type, qint32 obj)
{
    return QLatin1String(ObjectSetPrefix) + QString::number(type) + FieldSeparator + QString::number(obj)
        + FieldSeparator;
}

// The settings of an object written after its prefix, each followed by its value.
namespace ObjectSet {
inline constexpr char Text[] = "TEX;";
inline constexpr char Decimals[] = "DIG;";
inline constexpr char Count[] = "CUR;";
inline constexpr char Direction[] = "DIR;";
inline constexpr char Leadin[] = "LDN;";
inline constexpr char Max[] = "MAX;";
inline constexpr char Min[] = "MIN;";
inline constexpr char Repeat[] = "REP;";
inline constexpr char Format[] = "FOR;";
inline constexpr char TimeOffset[] = "TIM;";
inline constexpr char DateOffset[] = "DAT;";
inline constexpr char Symbology[] = "TYP;";
} // namespace ObjectSet

// The print parameters written, one message each, followed by the value.
namespace ParmsSet {
inline constexpr char StartDelay[] = "PAR:start;";
inline constexpr char Edge[] = "PAR:edge;";
inline constexpr char Endless[] = "PAR:endless;";
inline constexpr char FireMode[] = "PAR:mode;";
inline constexpr char Position[] = "PAR:encoder;";
inline constexpr char Velocity[] = "PAR:velocity;";
} // namespace ParmsSet

// The values of the fire mode, and of a flag as the set messages carry it: a sign, or a
// digit for the counter's lead-in.
inline constexpr char FireModeVelocity[] = "vel";
inline constexpr char FireModePosition[] = "pos";
inline constexpr char SignOn[] = "+";
inline constexpr char SignOff[] = "-";
inline constexpr char DigitOn[] = "1";
inline constexpr char DigitOff[] = "0";

// An upload: the file announced by name, type and length; the controller's go-ahead; then
// the file's bytes.
inline constexpr char UploadAnnouncePrefix[] = "FIL:N;";
inline constexpr char UploadGoAhead[] = "FIL:G";

inline QString uploadAnnouncement(const QString &name, const QString &type, qint64 length)
{
    return QLatin1String(UploadAnnouncePrefix) + name + FieldSeparator + type + FieldSeparator
        + QString::number(length) + MessageEnd;
}

// Why a text the operator typed cannot reach the controller as typed, or an empty text
// when it can: "#" would end its message early, and the link carries Latin-1 only.
inline QString unsendableText(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c == char32_t(MessageEnd.unicode()))
            return Words::tr("\"#\" ends a message at the controller.");
        if (c > 0xFF)
            return Words::tr("The character \"%1\" cannot be sent to the controller.")
                .arg(QString::fromUcs4(&c, 1));
    }
    return {};
}

inline constexpr int LoginAccepted = 10;
inline constexpr int NoReply = -1;

// A reply never legitimately comes near this; past it the exchange fails.
inline constexpr qsizetype MaxReplyBytes = 1024 * 1024;
// One upload block takes this many bytes.
inline constexpr qsizetype FileBlock = 1024;

inline constexpr int MaxControllers = 16;
inline constexpr int PingAnswerMinBytes = 14;
inline constexpr int PingAddressOffset = 10;
inline constexpr std::chrono::milliseconds DiscoveryQuietTime = 400ms;

inline constexpr int SerialPortCount = 7;
inline constexpr qint32 SerialBaud = 9600;
inline constexpr qint64 SerialQueueBytes = 256;
inline constexpr std::chrono::milliseconds SerialProbeReadTimeout = 1000ms;

} // namespace Devices::Protocol

namespace Devices {

// Every wait of the link is bounded by one of these; tests shorten them.
struct Timeouts {
    std::chrono::milliseconds reply{5000};        // a whole reply over TCP, the whole serial probe
    std::chrono::milliseconds tcpConnect{3000};   // opening the TCP connection
    std::chrono::milliseconds macAnswer{1000};    // the UDP answer to "REQ:MAC#" (not required)
    std::chrono::milliseconds serialRead{5000};   // one byte over serial once connected
    std::chrono::milliseconds nameQuery{1000};    // connect plus reply of a discovery name query
    std::chrono::milliseconds uploadPerKiB{1100}; // final upload reply, per KiB at 9600 baud
};

// Where the link sends what it does not address to a chosen controller.
struct Endpoints {
    // Empty: 255.255.255.255 and the broadcast address of every network the machine is on.
    // An address set here is the only target.
    QString discoveryAddress;
    quint16 discoveryPort = Protocol::UdpPort;
    quint16 macPort = Protocol::UdpPort;       // "REQ:MAC#" before a TCP connect
    quint16 nameQueryPort = Protocol::TcpPort; // TCP port of a discovery name query
};

} // namespace Devices
