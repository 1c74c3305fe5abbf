/*
 * Turns a traffic entry into text: a wall-clock time derived from its monotonic stamp, words for
 * its direction and link, and its message with non-printable bytes escaped. line() joins these
 * into one padded line.
 */
#include "app/traffic_text.h"

namespace Dravolink::TrafficText {

using Devices::TrafficEntry;

QDateTime localTime(std::chrono::steady_clock::time_point when)
{
    // Both anchors are taken together on the first call, and each stamp is placed by its steady
    // distance from them. For example, a stamp 1500 ms after the anchor reads as anchorMs + 1500,
    // and an earlier stamp gets a negative distance.
    static const auto anchorSteady = std::chrono::steady_clock::now();
    static const qint64 anchorMs = QDateTime::currentMSecsSinceEpoch();
    const auto sinceAnchor = std::chrono::duration_cast<std::chrono::milliseconds>(when - anchorSteady);
    return QDateTime::fromMSecsSinceEpoch(anchorMs + sinceAnchor.count());
}

QString direction(const TrafficEntry &entry)
{
    const QString word = entry.direction == TrafficEntry::Direction::Sent ? QStringLiteral("sent")
                                                                          : QStringLiteral("received");
    return entry.failed() ? word + QStringLiteral(" (failed)") : word;
}

QString link(const TrafficEntry &entry)
{
    switch (entry.transport) {
    case TrafficEntry::Transport::Tcp:
        return QStringLiteral("TCP");
    case TrafficEntry::Transport::Serial:
        return QStringLiteral("serial");
    case TrafficEntry::Transport::Udp:
        break;
    }
    // A UDP entry without a peer reads as plain "UDP".
    return entry.peer.isEmpty() ? QStringLiteral("UDP") : QStringLiteral("UDP ") + entry.peer;
}

QString message(const TrafficEntry &entry, qsizetype maxChars)
{
    const QString &text = entry.text;
    // A negative maxChars means no limit. For example, a text of 100 characters with maxChars 40
    // shows 40 characters followed by "... (60 more bytes)".
    const qsizetype shown = maxChars < 0 ? text.size() : qMin(maxChars, text.size());
    QString out;
    out.reserve(shown + entry.failure.size() + 16);
    if (entry.failed())
        out += u'[' + entry.failure + (text.isEmpty() ? QStringLiteral("]") : QStringLiteral("] "));
    for (qsizetype i = 0; i < shown; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x20 && c < 0x7f)
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    if (shown < text.size())
        out += QStringLiteral("... (%1 more bytes)").arg(text.size() - shown);
    return out;
}

QString line(const TrafficEntry &entry)
{
    const QDateTime local = localTime(entry.when);
    // With the offset, so that lines from different places or seasons compare.
    const QDateTime when = local.toOffsetFromUtc(local.offsetFromUtc());
    // Direction is padded to 17 characters, the length of "received (failed)", and link to 6, the
    // length of "serial". A UDP link with its peer is longer and pushes the message to the right.
    return when.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + direction(entry).leftJustified(17)
        + QStringLiteral("  ") + link(entry).leftJustified(6) + QStringLiteral("  ") + message(entry);
}

} // namespace Dravolink::TrafficText
