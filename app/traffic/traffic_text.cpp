/*
 * Turns a traffic entry into text: its time, direction, link and message. Each part comes
 * translated for the screen (Words::Shown) or in fixed words otherwise. message() escapes anything
 * outside printable ASCII and can cut the text with a count of what is left, and line() joins the
 * parts into one aligned line.
 */
#include "app/traffic/traffic_text.h"

#include "devices/words.h"

#include <QCoreApplication>

namespace Dravolink::TrafficText {

using Devices::TrafficEntry;

namespace {

struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Dravolink::TrafficText)
};

QString say(const char *source, Words words)
{
    // The sources are marked with QT_TRANSLATE_NOOP in the same context, so Tr::tr finds their
    // translations, while other words keep the source text.
    return words == Words::Shown ? Tr::tr(source) : QLatin1String(source);
}

// The link writes its failures in the log's words; the screen shows them translated.
QString failure(const TrafficEntry &entry, Words words)
{
    if (words == Words::Log)
        return entry.failure;
    if (entry.discarded > 0)
        return Tr::tr("late, %n bytes discarded", nullptr, int(entry.discarded));
    return Devices::trafficWords(entry.failure);
}

} // namespace

QDateTime localTime(std::chrono::steady_clock::time_point when)
{
    // The first call pins one steady-clock instant to the wall clock, and every time is then
    // placed by its distance from that instant, so an entry 1500 ms before it shows 1.5 s earlier.
    static const auto anchorSteady = std::chrono::steady_clock::now();
    static const qint64 anchorMs = QDateTime::currentMSecsSinceEpoch();
    const auto sinceAnchor = std::chrono::duration_cast<std::chrono::milliseconds>(when - anchorSteady);
    return QDateTime::fromMSecsSinceEpoch(anchorMs + sinceAnchor.count());
}

QString direction(const TrafficEntry &entry, Words words)
{
    const bool sent = entry.direction == TrafficEntry::Direction::Sent;
    if (entry.failed())
        return sent ? say(QT_TRANSLATE_NOOP("Dravolink::TrafficText", "sent (failed)"), words)
                    : say(QT_TRANSLATE_NOOP("Dravolink::TrafficText", "received (failed)"), words);
    return sent ? say(QT_TRANSLATE_NOOP("Dravolink::TrafficText", "sent"), words)
                : say(QT_TRANSLATE_NOOP("Dravolink::TrafficText", "received"), words);
}

QString link(const TrafficEntry &entry, Words words)
{
    switch (entry.transport) {
    case TrafficEntry::Transport::Tcp:
        return QStringLiteral("TCP");
    case TrafficEntry::Transport::Serial:
        return say(QT_TRANSLATE_NOOP("Dravolink::TrafficText", "serial"), words);
    case TrafficEntry::Transport::Udp:
        break;
    }
    return entry.peer.isEmpty() ? QStringLiteral("UDP") : QStringLiteral("UDP ") + entry.peer;
}

QString message(const TrafficEntry &entry, qsizetype maxChars, Words words)
{
    const QString &text = entry.text;
    // A negative maxChars shows the whole text, while 500 of a 1200-character text shows 500
    // characters and reports the 700 that remain.
    const qsizetype shown = maxChars < 0 ? text.size() : qMin(maxChars, text.size());
    QString out;
    out.reserve(shown + entry.failure.size() + 16);
    if (entry.failed())
        out += u'[' + failure(entry, words) + (text.isEmpty() ? QStringLiteral("]") : QStringLiteral("] "));
    for (qsizetype i = 0; i < shown; ++i) {
        const char16_t c = text.at(i).unicode();
        // A carriage return becomes \x0d, and a character above 0xff prints with more than two hex
        // digits.
        if (c >= 0x20 && c < 0x7f)
            out += QChar(c);
        else
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    if (shown < text.size())
        out += words == Words::Shown ? Tr::tr("... (%n more bytes)", nullptr, int(text.size() - shown))
                                     : QStringLiteral("... (%1 more bytes)").arg(text.size() - shown);
    return out;
}

QString line(const TrafficEntry &entry)
{
    const QDateTime local = localTime(entry.when);
    // With the offset, so that lines from different places or seasons compare.
    const QDateTime when = local.toOffsetFromUtc(local.offsetFromUtc());
    return when.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + direction(entry).leftJustified(17)
        + QStringLiteral("  ") + link(entry).leftJustified(6) + QStringLiteral("  ") + message(entry);
}

} // namespace Dravolink::TrafficText
