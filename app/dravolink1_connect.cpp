// Main window: connection panel, device search, connecting and a lost link.
#include "app/dravolink1_internal.h"

#include "app/password_ctrl.h"
#include "devices/decimal.h"
#include <QApplication>
#include <QMessageBox>
#include <QSignalBlocker>

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Connection panel and device search

void Dravolink1::FindZts()
{
    // The search lets events run; no transport change or connect may start meanwhile.
    QPointer<QWidget> focus = QApplication::focusWidget();
    ConnectGroup->setEnabled(false);
    ZT_Device.SearchZTs();
    ConnectGroup->setEnabled(true);
    if (focus)
        focus->setFocus();

    const int found = qBound(0, ZT_Device.FoundZTs, Protocol::MaxControllers);
    {
        const QSignalBlocker blocker(IPNr);
        IPNr->clear();
        for (int i = 0; i < found; ++i) {
            const auto &device = ZT_Device.ZTCon.ZTDevice.at(std::size_t(i));
            IPNr->addItem(device.Name + device.IP);
        }
        IPNr->addItem(SearchEntry);
    }
    if (found > 0) {
        {
            const QSignalBlocker blocker(IPNr);
            IPNr->setCurrentIndex(-1);
        }
        IPNr->setCurrentIndex(0);
        Connect->setEnabled(true);
    } else {
        if (EthernetBut->isChecked())
            Connect->setEnabled(false);
        const QSignalBlocker blocker(IPNr);
        IPNr->setCurrentIndex(-1);
        IPNr->setEditText(QStringLiteral("No devices found"));
    }
}

void Dravolink1::IPNr_SelectedIndexChanged(int)
{
    if (IPNr->currentText() == SearchEntry)
        FindZts();
}

void Dravolink1::EthernetBut_CheckedChanged(bool checked)
{
    if (!checked)
        return;
    timer1.stop();
    IPNr->setEnabled(true);
    COMPortLst->setEnabled(false);
    IPNr->setFocus();
    FindZts();
    timer1.start();
}

void Dravolink1::RS232But_CheckedChanged(bool checked)
{
    if (!checked)
        return;
    timer1.stop();
    IPNr->setEnabled(false);
    fillComPorts(); // an adapter plugged in since shows up
    COMPortLst->setEnabled(true);
    COMPortLst->setFocus();
    Connect->setEnabled(true);
    timer1.start();
}

// COM1 to COM7, then the serial devices the system reports; the chosen entry stays chosen
// while it is there.
void Dravolink1::fillComPorts()
{
    const QSignalBlocker blocker(COMPortLst);
    const QString chosen = COMPortLst->currentText();
    COMPortLst->clear();
    for (int n = 1; n <= Protocol::SerialPortCount; ++n)
        COMPortLst->addItem(QStringLiteral("COM%1").arg(n));
    for (const Devices::SerialDevice &device : ZT_Device.listSerialDevices())
        COMPortLst->addItem(Devices::serialDeviceEntry(device));
    COMPortLst->setCurrentIndex(qMax(0, COMPortLst->findText(chosen)));
}

namespace {
// The selected entry among the first `choices` of an editable box, or -1 when the box
// shows anything else: text typed over a selection does not change the selection, so
// taking it would connect somewhere other than the box reads.
int shownChoice(const QComboBox *box, int choices)
{
    const int i = box->currentIndex();
    if (i < 0 || i >= choices)
        return -1;
    return box->currentText() == box->itemText(i) ? i : -1;
}
} // namespace

int Dravolink1::selectedController() const
{
    return shownChoice(IPNr, qMin(ZT_Device.FoundZTs, Protocol::MaxControllers));
}

// ---------------------------------------------------------------------------------
// Connecting and disconnecting

void Dravolink1::Connect_Click()
{
    ZTConnect();
    RunExample->setFocus();
}

void Dravolink1::ZTConnect()
{
    if (ZT_Device.connected)
        disconnectLink();
    else if (EthernetBut->isChecked())
        connectTcp();
    else
        connectSerial();
}

void Dravolink1::connectTcp()
{
    const int device = selectedController();
    if (device < 0) {
        showMessage(QStringLiteral("Choose a controller from the list."), Caption, false);
        return;
    }
    const QString address = ZT_Device.ZTCon.ZTDevice.at(std::size_t(device)).IP;

    if (Pass)
        Pass->deleteLater();
    Pass = new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
    while (!ZT_Device.connected) {
        if (Pass->exec() != QDialog::Accepted)
            return;
        if (ZT_Device.Connect(true, address, tcpPort, ZTPassword) == Protocol::NoReply)
            return;
        showValue(ConnectStat, Connecting);
        const int result = ZT_Device.ReceiveMsg();
        if (result == Protocol::NoReply) {
            ZT_Device.Disconnect();
            showValue(ConnectStat, Disconnected);
        } else if (result == Protocol::LoginAccepted) {
            enterConnected();
            if (!ZT_Device.connected)
                return; // lost while the connection was being set up; already told
        } else {
            msg = QLatin1String(Protocol::Logout);
            ZT_Device.SendMsg(msg);
            ZT_Device.ReceiveMsg();
            ZT_Device.Disconnect();
            showValue(ConnectStat, Disconnected);
            Pass->deleteLater();
            Pass = new PasswordCtrl(QStringLiteral("Password error"), ZTPassword, this);
        }
    }
}

void Dravolink1::connectSerial()
{
    const int port = shownChoice(COMPortLst, COMPortLst->count());
    if (port < 0) {
        showMessage(QStringLiteral("Choose a COM port from the list."), Caption, false);
        return;
    }
    if (ZT_Device.Connect(false, QString(), port, QString()) == Protocol::NoReply)
        return;
    enterConnected();
}

void Dravolink1::enterConnected()
{
    showValue(ConnectStat, Connected);
    ZT_Device.connected = true;
    Connect->setText(QStringLiteral("Disconnect"));
    if (EthernetBut->isChecked())
        IPNr->setEnabled(false);
    else
        COMPortLst->setEnabled(false);
    VersionGroup->setEnabled(true);
    FileGroup->setEnabled(true);
    ExampleGroup->setEnabled(true);
    CmdGroup->setEnabled(true);
    EthernetBut->setEnabled(false);
    RS232But->setEnabled(false);

    for (auto fill : {&Dravolink1::SetVersionInfo, &Dravolink1::SetFileList, &Dravolink1::SetObjectList}) {
        (this->*fill)();
        if (dropIfLost() || !ZT_Device.connected)
            return;
    }
    TextObjects->setCurrentRow(0);
    timer1.start();
}

void Dravolink1::disconnectLink()
{
    timer1.stop();
    if (dropIfLost())
        return;
    if (EthernetBut->isChecked()) {
        msg = QLatin1String(Protocol::Logout);
        ZT_Device.SendMsg(msg);
        ZT_Device.ReceiveMsg();
    }
    const QString unanswered = lostText;
    lostText.clear();
    enterDisconnected();
    if (!unanswered.isEmpty())
        showMessage(unanswered, QString(), true);
}

void Dravolink1::enterDisconnected()
{
    timer1.stop();
    closeEditors();
    if (EthernetBut->isChecked())
        IPNr->setEnabled(true);
    else
        COMPortLst->setEnabled(true);
    ZT_Device.Disconnect();
    showValue(ConnectStat, Disconnected);
    ZT_Device.connected = false;
    Connect->setText(QStringLiteral("Connect"));
    FileGroup->setEnabled(false);
    ExampleGroup->setEnabled(false);
    VersionGroup->setEnabled(false);
    CmdGroup->setEnabled(false);
    EthernetBut->setEnabled(true);
    RS232But->setEnabled(true);
    setWindowTitle(Caption);
}

void Dravolink1::SetVersionInfo()
{
    ZT_Device.reqVersionInfo();
    if (linkLost())
        return;
    showValue(ReleaseLabel, ZT_Device.version.release);
    showValue(uPVersionLabel, ZT_Device.version.uPVersion);
    showValue(FPGAVersionLabel, ZT_Device.version.FPGAVersion);
    showValue(EnetVersionLabel, ZT_Device.version.enetVersion);
    setWindowTitle(Caption + QStringLiteral(" - ") + ZT_Device.DeviceName);
}

void Dravolink1::SetFileList()
{
    {
        const QSignalBlocker blocker(PrintFiles);
        PrintFiles->clear();
    }
    ZT_Device.reqFileDir();
    if (linkLost())
        return;
    {
        const QSignalBlocker blocker(PrintFiles);
        // Pairs of fields; the second of each is a file name.
        const QStringList fields = ZT_Device.dataFields();
        for (qsizetype i = 1; i < fields.size(); i += 2)
            PrintFiles->addItem(fields.at(i));
        PrintFiles->addItem(NewFileEntry);
        PrintFiles->setCurrentIndex(-1);
        PrintFiles->clearEditText();
    }

    ZT_Device.reqStatusInfo();
    if (linkLost())
        return;
    const int current = PrintFiles->findText(ZT_Device.status.selectedFile);
    if (current >= 0)
        PrintFiles->setCurrentIndex(current);
}

void Dravolink1::SetObjectList()
{
    {
        const QSignalBlocker blocker(ObjectsList);
        ObjectsList->clear();
    }
    ZT_Device.reqObjectList();
    if (linkLost())
        return;
    {
        const QSignalBlocker blocker(ObjectsList);
        // Four fields to an object: slot, kind, number, name.
        const QStringList fields = ZT_Device.dataFields();
        int slot = 1;
        for (qsizetype i = 0; slot <= MaxObjects && i < fields.size(); i += 4) {
            const QString kind = fields.value(i + 1);
            const QString number = fields.value(i + 2);
            const QString name = fields.value(i + 3);
            qint32 value = 0;
            ObjectType[std::size_t(slot)] = Devices::assignInt32(kind, value) ? value : 0;
            value = 0;
            ObjectNr[std::size_t(slot)] = Devices::assignInt32(number, value) ? value : 0;
            ObjectsList->addItem(name);
            ++slot;
        }
        ObjectsList->setCurrentIndex(-1);
        ObjectsList->clearEditText();
    }
    if (ObjectsList->count() > 0)
        ObjectsList->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------
// A lost controller

void Dravolink1::linkReport(const QString &text, const QString &caption)
{
    if (ZT_Device.connected && ZT_Device.exchangeFailed()) {
        // A failed exchange means a lost controller; the window tells the operator once,
        // when it has let go of the link.
        if (lostText.isEmpty())
            lostText = text;
        return;
    }
    // Anything else (a file or value the link would not send) is told at once.
    ++reportsShown;
    showMessage(text, caption, true);
}

bool Dravolink1::linkLost() const
{
    return ZT_Device.connected && (!lostText.isEmpty() || !ZT_Device.isOpen());
}

bool Dravolink1::dropIfLost()
{
    if (!linkLost())
        return false;
    const QString text = lostText.isEmpty() ? QStringLiteral("The connection to the controller is closed.") : lostText;
    lostText.clear();
    // Nothing is sent on a dead link: no logout.
    enterDisconnected();
    showMessage(text, QStringLiteral("Connection lost"), true);
    return true;
}

void Dravolink1::showMessage(const QString &text, const QString &caption, bool warning)
{
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box.exec();
}

} // namespace Dravolink
