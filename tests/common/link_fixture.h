#pragma once

#include "devices/controller_session.h"

#include "devices/zt.h"
#include "tests/common/scripted_peer.h"

#include <QList>
#include <optional>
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
Devices::Timeouts shortTimeouts();
void useShortTimeouts(Devices::ZT &link);
void useShortTimeouts(Devices::ControllerSession &session);

// Opens `link` over TCP to a scripted peer whose script must begin with the login
// ("CMD:C;" + password + "#"): expectLogin() adds that step, expectLoginAccepted() that step
// and its acceptance ("RES:10#"). What Connect returns: the login's code.
ScriptedPeer &expectLogin(ScriptedPeer &peer, const QString &password = QStringLiteral("pw"));
ScriptedPeer &expectLoginAccepted(ScriptedPeer &peer, const QString &password = QStringLiteral("pw"));
int connectTcp(Devices::ZT &link, ScriptedPeer &peer, const QString &password = QStringLiteral("pw"));
// One setting of the link changed, the others kept.
void setBound(Devices::ZT &link, std::chrono::milliseconds Devices::Timeouts::*bound, std::chrono::milliseconds value);
template <typename Field, typename Value>
void setEndpoint(Devices::ZT &link, Field Devices::Endpoints::*field, const Value &value)
{
    Devices::Endpoints e = link.endpoints();
    e.*field = Field(value);
    link.setEndpoints(e);
}

// A record over the link as the session reads and writes one, through the codecs: its
// request and the reply decoded over `base` (nothing unless the controller answered with
// 0); its set messages one after the other, a refusal going on to the next and a failed
// exchange ending them (why none could go out, if so).
std::optional<Devices::object_type> readObject(Devices::ZT &link, int kind, int number,
                                               const Devices::object_type &base = {});
std::optional<Devices::parms_type> readParms(Devices::ZT &link, const Devices::parms_type &base = {});
QString writeObject(Devices::ZT &link, int kind, int number, const Devices::object_type &object);
void writeParms(Devices::ZT &link, const Devices::parms_type &parms);

// Points serial port index `port` (0 = COM1) at `device` for the rest of the test run.
void mapSerialPort(int port, const QString &device);

} // namespace TestSupport
