#include "tests/common/link_fixture.h"

namespace TestSupport {

using namespace std::chrono_literals;

void RecordingReporter::install(Devices::ZT &link)
{
    link.setReporter([this](const Devices::LinkError &e) { reports.append({Devices::describe(e), e.kind}); });
}

QStringList RecordingReporter::texts() const
{
    QStringList out;
    for (const Report &r : reports)
        out << r.text;
    return out;
}

void useShortTimeouts(Devices::ZT &link)
{
    link.timeouts.reply = 2000ms;
    link.timeouts.tcpConnect = 2000ms;
    link.timeouts.macAnswer = 20ms;
    link.timeouts.serialRead = 2000ms;
    link.timeouts.nameQuery = 500ms;
}

void useShortTimeouts(Devices::ControllerSession &session)
{
    Devices::ZT link;
    useShortTimeouts(link);
    session.setTimeouts(link.timeouts);
}

ScriptedPeer &expectLogin(ScriptedPeer &peer, const QString &password)
{
    return peer.expect(QByteArray("CMD:C;") + password.toLatin1() + "#");
}

int connectTcp(Devices::ZT &link, ScriptedPeer &peer, const QString &password)
{
    // Nobody answers "REQ:MAC#" on this port; the link goes on without the answer.
    link.endpoints.macPort = peer.port();
    return link.Connect(true, QStringLiteral("127.0.0.1"), peer.port(), password);
}

void mapSerialPort(int port, const QString &device)
{
    qputenv(QStringLiteral("DRAVOLINK_COM%1").arg(port + 1).toLatin1().constData(), device.toLocal8Bit());
}

} // namespace TestSupport
