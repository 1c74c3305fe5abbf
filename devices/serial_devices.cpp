/*
 * Lists the serial ports the system reports as name and description pairs, turns one into the text
 * of a port-list entry, and on Unix explains why a device cannot be opened. The explanation first
 * checks read and write access, then stats the device to find its group and whether that group's
 * mode bits grant both rights, and then checks the group against the current session's groups and
 * against the user's listed groups to choose one of three messages.
 */
#include "devices/serial_devices.h"

#include "devices/words.h"

#include <QFile>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace Devices {

QList<SerialDevice> systemSerialDevices()
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        // COM3 is a name the port layer opens as it stands.
        devices.append({info.portName(), info.description()});
#else
        devices.append({info.systemLocation(), info.description()});
#endif
    }
    return devices;
}

QString serialDeviceEntry(const SerialDevice &device)
{
    // A USB adapter names itself; its text is shown, never interpreted.
    const QString description = device.description.simplified();
    return description.isEmpty() ? device.name : QStringLiteral("%1 (%2)").arg(device.name, description);
}

#ifdef Q_OS_UNIX
namespace {

bool sessionHasGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    QList<gid_t> groups(qMax(count, 0));
    const int filled = ::getgroups(int(groups.size()), groups.data());
    // A failed getgroups returns -1, so only a positive count selects entries.
    return filled > 0 && groups.first(filled).contains(group);
}

// The user is listed in `group`, though this session may have started before.
bool userListedIn(const passwd &user, gid_t group)
{
    int count = 32;
    QList<gid_t> groups(count);
    // With 32 slots too few, the call returns -1 and sets count to the number needed: for a user
    // in 40 groups, the retry gets 40 slots.
    if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0)
            return false;
    }
    return groups.first(count).contains(group);
}

} // namespace
#endif

QString serialPermissionProblem(const QString &device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    // Any failure other than EACCES, such as a missing device, is no permission problem, so the
    // answer is empty.
    if (::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    const QString denied = Words::tr("No permission to use %1.").arg(device);
    struct stat info {};
    const group *owner = ::stat(path.constData(), &info) == 0 ? ::getgrgid(info.st_gid) : nullptr;
    const passwd *user = ::getpwuid(::getuid());
    const bool groupGrants = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Joining the group helps only if it grants both rights and the session lacks it: mode 0660
    // passes, 0600 or 0640 falls back to asking the administrator.
    if (!owner || !user || !groupGrants || sessionHasGroup(info.st_gid))
        return denied + Words::tr("\nAsk the administrator for read and write access to it.");
    // Both records live in static buffers that the next lookup may reuse.
    const QString groupName = QString::fromLocal8Bit(owner->gr_name);
    const QString userName = QString::fromLocal8Bit(user->pw_name);
    if (userListedIn(*user, info.st_gid))
        return denied + Words::tr("\nYour user is in the group \"%1\" that grants it, but this session "
                                  "started before it was added: log in again.")
                            .arg(groupName);
    return denied + Words::tr("\nMembers of the group \"%1\" may use it: add your user to it "
                              "(sudo adduser %2 %1) and log in again.")
                        .arg(groupName, userName);
#else
    Q_UNUSED(device);
    return {};
#endif
}

} // namespace Devices
