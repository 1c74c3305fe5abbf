#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace Devices {

// A serial device the system reports: what the port layer opens, and what the system calls
// it ("FT232R USB UART"), empty where it says nothing.
struct SerialDevice {
    QString name;
    QString description;
    bool operator==(const SerialDevice &) const = default;
};

// Where the list of serial devices comes from: the system, or a test's ptys.
using SerialDeviceLister = std::function<QList<SerialDevice>()>;

// The serial devices the system reports, in its order.
QList<SerialDevice> systemSerialDevices();

// The serial devices offered after COM1 to COM7: those `lister` reports, less the devices
// that COM1 to COM7 already stand for on this machine.
QList<SerialDevice> listedSerialDevices(const SerialDeviceLister &lister);

// The entry that offers `device` in a port list: its name, and its description if any.
QString serialDeviceEntry(const SerialDevice &device);

// Why the user may not open `device`, naming the group that grants it, when missing rights
// are the reason; empty otherwise.
QString serialPermissionProblem(const QString &device);

} // namespace Devices
