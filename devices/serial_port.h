#pragma once

#include <QSerialPort>
#include <QString>

#include <atomic>
#include <chrono>

namespace Devices {

// The serial calls the link is written against: open exclusively, queue sizes,
// read and apply the line settings, read timeouts, and one byte per read and write call.
class SerialPort
{
public:
    // The line settings the link reads, changes and applies again.
    struct Dcb {
        qint32 BaudRate = 0;
        QSerialPort::DataBits ByteSize = QSerialPort::Data8;
        QSerialPort::Parity Parity = QSerialPort::NoParity;
        QSerialPort::StopBits StopBits = QSerialPort::OneStop;
        QSerialPort::FlowControl FlowControl = QSerialPort::NoFlowControl;
    };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens `device` for reading and writing, exclusively. False: the port is not available.
    bool open(const QString &device);
    bool setupComm(qint64 inQueue, qint64 outQueue);
    bool getCommState(Dcb &dcb);
    bool setCommState(const Dcb &dcb);
    // How long one read call waits for its byte.
    void setReadTimeout(std::chrono::milliseconds timeout);
    // One byte, one system write. False when the byte could not be written.
    bool writeByte(char byte);
    // One byte at most. False: the read failed. True with count 0: the timeout passed.
    bool readByte(char &byte, int &count);
    // Drops bytes that came while nobody asked for them; gives those it could read.
    QByteArray clearInput();
    void close();
    // From any thread: the read that waits gives up within one slice of its wait, and so
    // does every read after it until the port is opened again.
    void interrupt() { interrupted.store(true); }
    bool isOpen() const;
    QString errorString() const;
    // System write calls made so far: one per byte is what the controller expects.
    qint64 writeCalls() const { return writes; }

private:
    QSerialPort port;
    std::chrono::milliseconds readTimeout{1000};
    qint64 writes = 0;
    std::atomic<bool> interrupted{false};
};

} // namespace Devices
