#pragma once

#include "devices/serial_port.h"
#include "devices/transport.h"

namespace Devices {

// The link's serial line: one byte per read and write call, as the controller expects.
class SerialTransport final : public Transport
{
public:
    SerialPort &port() { return hCom; }

    TrafficEntry::Transport kind() const override { return TrafficEntry::Transport::Serial; }
    bool isOpen() const override { return hCom.isOpen(); }
    void close() override { hCom.close(); }
    void interrupt() override { hCom.interrupt(); }
    Io write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline) override;
    Io read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte) override;
    qsizetype discardPending(QByteArray *kept, qsizetype keepMax) override;
    QString errorString() const override { return hCom.errorString(); }

private:
    SerialPort hCom;
};

} // namespace Devices
