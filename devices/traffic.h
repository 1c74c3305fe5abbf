#pragma once

#include <QByteArray>
#include <QString>

class QHostAddress;

#include <chrono>
#include <functional>

namespace Devices {

// One message on the wire, as the link tells the observer its owner installs: what went
// out, what came back, and a reply that did not come complete.
struct TrafficEntry {
    enum class Direction { Sent, Received };
    enum class Transport { Tcp, Serial, Udp };

    std::chrono::steady_clock::time_point when;
    Direction direction = Direction::Sent;
    Transport transport = Transport::Tcp;
    // The bytes as Latin-1 text, as they went over the wire; the login's password masked.
    // File data is one entry that gives its size instead.
    QString text;
    // Why this message failed: "timeout", "connection closed", ...; empty when it did not.
    QString failure;
    // Address and port of a datagram; empty for the link's own connection.
    QString peer;
    // Late bytes dropped before a request, when more than `text` keeps of them; 0 otherwise.
    qsizetype discarded = 0;

    bool failed() const { return !failure.isEmpty(); }
};

using TrafficObserver = std::function<void(const TrafficEntry &)>;

// A datagram sent to or received from `address`, as the traffic log shows it.
TrafficEntry datagramEntry(TrafficEntry::Direction direction, const QByteArray &bytes, const QHostAddress &address,
                           quint16 port, const QString &failed = {});

} // namespace Devices
