// Main window: connection panel, device search, connecting and a lost link.
#include "app/dravolink1_internal.h"

#include "app/password_ctrl.h"
#include <QApplication>
#include <QMessageBox>
#include <QSignalBlocker>

#include <utility>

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

    fillControllerList(rememberedController());
}

// The controllers found, then the search entry; `select` chosen when there is one.
void Dravolink1::fillControllerList(int select)
{
    const int found = qBound(0, ZT_Device.FoundZTs, Protocol::MaxControllers);
    {
        const QSignalBlocker blocker(IPNr);
        IPNr->clear();
        for (int i = 0; i < found; ++i) {
            const auto &device = ZT_Device.ZTCon.ZTDevice.at(std::size_t(i));
            IPNr->addItem(device.Name + device.IP);
        }
        IPNr->addItem(SearchEntry());
    }
    if (found > 0) {
        {
            const QSignalBlocker blocker(IPNr);
            IPNr->setCurrentIndex(-1);
        }
        IPNr->setCurrentIndex(qBound(0, select, found - 1));
        Connect->setEnabled(true);
    } else {
        if (EthernetBut->isChecked())
            Connect->setEnabled(false);
        const QSignalBlocker blocker(IPNr);
        IPNr->setCurrentIndex(-1);
        IPNr->setEditText(tr("No devices found"));
    }
}

void Dravolink1::IPNr_SelectedIndexChanged(int)
{
    if (IPNr->currentText() == SearchEntry())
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
    resumePolling();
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
    resumePolling();
}

// The poll has nothing to do without a controller: a disconnected window stays asleep.
void Dravolink1::resumePolling()
{
    if (ZT_Device.connected)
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
        COMPortLst->addItem(QStringLiteral("COM%1").arg(n), QStringLiteral("COM%1").arg(n));
    for (const Devices::SerialDevice &device : ZT_Device.listSerialDevices())
        COMPortLst->addItem(Devices::serialDeviceEntry(device), device.name);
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
        showMessage(tr("Choose a controller from the list."), Caption, false);
        return;
    }
    loginTcp(ZT_Device.ZTCon.ZTDevice.at(std::size_t(device)).IP, std::nullopt);
}

void Dravolink1::loginTcp(const QString &address, std::optional<QString> known)
{
    // A password that is known already (the line overview's) is tried before any dialog.
    if (Pass)
        Pass->deleteLater();
    Pass = known ? nullptr : new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
    while (!ZT_Device.connected) {
        QString attempt;
        if (known) {
            attempt = *std::exchange(known, std::nullopt);
        } else {
            if (Pass->exec() != QDialog::Accepted)
                return;
            attempt = ZTPassword;
        }
        showValue(ConnectStat, Connecting());
        const Devices::Outcome<void> opened = session.connectTcp(address, tcpPort, attempt);
        if (opened) {
            connectedAddress = address;
            enterConnected();
            if (!ZT_Device.connected)
                return; // lost while the connection was being set up; already told
            continue;
        }
        showValue(ConnectStat, Disconnected());
        const Devices::LinkError &why = opened.error();
        if (why.kind == Devices::LinkError::Kind::WrongPassword) {
            if (Pass)
                Pass->deleteLater();
            Pass = new PasswordCtrl(tr("Password error"), ZTPassword, this);
            continue;
        }
        showMessage(Devices::describe(why), QString(), true);
        // A login that got no answer is asked for again; a connection never made is not.
        if (!why.linkLost())
            return;
        if (!Pass)
            Pass = new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
    }
}

void Dravolink1::connectTo(const QString &address, const QString &name, const QString &password)
{
    raise();
    activateWindow();
    if (ZT_Device.connected) {
        const bool overTcp = EthernetBut->isChecked();
        if (overTcp && connectedAddress == address)
            return;
        const QString where = overTcp ? connectedAddress : COMPortLst->currentText();
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, Caption,
            tr("The main window is connected to %1. Disconnect it and connect to %2?").arg(where, address));
        if (answer != QMessageBox::Yes)
            return;
        disconnectLink();
        if (ZT_Device.connected)
            return;
    }
    if (!EthernetBut->isChecked()) {
        // Without the search that choosing Ethernet starts: the controller is known.
        const QSignalBlocker blocker(EthernetBut);
        EthernetBut->setChecked(true);
        IPNr->setEnabled(true);
        COMPortLst->setEnabled(false);
    }
    // The controller joins the list as if the search had found it.
    auto &devices = ZT_Device.ZTCon.ZTDevice;
    const int found = qBound(0, ZT_Device.FoundZTs, Protocol::MaxControllers);
    int i = 0;
    while (i < found && devices.at(std::size_t(i)).IP != address)
        ++i;
    if (i == found) {
        i = qMin(found, Protocol::MaxControllers - 1);
        devices.at(std::size_t(i)).IP = address;
        devices.at(std::size_t(i)).Name = name;
        ZT_Device.FoundZTs = i + 1;
    }
    fillControllerList(i);
    loginTcp(address, password);
}

void Dravolink1::connectSerial()
{
    const int port = shownChoice(COMPortLst, COMPortLst->count());
    if (port < 0) {
        showMessage(tr("Choose a COM port from the list."), Caption, false);
        return;
    }
    if (const Devices::Outcome<void> opened = session.connectSerial(port); !opened) {
        showMessage(Devices::describe(opened.error()), connectCaption(opened.error()), true);
        return;
    }
    enterConnected();
}

void Dravolink1::enterConnected()
{
    showValue(ConnectStat, Connected());
    ZT_Device.connected = true;
    Connect->setText(tr("Disconnect"));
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
        if (!ZT_Device.connected)
            return;
    }
    TextObjects->setCurrentRow(0);
    rememberConnection();
    timer1.start();
}

void Dravolink1::disconnectLink()
{
    timer1.stop();
    if (dropIfClosed())
        return;
    // Over RS232 nothing is sent; the port just closes.
    const Devices::Outcome<void> loggedOut = EthernetBut->isChecked() ? session.logout() : Devices::Outcome<void>();
    enterDisconnected();
    if (!loggedOut)
        showMessage(Devices::describe(loggedOut.error()), QString(), true);
}

void Dravolink1::enterDisconnected()
{
    timer1.stop();
    closeEditors();
    if (EthernetBut->isChecked())
        IPNr->setEnabled(true);
    else
        COMPortLst->setEnabled(true);
    session.disconnect();
    showValue(ConnectStat, Disconnected());
    ZT_Device.connected = false;
    Connect->setText(tr("Connect"));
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
    // A refusal leaves the records as they were, and they are shown as they stand.
    if (const auto identity = session.identity(); !identity && lost(identity.error()))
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
    const auto files = session.printFiles();
    if (!files && lost(files.error()))
        return;
    {
        const QSignalBlocker blocker(PrintFiles);
        if (files)
            PrintFiles->addItems(*files);
        PrintFiles->addItem(NewFileEntry());
        PrintFiles->setCurrentIndex(-1);
        PrintFiles->clearEditText();
    }

    if (const auto status = session.status(); !status && lost(status.error()))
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
    const auto objects = session.objects();
    if (!objects && lost(objects.error()))
        return;
    if (objects) {
        const QSignalBlocker blocker(ObjectsList);
        int slot = 1;
        for (const Devices::ControllerSession::ObjectEntry &object : *objects) {
            if (slot > MaxObjects)
                break;
            ObjectType[std::size_t(slot)] = object.kind;
            ObjectNr[std::size_t(slot)] = object.number;
            ObjectsList->addItem(object.name);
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

bool Dravolink1::lost(const Devices::LinkError &error)
{
    if (!error.linkLost())
        return false;
    // Nested handlers may meet the same loss; the window lets go and tells once.
    if (ZT_Device.connected)
        dropLink(Devices::describe(error));
    return true;
}

bool Dravolink1::dropIfClosed()
{
    if (!ZT_Device.connected || session.isOpen())
        return false;
    dropLink(ConnectionClosed());
    return true;
}

void Dravolink1::dropLink(const QString &text)
{
    // Nothing is sent on a dead link: no logout.
    enterDisconnected();
    showMessage(text, tr("Connection lost"), true);
}

void Dravolink1::showMessage(const QString &text, const QString &caption, bool warning)
{
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box.exec();
}

} // namespace Dravolink
