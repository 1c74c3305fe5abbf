#pragma once

// What the files of the main window share: its fixed texts and the pause of the polling timer.
#include "app/main_window/demo_panel.h"
#include "app/main_window/dravolink1.h"
#include "object_edit/value_label.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace Dravolink {

namespace Protocol = Devices::Protocol;

// The labels that show values (versions, status panels) are written through these.
using ObjectEdit::makeValueLabel;
using ObjectEdit::showValue;

inline constexpr int PollIntervalMs = 25;

// A control known by its object name (and, for a screen reader, by `accessibleName`).
template <typename W>
W *named(W *widget, const char *name, const QString &accessibleName = QString())
{
    widget->setObjectName(QLatin1String(name));
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

// Functions, not constants: a text is translated when it is shown, after the translator is in.
inline QString Disconnected() { return Dravolink1::tr("Disconnected"); }
inline QString Connecting() { return Dravolink1::tr("Connecting..."); }
inline QString Connected() { return Dravolink1::tr("Connected"); }
inline QString SendingFile() { return Dravolink1::tr("Sending file..."); }
inline QString Running() { return Dravolink1::tr("Running..."); }

inline const QString Caption = QStringLiteral("ZTlink");
inline QString SearchEntry() { return Dravolink1::tr("Search..."); }
inline QString NewFileEntry() { return Dravolink1::tr("New file..."); }

// The caption of the box that tells why a connection could not be made.
inline QString connectCaption(const Devices::LinkError &e)
{
    using Kind = Devices::LinkError::Kind;
    switch (e.kind) {
    case Kind::NoDevice:
        return Dravolink1::tr("Connection Error");
    case Kind::DeviceDenied:
        return Dravolink1::tr("Com port not available");
    default:
        return QString();
    }
}

inline QString uploadFailedCaption() { return Dravolink1::tr("File transmission error"); }


class Dravolink1::PollPause
{
public:
    explicit PollPause(Dravolink1 &window) : w(&window), c(window.client)
    {
        ++window.pollPauses;
        window.client->post([](Devices::ControllerSession &s) { s.holdPolling(); });
    }
    // An action's steps may hold it until the window goes: it lets go of what is left.
    ~PollPause()
    {
        if (w)
            --w->pollPauses;
        if (c)
            c->post([](Devices::ControllerSession &s) { s.releasePolling(); });
    }
    PollPause(const PollPause &) = delete;
    PollPause &operator=(const PollPause &) = delete;

private:
    QPointer<Dravolink1> w;
    QPointer<Devices::SessionClient> c;
};

} // namespace Dravolink
