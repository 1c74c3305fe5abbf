#include "devices/serial_port.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace Devices {

namespace {
// A one-byte write never takes this long unless the line is stuck.
constexpr int WriteTimeoutMs = 5000;
// A silent line is waited on in slices this long, so that an interrupt is heard soon.
constexpr std::chrono::milliseconds ReadSlice{50};
} // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const QString &device)
{
    interrupted.store(false);
    port.setPortName(device);
    // QSerialPort takes the port's lock file and sets TIOCEXCL: an exclusive open.
    return port.open(QIODevice::ReadWrite);
}

bool SerialPort::setupComm(qint64 inQueue, qint64 outQueue)
{
    if (!port.isOpen() || inQueue <= 0 || outQueue <= 0)
        return false;
    port.setReadBufferSize(inQueue);
    return true;
}

bool SerialPort::getCommState(Dcb &dcb)
{
    if (!port.isOpen())
        return false;
    dcb.BaudRate = port.baudRate();
    dcb.ByteSize = port.dataBits();
    dcb.Parity = port.parity();
    dcb.StopBits = port.stopBits();
    dcb.FlowControl = port.flowControl();
    return port.error() == QSerialPort::NoError;
}

bool SerialPort::setCommState(const Dcb &dcb)
{
    if (!port.isOpen())
        return false;
    // Only what the link changed is applied; flow control stays as the port has it.
    return port.setBaudRate(dcb.BaudRate) && port.setDataBits(dcb.ByteSize)
        && port.setParity(dcb.Parity) && port.setStopBits(dcb.StopBits);
}

void SerialPort::setReadTimeout(std::chrono::milliseconds timeout)
{
    readTimeout = timeout;
}

bool SerialPort::writeByte(char byte)
{
    if (!port.isOpen() || port.write(&byte, 1) != 1)
        return false;
    ++writes;
    return port.waitForBytesWritten(WriteTimeoutMs);
}

bool SerialPort::readByte(char &byte, int &count)
{
    count = 0;
    if (!port.isOpen())
        return false;
    // waitForReadyRead does not report bytes that are already buffered.
    if (port.bytesAvailable() == 0) {
        const QDeadlineTimer deadline(readTimeout);
        for (;;) {
            if (interrupted.load())
                return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
            if (port.waitForReadyRead(int(std::min(ReadSlice, left).count())))
                break;
            if (port.error() != QSerialPort::TimeoutError && port.error() != QSerialPort::NoError)
                return false;
            port.clearError();
            if (deadline.hasExpired())
                return true;
        }
    }
    if (!port.getChar(&byte))
        return false;
    count = 1;
    return true;
}

QByteArray SerialPort::clearInput()
{
    if (!port.isOpen())
        return {};
    const QByteArray dropped = port.readAll();
    port.clear(QSerialPort::Input);
    return dropped;
}

void SerialPort::close()
{
    if (port.isOpen())
        port.close();
}

bool SerialPort::isOpen() const
{
    return port.isOpen();
}

QString SerialPort::errorString() const
{
    return port.errorString();
}

} // namespace Devices
