// Main window: connection panel, device search, connecting and a lost link.
#include "app/main_window/dravolink1_internal.h"

#include "app/main_window/password_ctrl.h"
#include "app/traffic/traffic_relay.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalBlocker>

#include <utility>

namespace Dravolink {

// ---------------------------------------------------------------------------------
// Connection panel and device search

void Dravolink1::buildSession()
{
    client = new Devices::SessionClient(
        [this, observer = TrafficRelay::observer(trafficRelay)](Devices::ControllerSession &s) {
            s.setEndpoints(endpoints);
            s.setTimeouts(timeouts);
            s.setSerialDeviceLister(serialDevices);
            s.setTrafficObserver(observer);
        },
        this);
    connectSession();
    connect(client, &Devices::SessionClient::sessionRenewed, this, &Dravolink1::connectSession);
    connect(client, &Devices::SessionClient::busyChanged, this, &Dravolink1::showBusy);
    busyShown.setSingleShot(true);
    busyShown.setInterval(BusyShownAfterMs);
    connect(&busyShown, &QTimer::timeout, this, &Dravolink1::showWaiting);
}

// What the session tells by itself: a poll that lost the link. What the polls read comes by
// the poll step.
void Dravolink1::connectSession()
{
    Devices::ControllerSession *s = client->session();
    connect(s, &Devices::ControllerSession::failed, this, &Dravolink1::sessionFailed);
}

void Dravolink1::FindZts()
{
    // One search at a time (the connection panel rests meanwhile); the list fills when it
    // ends. No transport change or connect may start meanwhile; the focus comes back after.
    QPointer<QWidget> focus = QApplication::focusWidget();
    ConnectGroup->setEnabled(false);
    IPNr->setEditText(tr("Searching..."));
    search = Devices::searchInBackground(endpoints, timeouts.nameQuery, TrafficRelay::observer(trafficRelay), this,
                                         [this, focus](const QList<Devices::Discovery::Found> &found) {
                                             searchEnded(found);
                                             if (focus)
                                                 focus->setFocus();
                                         });
}

void Dravolink1::searchEnded(const QList<Devices::Discovery::Found> &found)
{
    search = nullptr;
    trafficRelay->flush();
    foundZTs = found.mid(0, Protocol::MaxControllers);
    // The operator may have connected over the other transport meanwhile.
    ConnectGroup->setEnabled(true);
    if (connected) {
        if (EthernetBut->isChecked())
            IPNr->setEnabled(false);
        else
            COMPortLst->setEnabled(false);
    }
    fillControllerList(rememberedController());
}

// The controllers found, then the search entry; `select` chosen when there is one.
void Dravolink1::fillControllerList(int select)
{
    const int found = int(foundZTs.size());
    {
        const QSignalBlocker blocker(IPNr);
        IPNr->clear();
        for (const Devices::Discovery::Found &device : std::as_const(foundZTs))
            IPNr->addItem(device.Name + device.IP);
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
    IPNr->setEnabled(true);
    COMPortLst->setEnabled(false);
    IPNr->setFocus();
    FindZts();
}

void Dravolink1::RS232But_CheckedChanged(bool checked)
{
    if (!checked)
        return;
    IPNr->setEnabled(false);
    fillComPorts(); // an adapter plugged in since shows up
    COMPortLst->setEnabled(true);
    COMPortLst->setFocus();
    Connect->setEnabled(true);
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
    serialList = Devices::listedSerialDevices(serialDevices);
    for (const Devices::SerialDevice &device : std::as_const(serialList))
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
    return shownChoice(IPNr, int(foundZTs.size()));
}

// ---------------------------------------------------------------------------------
// Connecting and disconnecting

void Dravolink1::Connect_Click()
{
    // The demo's Run takes the focus once the controller is connected.
    focusRunWhenConnected = true;
    ZTConnect();
}

void Dravolink1::ZTConnect()
{
    if (connected)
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
    loginTcp(foundZTs.at(device).IP, std::nullopt);
}

void Dravolink1::loginTcp(const QString &address, std::optional<QString> known)
{
    // A password that is known already (the line overview's) is tried before any dialog.
    if (Pass)
        Pass->deleteLater();
    Pass = known ? nullptr : new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
    tryLogin(address, std::move(known));
}

void Dravolink1::tryLogin(const QString &address, std::optional<QString> known)
{
    QString attempt;
    if (known) {
        attempt = *known;
    } else {
        if (!Pass || Pass->exec() != QDialog::Accepted)
            return;
        attempt = ZTPassword;
    }
    showValue(ConnectStat, Connecting());
    const quint16 port = tcpPort;
    client->call(
        this,
        [address, port, attempt](Devices::ControllerSession &s) { return s.connectTcp(address, port, attempt); },
        [this, address](const std::optional<Devices::Outcome<void>> &answer) {
            if (!answer) {
                // Given up: the window let go of the session.
                showValue(ConnectStat, Disconnected());
                return;
            }
            if (*answer) {
                connectedAddress = address;
                enterConnected();
                return;
            }
            showValue(ConnectStat, Disconnected());
            const Devices::LinkError &why = answer->error();
            if (why.kind == Devices::LinkError::Kind::WrongPassword) {
                if (Pass)
                    Pass->deleteLater();
                Pass = new PasswordCtrl(tr("Password error"), ZTPassword, this);
                tryLogin(address, std::nullopt);
                return;
            }
            showMessage(Devices::describe(why), QString(), true);
            // A login that got no answer is asked for again; a connection never made is not.
            if (!why.linkLost())
                return;
            if (!Pass)
                Pass = new PasswordCtrl(QStringLiteral("..."), ZTPassword, this);
            tryLogin(address, std::nullopt);
        });
}

void Dravolink1::connectTo(const QString &address, const QString &name, const QString &password)
{
    focusRunWhenConnected = false;
    raise();
    activateWindow();
    if (connected) {
        const bool overTcp = EthernetBut->isChecked();
        if (overTcp && connectedAddress == address)
            return;
        const QString where = overTcp ? connectedAddress : COMPortLst->currentText();
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, Caption,
            tr("The main window is connected to %1. Disconnect it and connect to %2?").arg(where, address));
        if (answer != QMessageBox::Yes)
            return;
        // Once the logout has answered, the connection to the chosen controller follows.
        disconnectLink([this, address, name, password] {
            if (!connected)
                connectTo(address, name, password);
        });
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
    int i = 0;
    while (i < foundZTs.size() && foundZTs.at(i).IP != address)
        ++i;
    if (i == foundZTs.size()) {
        if (foundZTs.size() == Protocol::MaxControllers)
            foundZTs.removeLast();
        foundZTs.append({address, name});
        i = int(foundZTs.size()) - 1;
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
    // A device listed after COM7 is opened by its path, as the list shows it.
    const QString device = port < Protocol::SerialPortCount ? QString() : serialList.value(port - Protocol::SerialPortCount).name;
    client->call(
        this,
        [port, device](Devices::ControllerSession &s) {
            return device.isEmpty() ? s.connectSerial(port) : s.connectSerial(device);
        },
        [this](const std::optional<Devices::Outcome<void>> &answer) {
            if (!answer)
                return;
            if (const Devices::Outcome<void> &opened = *answer; !opened) {
                showMessage(Devices::describe(opened.error()), connectCaption(opened.error()), true);
                return;
            }
            enterConnected();
        });
}

void Dravolink1::enterConnected()
{
    showValue(ConnectStat, Connected());
    connected = true;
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

    // The identity, then the files, then the objects, each once the one before has answered.
    SetVersionInfo([this] {
        SetFileList([this] {
            SetObjectList([this] {
                ExampleGroup->showFirstObject();
                rememberConnection();
                startPolling();
                if (std::exchange(focusRunWhenConnected, false))
                    ExampleGroup->focusRun();
            });
        });
    });
}

void Dravolink1::disconnectLink(std::function<void()> then)
{
    if (client->busy()) {
        // An exchange hangs: the window lets go of the session at once and never waits for
        // it; a new one takes its place.
        client->renew();
        enterDisconnected();
        if (then)
            then();
        return;
    }
    stopPolling();
    if (dropIfClosed()) {
        if (then)
            then();
        return;
    }
    // Over RS232 nothing is sent; the port just closes.
    if (!EthernetBut->isChecked()) {
        enterDisconnected();
        if (then)
            then();
        return;
    }
    client->call(
        this, [](Devices::ControllerSession &s) { return s.logout(); },
        [this, then = std::move(then)](const std::optional<Devices::Outcome<void>> &loggedOut) {
            if (!loggedOut)
                return; // let go of meanwhile, and shown disconnected then
            enterDisconnected();
            if (!*loggedOut)
                showMessage(Devices::describe(loggedOut->error()), QString(), true);
            if (then)
                then();
        });
}

void Dravolink1::enterDisconnected()
{
    stopPolling();
    closeEditors();
    if (EthernetBut->isChecked())
        IPNr->setEnabled(true);
    else
        COMPortLst->setEnabled(true);
    if (client->state() != Devices::ControllerSession::State::Disconnected)
        client->post([](Devices::ControllerSession &s) { s.disconnect(); });
    showValue(ConnectStat, Disconnected());
    connected = false;
    Connect->setText(tr("Connect"));
    FileGroup->setEnabled(false);
    ExampleGroup->setEnabled(false);
    VersionGroup->setEnabled(false);
    CmdGroup->setEnabled(false);
    EthernetBut->setEnabled(true);
    RS232But->setEnabled(true);
    setWindowTitle(Caption);
}

// Each of the three reads shows what came and then goes on with `next`, unless the link was
// lost meanwhile (told once) or let go of.
void Dravolink1::SetVersionInfo(std::function<void()> next)
{
    client->call(
        this, [](Devices::ControllerSession &s) { return s.identity(); },
        [this, next = std::move(next)](const auto &answer) {
            if (!answer || (!*answer && lost(answer->error())))
                return;
            // A refusal leaves what was read before, and it is shown as it stands.
            const auto identity =
                client->session()->known().identity.value_or(Devices::ControllerSession::Identity());
            showValue(ReleaseLabel, identity.version.release);
            showValue(uPVersionLabel, identity.version.uPVersion);
            showValue(FPGAVersionLabel, identity.version.FPGAVersion);
            showValue(EnetVersionLabel, identity.version.enetVersion);
            setWindowTitle(Caption + QStringLiteral(" - ") + identity.deviceName);
            if (next && connected)
                next();
        });
}

void Dravolink1::SetFileList(std::function<void()> next)
{
    {
        const QSignalBlocker blocker(PrintFiles);
        PrintFiles->clear();
    }
    // The files, then the status that names the selected one, in one go.
    client->call(
        this,
        [](Devices::ControllerSession &s) {
            auto files = s.printFiles();
            std::optional<Devices::Outcome<Devices::ControllerSession::Status>> status;
            if (files || !files.error().linkLost())
                status = s.status();
            return std::make_pair(std::move(files), std::move(status));
        },
        [this, next = std::move(next)](const auto &answer) {
            if (!answer)
                return;
            const auto &files = answer->first;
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
            if (const auto &status = answer->second; status && !*status && lost(status->error()))
                return;
            showSelectedFile();
            if (next && connected)
                next();
        });
}

void Dravolink1::showSelectedFile()
{
    const auto status = client->session()->known().status;
    const int current = PrintFiles->findText(status ? status->selectedFile : QString());
    if (current >= 0)
        PrintFiles->setCurrentIndex(current);
}

void Dravolink1::SetObjectList(std::function<void()> next)
{
    {
        const QSignalBlocker blocker(ObjectsList);
        ObjectsList->clear();
    }
    client->call(
        this, [](Devices::ControllerSession &s) { return s.objects(); },
        [this, next = std::move(next)](const auto &answer) {
            if (!answer)
                return;
            const auto &objects = *answer;
            if (!objects && lost(objects.error()))
                return;
            if (objects) {
                const QSignalBlocker blocker(ObjectsList);
                objectEntries = objects->mid(0, MaxObjects);
                for (const Devices::ControllerSession::ObjectEntry &object : std::as_const(objectEntries))
                    ObjectsList->addItem(object.name);
                ObjectsList->setCurrentIndex(-1);
                ObjectsList->clearEditText();
            }
            if (ObjectsList->count() > 0)
                ObjectsList->setCurrentIndex(0);
            if (next && connected)
                next();
        });
}

// ---------------------------------------------------------------------------------
// A lost controller

bool Dravolink1::lost(const Devices::LinkError &error)
{
    if (!error.linkLost())
        return false;
    // Nested handlers may meet the same loss; the window lets go and tells once.
    if (connected)
        dropLink(Devices::describe(error));
    return true;
}

bool Dravolink1::notSent(const Devices::LinkError &error)
{
    if (error.kind != Devices::LinkError::Kind::NotRecorded)
        return false;
    showMessage(Devices::describe(error), tr("Change not sent"), true);
    return true;
}

bool Dravolink1::dropIfClosed()
{
    using State = Devices::ControllerSession::State;
    if (!connected || client->state() == State::Connected)
        return false;
    dropLink(Devices::describe(Devices::LinkError::of(Devices::LinkError::Kind::Closed)));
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
    // What led to the box is in the traffic before it.
    trafficRelay->flush();
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Information, caption, text, QMessageBox::Ok, this);
    box.exec();
}

} // namespace Dravolink
