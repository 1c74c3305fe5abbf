#pragma once

#include "cli/invocation.h"
#include "cli/terminal.h"
#include "devices/controller_session.h"

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace Ztctl {

// What a line about an error says besides the error itself.
struct Circumstance {
    QString step{};      // what was under way ("connecting to ..."), said before the error
    bool answer = false; // a refusal shows the answer as it came, not only its code
};

// An error on the terminal, in one line: describe()'s words after what was under way.
QString terminalText(const Devices::LinkError &error, const Circumstance &around = {});

// The exit code an error ends a run with.
int exitCode(const Devices::LinkError &error);

// What a failed login at `host` is told with: the login, or the connection that was under way.
Circumstance loginCircumstance(const Devices::LinkError &error, const QString &host, quint16 port);

// The bounds the invocation sets (--timeout), over `bounds` for the rest.
Devices::Timeouts boundsFor(const Invocation &invocation, Devices::Timeouts bounds);

// A controller session set up as the invocation asks: its endpoints and waits, and a logout
// after a login that got no valid answer.
void configure(Devices::ControllerSession &controller, const Invocation &invocation);

// One run of a command: its invocation, the controller session of a command on one
// controller, how failures are told, and what is printed. Whatever opens the link logs out
// again before the run ends, after an error too.
class CommandRun
{
public:
    explicit CommandRun(const Invocation &invocation);
    ~CommandRun();
    CommandRun(const CommandRun &) = delete;
    CommandRun &operator=(const CommandRun &) = delete;

    const Invocation &invocation() const { return call; }
    Devices::ControllerSession &controller() { return zt; }

    // Connects and logs in over TCP, or opens the serial port; Done, or the failure told
    // and its exit code.
    int open();
    // Logs out over TCP while the connection stands, and closes the link.
    void close();

    // The password every login of the run uses; nothing, with the usage error told, when
    // there is none or it cannot be sent.
    std::optional<QString> password();

    // Sleeps up to `wait` while logged in; true when SIGINT or SIGTERM came meanwhile.
    bool interrupted(std::chrono::milliseconds wait);

    // Tells the error and gives the exit code it ends the run with.
    int fail(const Devices::LinkError &error, const Circumstance &around = {});
    // Done for a value, else the error told and its exit code.
    template <typename T>
    int check(const Devices::Outcome<T> &outcome, const Circumstance &around = {})
    {
        return outcome ? int(Done) : fail(outcome.error(), around);
    }

    // The one line on stderr that says what failed; only the first of a run is shown,
    // since what follows a failure is its consequence.
    void tell(const QString &what);
    int usage(const QString &what);

    // The command's result: text lines, or one JSON object, on stdout; false once stdout is
    // closed (a reader that went away).
    bool print(const QStringList &lines, const QJsonObject &json);
    bool printLine(const QString &line);

private:
    int login();
    int openSerial();

    const Invocation call;
    Devices::ControllerSession zt;
    bool toldOnce = false;
    bool opened = false;
    std::optional<SignalHold> hold;
};

} // namespace Ztctl
