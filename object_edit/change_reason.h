#pragma once

// Why the operator makes a change: asked before it is sent, and recorded with it.
#include "devices/controller_session.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ObjectEdit {

// Asks the operator, over `over`, why the change about to be sent is made: the reason ("" when
// none is wanted), or none when the operator cancelled, and then nothing is sent.
using AskReason = std::function<std::optional<QString>(QWidget *over)>;

// `change` for the session's thread, with `reason` recorded for the changes it makes and for
// none after it.
template <typename Change>
auto givingReason(QString reason, Change change)
{
    return [reason = std::move(reason), change = std::move(change)](Devices::ControllerSession &s) mutable {
        const Devices::ChangeSourceScope scope(s.recorder(), {QString(), reason});
        return change(s);
    };
}

} // namespace ObjectEdit
