/*
 * Opens and closes the controller link over TCP or a serial line. Connect first drops any current
 * transport. connectTcp checks the address, port and password, sends a UDP request whose answers
 * are only logged, opens TCP and sends the login. connectSerial maps a port number either to a
 * numbered COM device or to an entry of SerialDevices, which listSerialDevices fills. openSerial
 * configures the line and probes it with a status request. A transport is installed through attach
 * and removed under transportLock.
 */
#include "devices/zt.h"

#include "devices/serial_transport.h"
#include "devices/tcp_transport.h"
#include "devices/words.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

namespace Devices {

using namespace std::chrono;

QString ZT::serialDeviceFor(int port)
{
    // Port 0 is named COM1.
    const QString name = QStringLiteral("COM%1").arg(port + 1);
#ifdef Q_OS_WIN
    return name;
#else
    // Outside Windows, an environment variable such as DRAVOLINK_COM1 can name the device;
    // otherwise port 0 maps to /dev/ttyS0.
    const QByteArray override = qgetenv(("DRAVOLINK_" + name).toLatin1().constData());
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    return QStringLiteral("/dev/ttyS%1").arg(port);
#endif
}

QList<SerialDevice> listedSerialDevices(const SerialDeviceLister &lister)
{
    // A COMn mapped through a link (/dev/serial/by-id/...) stands for the device it names.
    const auto canonical = [](const QString &name) {
        const QString path = QFileInfo(name).canonicalFilePath();
        return path.isEmpty() ? name : path;
    };
    QStringList numbered;
    for (int port = 0; port < Protocol::SerialPortCount; ++port)
        numbered << canonical(ZT::serialDeviceFor(port));
    QList<SerialDevice> listed;
    // A listed device whose canonical path equals a numbered port's path is dropped so it is not
    // offered twice. With no lister, the list is empty.
    for (const SerialDevice &device : lister ? lister() : QList<SerialDevice>()) {
        if (!numbered.contains(canonical(device.name)))
            listed.append(device);
    }
    return listed;
}

const QList<SerialDevice> &ZT::listSerialDevices()
{
    SerialDevices = listedSerialDevices(serialDeviceLister);
    return SerialDevices;
}

int ZT::Connect(bool Enet, const QString &IP, int port, const QString &Password)
{
    closeTransport();
    return Enet ? connectTcp(IP, port, Password) : connectSerial(port);
}

namespace {
bool dottedIPv4(const QString &text, QHostAddress &address)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    return dotted.match(text).hasMatch() && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv4Protocol;
}
} // namespace

int ZT::connectTcp(const QString &IP, int port, const QString &Password)
{
    const auto fail = [this](const QString &why, LinkError::Kind kind = LinkError::Kind::ConnectFailed) {
        report(LinkError::of(kind, why));
        return Protocol::NoReply;
    };
    QHostAddress address;
    if (!dottedIPv4(IP, address))
        return fail(Words::tr("\"%1\" is not an IPv4 address in dotted decimal form.").arg(IP));
    if (port < 1 || port > 65535)
        return fail(Words::tr("%1 is not a TCP port.").arg(port));
    // A "#" would end the login early and send the rest as a message of its own.
    if (Password.contains(Protocol::MessageEnd))
        return fail(Words::tr("The password cannot contain \"#\"."), LinkError::Kind::Unsendable);

    {
        QUdpSocket udp;
        const QByteArray request(Protocol::MacRequest);
        // The datagram counts as sent only if every byte was written.
        const bool sent = udp.writeDatagram(request, address, ports.macPort) == request.size();
        noteDatagram(Direction::Sent, request, address, ports.macPort, sent ? QString() : udp.errorString());
        if (!sent)
            return fail(udp.errorString());
        // The answer is not used, so its absence does not stop the connect.
        if (udp.waitForReadyRead(int(bounds.macAnswer.count()))) {
            // Every answer queued by the end of the wait is logged, not only the first.
            while (udp.hasPendingDatagrams()) {
                const QNetworkDatagram answer = udp.receiveDatagram();
                noteDatagram(Direction::Received, answer.data(), answer.senderAddress(), quint16(answer.senderPort()));
            }
        }
    }

    auto tcp = std::make_unique<TcpTransport>();
    const Transport::Io opened = tcp->open(address, quint16(port), QDeadlineTimer(bounds.tcpConnect));
    if (opened != Transport::Io::Ok) {
        return fail(opened == Transport::Io::Timeout
                        ? Words::tr("The controller at %1 did not accept a connection within %2 ms.")
                              .arg(IP)
                              .arg(bounds.tcpConnect.count())
                        : tcp->errorString());
    }
    attach(std::move(tcp));

    SendMsg(QLatin1String(Protocol::LoginPrefix) + Password + Protocol::MessageEnd);
    // SendMsg reports trouble through failure rather than a return value.
    if (failure != Failure::None) {
        const QString why = failureText.isEmpty() ? Words::tr("The login could not be sent.") : failureText;
        closeTransport();
        return fail(why);
    }
    // The login's answer; without one the connection stays for its owner to log out and close.
    return ReceiveMsg(replyBound());
}

int ZT::connectSerial(int port)
{
    // Ports below SerialPortCount are numbered COM ports. Port SerialPortCount is
    // SerialDevices[0], and so on, so the list must be current before such a port is chosen.
    const qsizetype listed = qsizetype(port) - Protocol::SerialPortCount;
    if (port < 0 || listed >= SerialDevices.size()) {
        report(LinkError::of(LinkError::Kind::PortNotAvailable));
        return Protocol::NoReply;
    }
    const QString device = listed < 0 ? serialDeviceFor(port) : SerialDevices.at(listed).name;
    // ComPort is "COMn:" for a numbered port and the device name for a listed one.
    ComPort = listed < 0 ? QStringLiteral("COM%1:").arg(port + 1) : device;
    return openSerial(device);
}

int ZT::ConnectDevice(const QString &device)
{
    closeTransport();
    ComPort = device;
    return openSerial(device);
}

int ZT::openSerial(const QString &device)
{
    auto line = std::make_unique<SerialTransport>();
    SerialPort &hCom = line->port();
    auto fail = [this](LinkError::Kind kind, const QString &detail = {}) {
        report(LinkError::of(kind, detail));
        return Protocol::NoReply;
    };

    if (!hCom.open(device)) {
        // Missing rights are told with the group that grants them; the port is there.
        const QString denied = serialPermissionProblem(device);
        // An open failure with no permission problem is reported as a missing port.
        return denied.isEmpty() ? fail(LinkError::Kind::PortNotAvailable) : fail(LinkError::Kind::DeviceDenied, denied);
    }
    if (!hCom.setupComm(Protocol::SerialQueueBytes, Protocol::SerialQueueBytes))
        return fail(LinkError::Kind::PortSetupFailed, Words::tr("Setup Com failed"));
    SerialPort::Dcb dcb;
    if (!hCom.getCommState(dcb))
        return fail(LinkError::Kind::PortSetupFailed, Words::tr("Get state failed"));
    dcb.BaudRate = Protocol::SerialBaud;
    dcb.ByteSize = QSerialPort::Data8;
    dcb.Parity = QSerialPort::NoParity;
    dcb.StopBits = QSerialPort::OneStop;
    if (!hCom.setCommState(dcb))
        return fail(LinkError::Kind::PortSetupFailed, Words::tr("Set state failed"));
    attach(std::move(line));

    SendMsg(QLatin1String(Protocol::StatusRequest));
    // The probe's own read timeout: a port with nobody behind it answers nothing. A device
    // that talks without end (a scale, a GPS receiver) is no controller either: the whole
    // answer gets the bound of a reply.
    receive(Protocol::SerialProbeReadTimeout, true, {}, bounds.reply);
    // Any complete reply shows a controller, whatever its code, -1 included.
    if (!answered()) {
        closeTransport();
        return fail(LinkError::Kind::NoDevice);
    }
    // 0 means a controller answered. Every failure path returns NoReply after reporting.
    return 0;
}

void ZT::Disconnect()
{
    closeTransport();
}

void ZT::closeTransport()
{
    // The lock keeps closing and resetting from overlapping other uses of the transport.
    const std::lock_guard hold(transportLock);
    if (transport)
        transport->close();
    transport.reset();
}

} // namespace Devices
