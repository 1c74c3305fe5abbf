#include "devices/zt.h"

#include "devices/serial_port.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>

namespace Devices {

using namespace std::chrono;

QString ZT::serialDeviceFor(int port)
{
    const QString name = QStringLiteral("COM%1").arg(port + 1);
#ifdef Q_OS_WIN
    return name;
#else
    const QByteArray override = qgetenv(("DRAVOLINK_" + name).toLatin1().constData());
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    return QStringLiteral("/dev/ttyS%1").arg(port);
#endif
}

const QList<SerialDevice> &ZT::listSerialDevices()
{
    // A COMn mapped through a link (/dev/serial/by-id/...) stands for the device it names.
    const auto canonical = [](const QString &name) {
        const QString path = QFileInfo(name).canonicalFilePath();
        return path.isEmpty() ? name : path;
    };
    QStringList numbered;
    for (int port = 0; port < Protocol::SerialPortCount; ++port)
        numbered << canonical(serialDeviceFor(port));
    SerialDevices.clear();
    for (const SerialDevice &device : serialDeviceLister ? serialDeviceLister() : QList<SerialDevice>()) {
        if (!numbered.contains(canonical(device.name)))
            SerialDevices.append(device);
    }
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
    QHostAddress address;
    if (!dottedIPv4(IP, address)) {
        report(QStringLiteral("\"%1\" is not an IPv4 address in dotted decimal form.").arg(IP));
        return Protocol::NoReply;
    }
    if (port < 1 || port > 65535) {
        report(QStringLiteral("%1 is not a TCP port.").arg(port));
        return Protocol::NoReply;
    }
    // A "#" would end the login early and send the rest as a message of its own.
    if (Password.contains(Protocol::MessageEnd)) {
        report(QStringLiteral("The password cannot contain \"#\"."));
        return Protocol::NoReply;
    }

    {
        QUdpSocket udp;
        const QByteArray request(Protocol::MacRequest);
        const bool sent = udp.writeDatagram(request, address, endpoints.macPort) == request.size();
        noteDatagram(Direction::Sent, request, address, endpoints.macPort, sent ? QString() : udp.errorString());
        if (!sent) {
            report(udp.errorString());
            return Protocol::NoReply;
        }
        // The answer is not used, so its absence does not stop the connect.
        if (udp.waitForReadyRead(int(timeouts.macAnswer.count()))) {
            while (udp.hasPendingDatagrams()) {
                const QNetworkDatagram answer = udp.receiveDatagram();
                noteDatagram(Direction::Received, answer.data(), answer.senderAddress(), quint16(answer.senderPort()));
            }
        }
    }

    const auto opened = client.connectTo(address, quint16(port), QDeadlineTimer(timeouts.tcpConnect));
    if (opened != TcpStream::Outcome::Ok) {
        const QString why = opened == TcpStream::Outcome::Timeout
            ? QStringLiteral("The controller at %1 did not accept a connection within %2 ms.")
                  .arg(IP).arg(timeouts.tcpConnect.count())
            : client.errorString();
        client.close();
        report(why);
        return Protocol::NoReply;
    }
    EnetConn = true;

    msg = QLatin1String(Protocol::LoginPrefix) + Password + Protocol::MessageEnd;
    SendMsg(msg);
    if (failure != Failure::None) {
        const QString why = failureText.isEmpty() ? QStringLiteral("The login could not be sent.") : failureText;
        closeTransport();
        report(why);
        return Protocol::NoReply;
    }
    return 0;
}

int ZT::connectSerial(int port)
{
    const qsizetype listed = qsizetype(port) - Protocol::SerialPortCount;
    if (port < 0 || listed >= SerialDevices.size()) {
        report(QStringLiteral("Com port not available"));
        return Protocol::NoReply;
    }
    const QString device = listed < 0 ? serialDeviceFor(port) : SerialDevices.at(listed).name;
    ComPort = listed < 0 ? QStringLiteral("COM%1:").arg(port + 1) : device;

    auto fail = [this](const QString &text, const QString &caption = QString()) {
        hCom.reset();
        report(text, caption);
        return Protocol::NoReply;
    };

    hCom = std::make_unique<SerialPort>();
    if (!hCom->open(device)) {
        // Missing rights are told with the group that grants them; the port is there.
        const QString denied = serialPermissionProblem(device);
        return denied.isEmpty() ? fail(QStringLiteral("Com port not available"))
                                : fail(denied, QStringLiteral("Com port not available"));
    }
    if (!hCom->setupComm(Protocol::SerialQueueBytes, Protocol::SerialQueueBytes))
        return fail(QStringLiteral("Setup Com failed"));
    SerialPort::Dcb dcb;
    if (!hCom->getCommState(dcb))
        return fail(QStringLiteral("Get state failed"));
    dcb.BaudRate = Protocol::SerialBaud;
    dcb.ByteSize = QSerialPort::Data8;
    dcb.Parity = QSerialPort::NoParity;
    dcb.StopBits = QSerialPort::OneStop;
    if (!hCom->setCommState(dcb))
        return fail(QStringLiteral("Set state failed"));
    EnetConn = false;

    msg = QLatin1String(Protocol::StatusRequest);
    SendMsg(msg);
    // The probe's own read timeout: a port with nobody behind it answers nothing. A device
    // that talks without end (a scale, a GPS receiver) is no controller either: the whole
    // answer gets the bound of a reply.
    receive(Protocol::SerialProbeReadTimeout, true, {}, timeouts.reply);
    // Any complete reply shows a controller, whatever its code, -1 included.
    if (!answered())
        return fail(QStringLiteral("No device connected to port"), QStringLiteral("Connection Error"));
    return 0;
}

void ZT::Disconnect()
{
    closeTransport();
}

void ZT::closeTransport()
{
    client.close();
    if (hCom) {
        hCom->close();
        hCom.reset();
    }
}

} // namespace Devices
