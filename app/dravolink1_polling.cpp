// Main window: the status poll of timer1.
#include "app/dravolink1_internal.h"

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Polling

void Dravolink1::timer1_Tick()
{
    timer1.stop();
    // An editor's exchanges may have failed while its dialog was open.
    if (dropIfLost())
        return;
    if (ZT_Device.connected) {
        const auto &status = ZT_Device.status;
        if (ZT_Device.EnetConn) {
            ZT_Device.reqStatusInfo();
            if (dropIfLost())
                return;
            if (status.printActive) {
                showValue(PrinterStatus, QStringLiteral("printer active"));
                showValue(PrintCounter, QString::number(status.printCount));
            } else {
                showValue(PrinterStatus, QStringLiteral("printer inactive"));
                showValue(PrintCounter, QString());
            }
            if (status.sysTime.minute != oldMinute) {
                showValue(SysTime, status.sysTime.time + QStringLiteral("   ") + status.sysTime.date);
                oldMinute = status.sysTime.minute;
            }
        }
        if (DemoRunning) {
            if (ZT_Device.EnetConn) {
                if (status.printCount != oldprintCount) {
                    UpdateTextObject();
                    oldprintCount = status.printCount;
                }
            } else {
                // Waiting for a print may outlast the read bound; that alone is no fault.
                msg = QLatin1String(Protocol::WaitNext);
                ZT_Device.SendMsg(msg);
                const int result = ZT_Device.ReceiveMsg();
                if (result == Protocol::NoReply && ZT_Device.isOpen())
                    lostText.clear();
                else if (result == 0)
                    UpdateTextObject();
            }
            if (dropIfLost())
                return;
        }
    }
    timer1.start();
}

} // namespace Dravolink
