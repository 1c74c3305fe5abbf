#pragma once

#include "devices/session_client.h"

#include <QString>

#include <memory>

namespace Dravolink {

// What a panel of the main window asks of the window it sits in: the session, whether a
// controller is shown connected, the polling, and how a lost link or a change the audit
// trail refused is told (once, by the window).
class PanelHost
{
public:
    // Held while an action's exchanges and dialogs run: no poll falls between them. The
    // polling goes on when the last holder lets go.
    using PollHold = std::shared_ptr<void>;

    virtual Devices::SessionClient &sessionClient() = 0;
    virtual bool showsConnected() const = 0;
    virtual bool overTcp() const = 0;
    virtual PollHold holdPolling() = 0;
    // Polls again with what the panels want of each poll now.
    virtual void restartPolling() = 0;
    // A failure that ended the link: the window lets go of it and tells it; true when it was one.
    virtual bool lost(const Devices::LinkError &error) = 0;
    // A change refused because the audit trail cannot be written: told, and true.
    virtual bool notSent(const Devices::LinkError &error) = 0;
    virtual void dropLink(const QString &text) = 0;
    // The connection's state as the status bar shows it ("Connected", "Running...").
    virtual void showLinkState(const QString &text) = 0;

protected:
    ~PanelHost() = default;
};

} // namespace Dravolink
