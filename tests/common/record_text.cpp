/*
 * Renders every field of an object record, or of a parms record, as one line of name=value pairs.
 * A test can then compare or print the two strings and see which field differs. Text-like fields
 * (Name, Text, Format, Contents) sit in brackets, so empty values and leading or trailing spaces
 * stay visible.
 */
#include "tests/common/record_text.h"

namespace TestSupport {

using Object = Devices::object_type;
using Parms = Devices::parms_type;

QString describe(const Object &o)
{
    // Each chained arg() fills the lowest-numbered marker still left, so %10 is never taken for %1
    // followed by 0. A new field needs a new marker and an arg() in the same position.
    return QStringLiteral("Active=%1 Name=[%2] Font=%3 Prompt=%4 Locked=%5 Layer=%6 Text=[%7] Decimals=%8 "
                          "Count=%9 Direction=%10 Leadin=%11 Max=%12 Min=%13 Step=%14 Repeat=%15 "
                          "Format=[%16] Offset=%17 HourOffset=%18 Barcode=%19 Contents=[%20] ObjType=%21 "
                          "ObjNr=%22 Symbology=%23 Module=%24")
        .arg(o.Active).arg(o.Name).arg(o.Font).arg(o.Prompt).arg(o.Locked).arg(o.Layer).arg(o.Text)
        .arg(o.Decimals).arg(o.Count).arg(o.Direction).arg(o.Leadin).arg(o.Max).arg(o.Min).arg(o.Step)
        .arg(o.Repeat).arg(o.Format).arg(o.Offset).arg(o.HourOffset).arg(o.Barcode).arg(o.Contents)
        .arg(o.ObjType).arg(o.ObjNr).arg(o.Symbology).arg(o.Module);
}

QString describe(const Parms &p)
{
    return QStringLiteral("StartDelay=%1 Edge=%2 Direction=%3 UpsideDown=%4 OtherSide=%5 SpitDelay=%6 "
                          "SpitLength=%7 Tickle=%8 RepeatNumber=%9 RepeatDistance=%10 Endless=%11 "
                          "FireMode=%12 Position=%13 Quadrature=%14 Velocity=%15")
        .arg(p.StartDelay).arg(p.Edge).arg(p.Direction).arg(p.UpsideDown).arg(p.OtherSide).arg(p.SpitDelay)
        .arg(p.SpitLength).arg(p.Tickle).arg(p.RepeatNumber).arg(p.RepeatDistance).arg(p.Endless)
        .arg(p.FireMode).arg(p.Position).arg(p.Quadrature).arg(p.Velocity);
}

} // namespace TestSupport
