// The link's traffic: what it tells the observer its owner installs.
#include "devices/zt.h"

#include <QHostAddress>

// The failures of an entry stay as written here, in the traffic file too; the traffic window
// translates them ("Devices::Traffic") as it shows them.
namespace Devices {

// Replaces any earlier observer. An empty one silences all notes, since each note checks it first.
void ZT::setTrafficObserver(TrafficObserver observer)
{
    trafficObserver = std::move(observer);
}

void ZT::noteTraffic(Direction direction, Medium medium, const QString &text, const QString &failed,
                     const QString &peer) const
{
    if (trafficObserver)
        trafficObserver({std::chrono::steady_clock::now(), direction, medium, text, failed, peer});
}

void ZT::noteReply(const QString &text) const
{
    // A reply is tagged with the current failure's name, which is empty when there is none.
    noteTraffic(Direction::Received, medium(), text, failureName());
}

void ZT::noteDatagram(Direction direction, const QByteArray &bytes, const QHostAddress &address, quint16 port,
                      const QString &failed) const
{
    if (trafficObserver)
        trafficObserver(datagramEntry(direction, bytes, address, port, failed));
}

TrafficEntry datagramEntry(TrafficEntry::Direction direction, const QByteArray &bytes, const QHostAddress &address,
                           quint16 port, const QString &failed)
{
    // A socket open to both families gives IPv4 senders as "::ffff:a.b.c.d".
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return {std::chrono::steady_clock::now(), direction, TrafficEntry::Transport::Udp, QString::fromLatin1(bytes),
            failed, (v4 ? QHostAddress(ip).toString() : address.toString()) + u':' + QString::number(port)};
}

void ZT::noteFileData(qint64 sent, qint64 length) const
{
    // A full send has no failure text. A short send is marked "stopped" when no failure was
    // recorded, and otherwise gets that failure's name.
    const QString stopped = sent == length ? QString()
        : failure == Failure::None         ? QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "stopped"))
                                           : failureName();
    // Worked example: 3000 of 5000 bytes gives "[3000 of 5000 bytes of file data]".
    const QString text = sent == length ? QStringLiteral("[%1 bytes of file data]").arg(sent)
                                        : QStringLiteral("[%1 of %2 bytes of file data]").arg(sent).arg(length);
    noteTraffic(Direction::Sent, medium(), text, stopped);
}

QString ZT::failureName() const
{
    switch (failure) {
    case Failure::None:
        break;
    case Failure::Timeout:
        return QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "timeout"));
    case Failure::Closed:
        return QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "connection closed"));
    case Failure::Error:
        // A link error uses its own text when there is one.
        return failureText.isEmpty() ? QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "link error")) : failureText;
    case Failure::TooLong:
        return QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "reply too long"));
    case Failure::BadResult:
        return QLatin1String(QT_TRANSLATE_NOOP("Devices::Traffic", "no result code"));
    }
    // Reached for None and for any value the switch does not list.
    return QString();
}

} // namespace Devices
