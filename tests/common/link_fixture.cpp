/*
 * Test helpers for driving a Devices::ZT link: a reporter that records each link error as text and
 * kind, short timeouts so failing tests end quickly, login steps for a scripted peer and a TCP
 * connect to it, single-setting edits of timeouts and endpoints, record reads and writes through
 * the codecs, and serial port mapping. Reads go through readRecord, which sends one request
 * bounded by the link's reply bound and decodes only a reply coded 0. Writes go through writeAll,
 * which sends the set messages in order and stops at the first failed exchange. The setters copy
 * the link's current settings, change one member and write them back.
 */
#include "tests/common/link_fixture.h"

#include "devices/record_codecs.h"

#include <variant>

namespace TestSupport {

using namespace std::chrono_literals;

// The lambda captures this, so the reporter must outlive every error the link can still report
// through it.
void RecordingReporter::install(Devices::ZT &link)
{
    // Each error is appended as it arrives, so reports keeps the order the link produced them in.
    link.setReporter([this](const Devices::LinkError &e) { reports.append({Devices::describe(e), e.kind}); });
}

// The texts alone, in the same order as reports, for comparing against an expected list.
QStringList RecordingReporter::texts() const
{
    QStringList out;
    for (const Report &r : reports)
        out << r.text;
    return out;
}

// Replies, TCP connects and serial reads get 2 s each and the name query 500 ms; the MAC answer
// gets only 20 ms because connectTcp's peer never answers it and the link waits that long before
// going on.
Devices::Timeouts shortTimeouts()
{
    Devices::Timeouts t;
    t.reply = 2000ms;
    t.tcpConnect = 2000ms;
    t.macAnswer = 20ms;
    t.serialRead = 2000ms;
    t.nameQuery = 500ms;
    return t;
}

void useShortTimeouts(Devices::ZT &link)
{
    link.setTimeouts(shortTimeouts());
}

void useShortTimeouts(Devices::ControllerSession &session)
{
    session.setTimeouts(shortTimeouts());
}

ScriptedPeer &expectLogin(ScriptedPeer &peer, const QString &password)
{
    // The expected login bytes are "CMD:C;" + the password in Latin-1 + "#", e.g. "CMD:C;pw#" with
    // the default password.
    return peer.expect(QByteArray("CMD:C;") + password.toLatin1() + "#");
}

ScriptedPeer &expectLoginAccepted(ScriptedPeer &peer, const QString &password)
{
    return expectLogin(peer, password).send("RES:10#");
}

// The MAC request is aimed at the peer's own port number; the return value is whatever Connect
// returns.
int connectTcp(Devices::ZT &link, ScriptedPeer &peer, const QString &password)
{
    // Nobody answers "REQ:MAC#" on this port; the link goes on without the answer.
    setEndpoint(link, &Devices::Endpoints::macPort, peer.port());
    return link.Connect(true, QStringLiteral("127.0.0.1"), peer.port(), password);
}

// Example: setBound(link, &Devices::Timeouts::reply, 100ms) changes only the reply bound; the
// other bounds keep their current values.
void setBound(Devices::ZT &link, std::chrono::milliseconds Devices::Timeouts::*bound, std::chrono::milliseconds value)
{
    Devices::Timeouts t = link.timeouts();
    t.*bound = value;
    link.setTimeouts(t);
}

namespace {
template <typename Record, typename Decode>
std::optional<Record> readRecord(Devices::ZT &link, const QString &request, Decode decode)
{
    const Devices::Outcome<Devices::Reply> reply = link.exchange(request, link.replyBound());
    // A failed exchange or any nonzero reply code yields nullopt without running the decoder.
    if (!reply || reply->code != 0)
        return std::nullopt;
    Devices::ReplyReader reader(*reply);
    return decode(reader);
}

QString writeAll(Devices::ZT &link, const std::variant<QStringList, QString> &messages)
{
    // A QString alternative means the set messages could not be built; that reason is returned and
    // nothing is sent.
    if (const QString *why = std::get_if<QString>(&messages))
        return *why;
    for (const QString &message : std::get<QStringList>(messages)) {
        // A reply with a refusal code still counts as a finished exchange and the loop goes on;
        // only a failed exchange stops the remaining messages.
        if (!link.exchange(message, link.replyBound()))
            break;
    }
    // Empty both when every message went out and when the loop stopped early.
    return QString();
}
} // namespace

std::optional<Devices::object_type> readObject(Devices::ZT &link, int kind, int number,
                                               const Devices::object_type &base)
{
    return readRecord<Devices::object_type>(link, Devices::Protocol::objectDataRequest(kind, number),
                                            [&](Devices::ReplyReader &r) { return Devices::decodeObject(r, kind, base); });
}

std::optional<Devices::parms_type> readParms(Devices::ZT &link, const Devices::parms_type &base)
{
    return readRecord<Devices::parms_type>(link, QLatin1String(Devices::Protocol::ParametersRequest),
                                           [&](Devices::ReplyReader &r) { return Devices::decodeParms(r, base); });
}

QString writeObject(Devices::ZT &link, int kind, int number, const Devices::object_type &object)
{
    // objectWrittenFields(kind) limits the set messages to the fields written for that kind of
    // object.
    return writeAll(link, Devices::objectSetMessages(kind, number, object, Devices::objectWrittenFields(kind)));
}

void writeParms(Devices::ZT &link, const Devices::parms_type &parms)
{
    // Any reason why no message could go out is dropped here.
    writeAll(link, Devices::parmsSetMessages(parms, Devices::parmsWrittenFields()));
}

void mapSerialPort(int port, const QString &device)
{
    // The index is zero-based while the variable is one-based: mapSerialPort(2, dev) sets
    // DRAVOLINK_COM3 for this process.
    qputenv(QStringLiteral("DRAVOLINK_COM%1").arg(port + 1).toLatin1().constData(), device.toLocal8Bit());
}

} // namespace TestSupport
