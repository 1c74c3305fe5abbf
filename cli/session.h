#pragma once

#include "cli/invocation.h"
#include "cli/terminal.h"
#include "devices/zt.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace Ztctl {

// One command's run on one controller: the link, how failures are told, and what is printed.
// Whatever opens the link logs out again before the session ends, after an error too.
class Session
{
public:
    explicit Session(const Invocation &invocation);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const Invocation &invocation() const { return call; }
    Devices::ZT &link() { return zt; }

    // Connects and logs in over TCP, or opens the serial port; Done or LinkFailed (told).
    int open();
    // Logs out ("CMD:D#") over TCP while the connection stands, and closes the link.
    void close();

    // Sleeps up to `wait` while logged in; true when SIGINT or SIGTERM came meanwhile.
    bool interrupted(std::chrono::milliseconds wait);

    // One request and its reply; the reply's code, or NoReply when the link failed.
    int exchange(const QString &message);
    // Done when the last exchange brought result 0, else the failure told and its exit code.
    int checked(int code, const QString &request);
    int checkedLast(const QString &request); // the code of the reply in rcv

    // The one line on stderr that says what failed; only the first of a run is shown,
    // since what follows a failure is its consequence.
    void tell(const QString &what);
    bool told() const { return toldOnce; }
    int usage(const QString &what);

    // The command's result: text lines, or one JSON object, on stdout; false once stdout is
    // closed (a reader that went away).
    bool print(const QStringList &lines, const QJsonObject &json);
    bool printLine(const QString &line);

private:
    int login();

    const Invocation call;
    Devices::ZT zt;
    QString context; // what the link's reports are about while connecting
    bool toldOnce = false;
    bool loggedIn = false;
    std::optional<SignalHold> hold;
};

// An error as one line of the terminal says it.
QString terminalText(const Devices::LinkError &error);

// The result code of a reply held as text, or NoReply when it carries none.
int replyCode(const QString &reply);

} // namespace Ztctl
