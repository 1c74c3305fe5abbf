#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace Ztctl {

// SIGINT and SIGTERM are held back while this lives, so that an interrupt lets the tool
// log out instead of leaving a controller logged in. When it ends, a signal still held
// takes its usual effect.
class SignalHold
{
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;

    // Sleeps up to `time`; true, with the signal taken, when one of them came.
    bool wait(std::chrono::milliseconds time);

    // A descriptor that is readable while SIGINT or SIGTERM is held back, for an event loop
    // to wait on; take() then takes the signal, which otherwise stays held.
    int descriptor();
    void take();

private:
    int signalFd = -1;
};

bool stdinIsTerminal();
bool stderrIsTerminal();

// Asks for the password on the terminal without echo; nothing when stdin is no terminal.
std::optional<QString> promptPassword();

// One upload's progress on stderr, on a line of its own that is rewritten in place.
class ProgressBar
{
public:
    explicit ProgressBar(const QString &fileName) : name(fileName) {}
    ~ProgressBar();
    ProgressBar(const ProgressBar &) = delete;
    ProgressBar &operator=(const ProgressBar &) = delete;

    void show(qint64 sent, qint64 total);

private:
    QString name;
    bool shown = false;
};

} // namespace Ztctl
