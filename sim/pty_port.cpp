/*
 * Opens a pseudo-terminal pair for the simulated serial line. It puts the slave side into raw
 * 9600-baud mode, makes the master non-blocking, and can point a symlink at the slave's path.
 * close undoes all of this; open calls it first and so does the destructor, so reopening leaves no
 * descriptor or link behind.
 */
#include "sim/pty_port.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace ZtSim {

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(const QString &linkPath, QString *error)
{
    close();
    char name[256] = {};
    if (::openpty(&master, &slaveFd, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        master = slaveFd = -1;
        return false;
    }
    slave = QString::fromLocal8Bit(name);

    // Raw, so that nothing is echoed or translated before the program sets the port up.
    termios tio{};
    if (::tcgetattr(slaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(slaveFd, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);

    if (!linkPath.isEmpty()) {
        // A symlink at the path is replaced, but any other existing file makes open fail.
        const QFileInfo existing(linkPath);
        if (existing.isSymLink()) {
            QFile::remove(linkPath);
        } else if (existing.exists()) {
            *error = QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(linkPath);
            close();
            return false;
        }
        if (::symlink(QFile::encodeName(slave).constData(), QFile::encodeName(linkPath).constData()) != 0) {
            *error = QStringLiteral("symlink %1: %2").arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            close();
            return false;
        }
        link = linkPath;
    }
    return true;
}

void PtyPort::close()
{
    if (!link.isEmpty()) {
        // Only our own link: it may have been replaced by someone else meanwhile.
        if (QFileInfo(link).symLinkTarget() == QFileInfo(slave).absoluteFilePath())
            QFile::remove(link);
        link.clear();
    }
    if (master >= 0)
        ::close(master);
    if (slaveFd >= 0)
        ::close(slaveFd);
    // Resetting to -1 makes a second close do nothing.
    master = slaveFd = -1;
    slave.clear();
}

} // namespace ZtSim
