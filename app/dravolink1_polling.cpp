// Main window: the status poll of timer1.
#include "app/dravolink1_internal.h"

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Polling

void Dravolink1::timer1_Tick()
{
    timer1.stop();
    if (!ZT_Device.connected || dropIfClosed())
        return;
    const auto &status = ZT_Device.status;
    if (ZT_Device.EnetConn) {
        // A refusal leaves the record as it was; only a failed link ends the poll.
        if (const auto polled = session.status(); !polled && lost(polled.error()))
            return;
        if (status.printActive) {
            showValue(PrinterStatus, tr("printer active"));
            showValue(PrintCounter, QString::number(status.printCount));
        } else {
            showValue(PrinterStatus, tr("printer inactive"));
            showValue(PrintCounter, QString());
        }
        if (status.sysTime.minute != oldMinute) {
            showValue(SysTime, status.sysTime.time + QStringLiteral("   ") + status.sysTime.date);
            oldMinute = status.sysTime.minute;
        }
    }
    if (DemoRunning) {
        std::optional<Devices::LinkError> failed;
        if (ZT_Device.EnetConn) {
            if (status.printCount != oldprintCount) {
                failed = UpdateTextObject();
                oldprintCount = status.printCount;
            }
        } else {
            // Waiting for a print may outlast the read bound; that alone is no fault.
            const Reply next = session.waitNextPrint();
            if (next && next->code == 0)
                failed = UpdateTextObject();
            else if (!next && !session.isOpen())
                failed = next.error();
        }
        if (failed) {
            if (ZT_Device.connected)
                dropLink(Devices::describe(*failed));
            return;
        }
        if (dropIfClosed())
            return;
    }
    timer1.start();
}

} // namespace Dravolink
