#pragma once

#include <QString>

namespace ZtSim {

// The controller's end of a serial line: the master of a pty in raw mode. The slave
// stays open here too, so that the master never sees a hang-up while the program
// closes and reopens the port.
class PtyPort
{
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    // linkPath non-empty: a symlink to the slave is made there (an existing symlink is
    // replaced; any other file is left alone and the open fails).
    bool open(const QString &linkPath, QString *error);
    void close();

    int masterFd() const { return master; }
    QString slavePath() const { return slave; }
    QString devicePath() const { return link.isEmpty() ? slave : link; }

private:
    int master = -1;
    int slaveFd = -1;
    QString slave;
    QString link;
};

} // namespace ZtSim
