#pragma once

// What the files of the main window share: its fixed texts and the pause of the polling timer.
#include "app/dravolink1.h"
#include "object_edit/value_label.h"

#include <QComboBox>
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

inline const QString Disconnected = QStringLiteral("Disconnected");
inline const QString Connecting = QStringLiteral("Connecting...");
inline const QString Connected = QStringLiteral("Connected");
inline const QString SendingFile = QStringLiteral("Sending file...");
inline const QString Running = QStringLiteral("Running...");

inline const QString Caption = QStringLiteral("ZTlink");
inline const QString SearchEntry = QStringLiteral("Search...");
inline const QString NewFileEntry = QStringLiteral("New file...");

// The caption of the box that tells why a connection could not be made.
inline QString connectCaption(const Devices::LinkError &e)
{
    using Kind = Devices::LinkError::Kind;
    switch (e.kind) {
    case Kind::NoDevice:
        return QStringLiteral("Connection Error");
    case Kind::DeviceDenied:
        return QStringLiteral("Com port not available");
    default:
        return QString();
    }
}

inline const QString ConnectionClosed = QStringLiteral("The connection to the controller is closed.");

class Dravolink1::PollPause
{
public:
    explicit PollPause(Dravolink1 &window) : w(window)
    {
        ++w.pollPauses;
        w.timer1.stop();
    }
    ~PollPause()
    {
        if (--w.pollPauses == 0 && w.ZT_Device.connected)
            w.timer1.start();
    }
    PollPause(const PollPause &) = delete;
    PollPause &operator=(const PollPause &) = delete;

private:
    Dravolink1 &w;
};

} // namespace Dravolink
