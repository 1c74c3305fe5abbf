#pragma once

#include "devices/controller_session.h"

#include "devices/zt.h"
#include "tests/common/scripted_peer.h"

#include <QList>
#include <QString>

namespace TestSupport {

// What the link told the operator, in order.
struct Report {
    QString text;
    Devices::LinkError::Kind kind;
};

class RecordingReporter
{
public:
    void install(Devices::ZT &link);
    QList<Report> reports;
    QStringList texts() const;
};

// Short bounds so failure tests run quickly; nothing waits without end either way.
void useShortTimeouts(Devices::ZT &link);
void useShortTimeouts(Devices::ControllerSession &session);

// Opens `link` over TCP to a scripted peer whose script must begin with the login
// ("CMD:C;" + password + "#"): expectLogin() adds that step.
ScriptedPeer &expectLogin(ScriptedPeer &peer, const QString &password = QStringLiteral("pw"));
int connectTcp(Devices::ZT &link, ScriptedPeer &peer, const QString &password = QStringLiteral("pw"));

// Points serial port index `port` (0 = COM1) at `device` for the rest of the test run.
void mapSerialPort(int port, const QString &device);

} // namespace TestSupport
