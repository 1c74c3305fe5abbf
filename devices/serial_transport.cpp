/*
 * Drives the serial line through SerialPort for the Transport interface: each byte is written by
 * its own call, each read fetches at most one byte within the deadline, and pending input is
 * dropped on request.
 */
#include "devices/serial_transport.h"

#include <algorithm>

namespace Devices {

using namespace std::chrono;

Transport::Io SerialTransport::write(const char *bytes, qsizetype size, const QDeadlineTimer &)
{
    if (!hCom.isOpen())
        return Io::Closed;
    // Every byte goes out even after one failed, as the line has always been driven.
    bool ok = true;
    for (qsizetype i = 0; i < size; ++i)
        ok = hCom.writeByte(bytes[i]) && ok;
    return ok ? Io::Ok : Io::Error;
}

Transport::Io SerialTransport::read(QByteArray &into, const QDeadlineTimer &deadline, milliseconds perByte)
{
    if (!hCom.isOpen())
        return Io::Closed;
    if (deadline.hasExpired())
        return Io::Timeout;
    // The per-byte wait never outlasts the deadline: with perByte 1000 ms and 300 ms left, the
    // read waits 300 ms.
    if (!deadline.isForever())
        perByte = std::min(perByte, duration_cast<milliseconds>(deadline.remainingTimeAsDuration()));
    hCom.setReadTimeout(perByte);
    char byte = 0;
    int count = 0;
    if (!hCom.readByte(byte, count))
        return Io::Error;
    if (count == 0)
        return Io::Timeout;
    into.append(byte);
    return Io::Ok;
}

qsizetype SerialTransport::discardPending(QByteArray *kept, qsizetype keepMax)
{
    const QByteArray dropped = hCom.clearInput();
    if (kept)
        *kept = dropped.left(keepMax);
    return dropped.size();
}

} // namespace Devices
