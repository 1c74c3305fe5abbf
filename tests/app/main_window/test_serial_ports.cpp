// The RS232 port list of the main window: COM1 to COM7, then the serial devices the system
// reports (here a list the test offers). Connecting through such an entry is in
// test_main_window.
#include "app/main_window/dravolink1.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using namespace WindowTest;
using Devices::SerialDevice;
using Dravolink::Dravolink1;

namespace {

const QStringList Numbered{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"};

// Settings whose port list offers what `devices` holds at the time of asking.
Dravolink::Settings offering(Dravolink::Settings settings, std::shared_ptr<QList<SerialDevice>> devices)
{
    settings.serialDevices = [devices] { return *devices; };
    return settings;
}

} // namespace

class TestSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }
    // The list is read again whenever RS232 is chosen: an adapter plugged in since shows
    // up, one pulled out goes, and the chosen port stays chosen while it is there.
    void listFollowsTheSystem()
    {
        const auto devices = std::make_shared<QList<SerialDevice>>();
        Dravolink1 w(offering(loopbackSettings(), devices));
        QVERIFY(settle(w));
        auto *com = child<QComboBox>(w, "COMPortLst");
        auto *rs232 = child<QRadioButton>(w, "RS232But");
        auto *tcp = child<QRadioButton>(w, "EthernetBut");
        QCOMPARE(entries(com), Numbered);

        rs232->click();
        com->setCurrentIndex(2);
        tcp->click();
        QVERIFY(settle(w));
        *devices = {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")},
                    {QStringLiteral("/dev/ttyACM0"), QString()}};
        rs232->click();
        QCOMPARE(entries(com), (Numbered + QStringList{"/dev/ttyUSB0 (FT232R USB UART)", "/dev/ttyACM0"}));
        QCOMPARE(com->currentText(), QStringLiteral("COM3"));

        com->setCurrentIndex(8);
        tcp->click();
        QVERIFY(settle(w));
        devices->removeLast();
        rs232->click();
        QCOMPARE(entries(com), Numbered + QStringList{"/dev/ttyUSB0 (FT232R USB UART)"});
        QCOMPARE(com->currentIndex(), 0);
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestSerialPorts>(argc, argv);
}

#include "test_serial_ports.moc"
