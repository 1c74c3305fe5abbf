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

inline constexpr char Separators[] = ";:#";
inline constexpr QChar MessageEnd = u'#';
inline constexpr char ResultMarker[] = "RES";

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
    return QLatin1String(ObjectDataPrefix) + QString::number(type) + u';' + QString::number(obj) + MessageEnd;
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

// Caption of every upload failure the operator is shown, by the link or the window; the
// window translates it (ztctl's line stays as it is).
inline constexpr char UploadFailedCaption[] = QT_TRANSLATE_NOOP("Devices::Protocol", "File transmission error");

inline constexpr int LoginAccepted = 10;
inline constexpr int NoReply = -1;

// A reply never legitimately comes near this; past it the exchange fails.
inline constexpr qsizetype MaxReplyBytes = 1024 * 1024;
// One TCP read takes at most this many bytes, one upload block this many.
inline constexpr qsizetype ReadChunk = 64;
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
