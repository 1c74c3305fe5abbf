#pragma once

// The figure the demo logs for a timed exchange. Pure arithmetic on counter readings, so
// it can be checked without a clock.
#include <QString>
#include <QtGlobal>

namespace Dravolink {

// Logged when the exchange took longer than a second and no whole exchange fits into one.
inline const QString InfiniteFigure = QStringLiteral("Infinity");

// How many exchanges of `ticks` counts fit whole into one second; the fraction is dropped.
// An exchange shorter than one count still took some time: it counts as one.
inline double exchangeRate(qint64 ticksPerSecond, qint64 ticks)
{
    return double(ticksPerSecond / qMax<qint64>(ticks, 1));
}

// 1000 divided by the whole-number rate: the exchange's duration in milliseconds, exact only
// when it divides a second evenly. Up to 15 significant digits, no trailing zeros, and the
// same decimal point on every machine so the log reads alike everywhere.
inline QString exchangeFigure(double rate)
{
    if (rate <= 0)
        return InfiniteFigure;
    return QString::number(1000.0 / rate, 'g', 15);
}

} // namespace Dravolink
