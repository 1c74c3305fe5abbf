// Main window: what it remembers from one start to the next.
#include "app/main_window/dravolink1_internal.h"
#include "app/line/line_overview.h"
#include "app/remembered.h"
#include "app/traffic/traffic_view.h"

#include <QCloseEvent>

namespace Dravolink {

namespace {
// Keys of the values kept between starts; the transport is stored as one of the two strings below.
const QString GeometryKey = QStringLiteral("MainWindow/geometry");
const QString TransportKey = QStringLiteral("MainWindow/transport");
const QString ControllerNameKey = QStringLiteral("MainWindow/controllerName");
const QString ControllerAddressKey = QStringLiteral("MainWindow/controllerAddress");
const QString PortKey = QStringLiteral("MainWindow/port");
const QString OverTcp = QStringLiteral("tcp");
const QString OverRs232 = QStringLiteral("rs232");
} // namespace

void Dravolink1::restoreRemembered()
{
    // findData gives -1 when nothing was remembered or the port is no longer listed; the current
    // selection then stays.
    const int port = COMPortLst->findData(Remembered::value(PortKey).toString());
    if (port >= 0)
        COMPortLst->setCurrentIndex(port);
    // activated is sent only for the operator's choice, not for setCurrentIndex, so the restore
    // above stores nothing again.
    connect(COMPortLst, &QComboBox::activated, this,
            [this] { Remembered::setValue(PortKey, COMPortLst->currentData().toString()); });

    // Any other stored value, or none, leaves the transport buttons as built.
    if (Remembered::value(TransportKey).toString() == OverRs232)
        RS232But->setChecked(true);
    // Only the operator's own choice is remembered, not the window's doing.
    for (QRadioButton *button : {EthernetBut, RS232But}) {
        connect(button, &QRadioButton::clicked, this, [this] {
            Remembered::setValue(TransportKey, RS232But->isChecked() ? OverRs232 : OverTcp);
        });
    }
    // On a first start the array is empty, restoreGeometry fails and the window keeps its built
    // size.
    restoreGeometry(Remembered::value(GeometryKey).toByteArray());
}

// The remembered controller among those found: by its name and address, then by its name
// alone (its address may have changed), then by its address; else the first.
int Dravolink1::rememberedController() const
{
    const QString name = Remembered::value(ControllerNameKey).toString();
    const QString address = Remembered::value(ControllerAddressKey).toString();
    // Name scores 2 and address 1, so both (3) beat the name alone (2), which beats the address
    // alone (1). Only a higher score replaces the best, so ties keep the earlier device, and no
    // match or an empty list gives 0.
    int best = 0;
    int bestScore = 0;
    for (int i = 0; i < foundZTs.size(); ++i) {
        const auto &device = foundZTs.at(i);
        // An empty remembered name or address matches nothing, so on a first start every score is
        // 0.
        const bool sameName = !name.isEmpty() && device.Name == name;
        const bool sameAddress = !address.isEmpty() && device.IP == address;
        const int score = (sameName ? 2 : 0) + (sameAddress ? 1 : 0);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void Dravolink1::rememberConnection()
{
    if (EthernetBut->isChecked()) {
        Remembered::setValue(TransportKey, OverTcp);
        QString name;
        // When several devices share the address the last one's name is kept; with none, an empty
        // name is stored.
        for (const Devices::Discovery::Found &device : std::as_const(foundZTs)) {
            if (device.IP == connectedAddress)
                name = device.Name;
        }
        Remembered::setValue(ControllerNameKey, name);
        Remembered::setValue(ControllerAddressKey, connectedAddress);
    } else {
        Remembered::setValue(TransportKey, OverRs232);
        // Over RS232 the remembered controller name and address are left from the last TCP
        // connection.
        Remembered::setValue(PortKey, COMPortLst->currentData().toString());
    }
}

void Dravolink1::closeEvent(QCloseEvent *event)
{
    Remembered::setValue(GeometryKey, saveGeometry());
    // The other windows store their place only while they are shown.
    if (trafficView && trafficView->isVisible())
        trafficView->rememberPlace();
    if (overview && overview->isVisible())
        overview->rememberLayout();
    QMainWindow::closeEvent(event);
}

} // namespace Dravolink
