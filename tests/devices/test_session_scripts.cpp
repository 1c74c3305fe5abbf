// A controller session over the in-memory transport: the bytes of every reply played from a
// script, cut and merged and cut short as a TCP connection or a serial line may deliver them,
// and what the caller gets back: values, or the error as the operator would read it.
#include "devices/controller_session.h"
#include "devices/memory_transport.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

using Devices::ControllerSession;
using Devices::LinkError;
using Devices::MemoryTransport;
using Devices::Outcome;
using Medium = Devices::TrafficEntry::Transport;
using Step = MemoryTransport::Step;
using Script = QList<Step>;
using Kind = LinkError::Kind;

namespace {

// Rows that need an overlong reply build it from this length: the "oversized" rows put Max bytes
// between a message's start and its '#', so the message is longer than Max.
constexpr qsizetype Max = Devices::Protocol::MaxReplyBytes;

// Turns a Kind into the enumerator's own name, so that each expected line in the tables reads as
// plain text.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::NoAnswer: return QStringLiteral("NoAnswer");
    case Kind::Incomplete: return QStringLiteral("Incomplete");
    case Kind::Closed: return QStringLiteral("Closed");
    case Kind::TooLong: return QStringLiteral("TooLong");
    case Kind::NoResultCode: return QStringLiteral("NoResultCode");
    case Kind::LinkFailed: return QStringLiteral("LinkFailed");
    case Kind::UploadStopped: return QStringLiteral("UploadStopped");
    case Kind::Cancelled: return QStringLiteral("Cancelled");
    case Kind::Refused: return QStringLiteral("Refused");
    case Kind::WrongPassword: return QStringLiteral("WrongPassword");
    case Kind::ConnectFailed: return QStringLiteral("ConnectFailed");
    case Kind::PortNotAvailable: return QStringLiteral("PortNotAvailable");
    case Kind::DeviceDenied: return QStringLiteral("DeviceDenied");
    case Kind::PortSetupFailed: return QStringLiteral("PortSetupFailed");
    case Kind::NoDevice: return QStringLiteral("NoDevice");
    case Kind::Unsendable: return QStringLiteral("Unsendable");
    case Kind::FileProblem: return QStringLiteral("FileProblem");
    case Kind::NoFontFile: return QStringLiteral("NoFontFile");
    case Kind::NotRecorded: return QStringLiteral("NotRecorded");
    }
    // Reached only for a Kind value that the switch does not name; it prints the integer, e.g.
    // "kind 42", so a comparison still fails with something readable.
    return QStringLiteral("kind %1").arg(int(kind));
}

// An error as one line: its kind, whether the link is lost, the values it carries and its
// wording. `dir` stands as "DIR" in file names, so that expectations need no temporary path.
QString shown(const LinkError &e, const QString &dir = {})
{
    // The parts always come in this order: kind, "(link lost)", code, received, file, then ": "
    // and the wording. The helpers below build their expectations in the same order, e.g. "Refused
    // code 5 received …".
    QString line = kindName(e.kind);
    if (e.linkLost())
        line += QStringLiteral(" (link lost)");
    // A code of 0 is left out, so only a nonzero result code shows, as in "code 3" for the wrong
    // password.
    if (e.code != 0)
        line += QStringLiteral(" code %1").arg(e.code);
    // Latin-1 maps each received byte to one character, so odd bytes in a reply still appear one
    // for one.
    if (!e.received.isEmpty())
        line += QStringLiteral(" received \"%1\"").arg(QString::fromLatin1(e.received));
    if (!e.file.isEmpty())
        line += QStringLiteral(" file %1").arg(e.file);
    line += QStringLiteral(": ") + Devices::describe(e);
    // Every occurrence of the directory path is replaced, in the wording as well as after "file",
    // so a file under it reads "DIR/big.zt". With no directory given, the line is returned
    // untouched.
    return dir.isEmpty() ? line : line.replace(dir, QStringLiteral("DIR"));
}

// Shows a value through `show` when the outcome holds one, and the error line otherwise, so a
// row's expected string can stand for either case.
template <typename T, typename Show>
QString shown(const Outcome<T> &outcome, Show show)
{
    return outcome ? show(outcome.value()) : shown(outcome.error());
}

// The expected line of each error the table's scripts lead to. Every bound is 2000 ms.
QString noAnswer(const QByteArray &request)
{
    // The session's line for a request left unanswered: the link is lost, and no code, received
    // bytes or file are shown.
    return QStringLiteral("NoAnswer (link lost): The controller did not answer \"%1\" within 2000 ms.")
        .arg(QString::fromLatin1(request));
}

QString incomplete(const QByteArray &request, const QByteArray &received)
{
    // The first arg fills %1 with the received bytes and %2 with the request; the second fills %3
    // with the byte count. For example, "FIL:G" gives "5 bytes came within 2000 ms".
    return QStringLiteral("Incomplete (link lost) received \"%1\": The controller's reply to \"%2\" could not be "
                          "read: %3 bytes came within 2000 ms without completing it.")
        .arg(QString::fromLatin1(received), QString::fromLatin1(request))
        .arg(received.size());
}

QString tooLong(const QByteArray &request)
{
    // Unlike incomplete(), this carries no received bytes; only the request and the link loss
    // show.
    return QStringLiteral("TooLong (link lost): The controller's reply to \"%1\" exceeds 1048576 bytes.")
        .arg(QString::fromLatin1(request));
}

QString noResultCode(const QByteArray &request, const QByteArray &received)
{
    // `received` holds the whole reply up to and including the bad result message, e.g. the data
    // followed by "RES:x#".
    return QStringLiteral("NoResultCode (link lost) received \"%1\": The controller's reply to \"%2\" carries no "
                          "valid result code.")
        .arg(QString::fromLatin1(received), QString::fromLatin1(request));
}

QString closed()
{
    // Names no request, so every row whose link closes mid-reply expects this same line.
    return QStringLiteral("Closed (link lost): The remote host closed the connection");
}

QString refused(const QByteArray &request, int code)
{
    // The result message the controller sent: code 5 gives "RES:5#". It appears twice, as the
    // received bytes and inside the wording. There is no "(link lost)": after a refusal the
    // session stays open, as the errors table's ", still open" shows.
    const QByteArray answer = "RES:" + QByteArray::number(code) + '#';
    // .arg(code) fills %1 in both places; the two-string arg then fills %2 (twice) and %3 with the
    // request.
    return QStringLiteral("Refused code %1 received \"%2\": The controller refused \"%3\": it answered \"%2\" "
                          "(code %1).")
        .arg(code)
        .arg(QString::fromLatin1(answer), QString::fromLatin1(request));
}

// Sets only the expected request and the pieces of its reply. Rows that need bytes delivered late,
// or a close after the pieces, write Step with its further fields themselves.
Step answer(const QByteArray &request, QList<QByteArray> pieces)
{
    return Step{request, std::move(pieces)};
}

// What the table runs; each row calls it as often as it has expected results.
enum class Operation { Status, PrintFiles, Objects, ReadObject, Upload };

// File data holding the protocol's separators: it must go out as it is.
QByteArray fileBytes(qsizetype size, char seed)
{
    // Byte i is (i * 7 + seed) mod 256. For example, with seed 3 the bytes are 3, 10, 17, ….
    // Because 7 and 256 share no factor, any 256 consecutive bytes hold every value once. The
    // 300-byte print file therefore holds '#' and ';', while the 40-byte font file holds only 40
    // distinct values.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 256);
    return bytes;
}

// Writes `bytes` to `name` in `dir`; its path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // qFatal ends the whole process, not only the current test, so a temporary directory that
    // cannot be written stops the run before any row starts.
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(name));
    // The full path inside `dir`, since QFile was opened with dir.filePath(name).
    return file.fileName();
}

// The counts in these announcements equal the lengths of PrintData and FontData. Changing a size
// here without the matching announcement changes the request the scripts expect.
const QByteArray PrintData = fileBytes(300, 3);
const QByteArray FontData = fileBytes(40, 5);
const QByteArray Announced = "FIL:N;DEMO;ZT;300#";
const QByteArray FontAnnounced = "FIL:N;DEMO;FNT;40#";

// Makes one call of `operation` on the session and returns either its value or its error as one
// line. `printFile` is used only by Upload.
QString run(ControllerSession &session, Operation operation, const QString &printFile)
{
    switch (operation) {
    case Operation::Status:
        // The reply's clock fields "9;5;7;4;3;2026" come out as time 9:05 and date 4-3-2026. The
        // third field does not appear in the line.
        return shown(session.status(), [](const ControllerSession::Status &s) {
            return QStringLiteral("printing=%1 file=%2 count=%3 time=%4 date=%5")
                .arg(s.printActive)
                .arg(s.selectedFile)
                .arg(s.printCount)
                .arg(s.sysTime.time, s.sysTime.date);
        });
    case Operation::PrintFiles:
        // Joined with ", ", so three names give "DEMO, PRESS, LABEL" and an empty list gives an
        // empty string.
        return shown(session.printFiles(), [](const QStringList &names) { return names.join(QStringLiteral(", ")); });
    case Operation::Objects:
        return shown(session.objects(), [](const QList<ControllerSession::ObjectEntry> &entries) {
            QStringList out;
            for (const ControllerSession::ObjectEntry &e : entries)
                out << QStringLiteral("%1/%2 %3").arg(e.kind).arg(e.number).arg(e.name);
            return out.join(QStringLiteral(", "));
        });
    case Operation::ReadObject:
        // The object numbers 0 and 2 are fixed here and must match the table's request "REQ:object
        // data;0;2#".
        return shown(session.readObject(0, 2), [](const ControllerSession::Object &o) {
            // Booleans come out as 1 or 0, as the expected values show. The text is bracketed so
            // that an empty text, or one holding ';' such as "Lot: 7; Line: 2", is seen in full.
            return QStringLiteral("%1 active=%2 font=%3 prompt=%4 locked=%5 layer=%6 text=[%7]")
                .arg(o.Name)
                .arg(o.Active)
                .arg(o.Font)
                .arg(o.Prompt)
                .arg(o.Locked)
                .arg(o.Layer)
                .arg(o.Text);
        });
    case Operation::Upload: {
        // An Outcome<void> carries no value, so a successful upload shows only "uploaded".
        const Outcome<void> sent = session.uploadPrintFile(printFile);
        return sent ? QStringLiteral("uploaded") : shown(sent.error());
    }
    }
    // Reached only for an Operation value the switch does not name; the empty line matches no
    // expectation.
    return {};
}

// A request whose one reply the shapes of the table cut up; `other` is another reply to it,
// which must never be what the caller gets.
struct Exchange {
    // Selects what run() calls, and so which session method the row tests.
    Operation operation;
    // The first part of every row name built from this exchange, e.g. "status, split, tcp".
    const char *name;
    QByteArray request;
    QByteArray reply;
    // Differs from `reply` in every field the value line shows, so a result taken from the wrong
    // reply cannot compare equal to `value`.
    QByteArray other;
    QString value; // what the caller gets from `reply`
};

const QList<Exchange> &exchanges()
{
    // Built once, on the first call. Every reply ends in "RES:0#"; scripts_data cuts those six
    // bytes off to get the bare data.
    static const QList<Exchange> all{
        {Operation::Status, "status", "REQ:status#",
         "STA:print;1#STA:file;DEMO#STA:count;42#STA:clock;9;5;7;4;3;2026#RES:0#",
         "STA:print;0#STA:file;LABEL#STA:count;7#STA:clock;10;30;0;5;3;2026#RES:0#",
         "printing=1 file=DEMO count=42 time=9:05 date=4-3-2026"},
        // A name holding the letters of the result marker ends nothing.
        {Operation::PrintFiles, "print files", "REQ:dir#", "DIR:DEMO#DIR:PRESS#DIR:LABEL#RES:0#",
         "DIR:PALLET#RES:0#", "DEMO, PRESS, LABEL"},
        {Operation::Objects, "objects", "REQ:object list#", "OBJ:0;1;Product#OBJ:1;2;Batch#RES:0#",
         "OBJ:5;1;Logo#RES:0#", "0/1 Product, 1/2 Batch"},
        {Operation::ReadObject, "object record", "REQ:object data;0;2#",
         "active;1#name;Lot#font;3#prompt;0#lock;1#layer;2#text;Lot: 7; Line: 2#RES:0#",
         "active;0#name;Old#font;1#prompt;1#lock;0#layer;1#text;stale#RES:0#",
         "Lot active=1 font=3 prompt=0 locked=1 layer=2 text=[Lot: 7; Line: 2]"},
    };
    // A reference into the static list, valid for the whole run.
    return all;
}

} // namespace

// Registers the types so that QTest columns can hold them and QFETCH can read them back.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(Medium)
Q_DECLARE_METATYPE(Operation)

class TestSessionScripts : public QObject
{
    Q_OBJECT

private:
    // Holds demo.zt and demo.fnt for every row of scripts(); it is removed when the test object is
    // destroyed.
    QTemporaryDir dir;
    QString printFile;

private slots:
    // Runs once before any test function.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The upload rows expect the print file and then its font file, so demo.fnt must lie
        // beside demo.zt. The errors table's "no font file" row shows that without it the upload
        // fails before sending anything.
        printFile = writeFile(dir, QStringLiteral("demo.zt"), PrintData);
        writeFile(dir, QStringLiteral("demo.fnt"), FontData);
    }

    void scripts_data();
    void scripts();
    void errors_data();
    void errors();

    // Objects read one after the other: a key that one reply lacks does not show what the
    // object before held.
    void objectsReadApart()
    {
        // The first reply sets a text and the second has no text key. The second read coming back
        // with an empty Text shows that each read starts from a fresh record, not from the last
        // one.
        ControllerSession session;
        TestSupport::useShortTimeouts(session);
        auto transport = std::make_unique<MemoryTransport>(Medium::Tcp);
        // The two steps are answered in the order expected: the first request gets the reply with
        // "Apples", the second the one without a text.
        transport->expect(answer("REQ:object data;0;1#", {"active;1#name;Product#text;Apples#RES:0#"}));
        transport->expect(answer("REQ:object data;0;2#", {"active;0#name;Lot#RES:0#"}));
        // Ownership of the transport passes to the session here; `transport` is empty afterwards.
        session.attach(std::move(transport));
        const Outcome<ControllerSession::Object> first = session.readObject(0, 1);
        const Outcome<ControllerSession::Object> second = session.readObject(0, 2);
        QVERIFY(first && second);
        QCOMPARE(first->Text, QStringLiteral("Apples"));
        QCOMPARE(second->Name, QStringLiteral("Lot"));
        QCOMPARE(second->Text, QString());
        // "active;0" must come out false even though the object read just before was active.
        QVERIFY(!second->Active);
    }
};

void TestSessionScripts::scripts_data()
{
    // The column types must match the QFETCH lines in scripts(), or QTest fails the row.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<Script>("script");
    // One per call of the operation, in order.
    QTest::addColumn<QStringList>("results");
    // Write calls over TCP; over serial there is one per byte.
    QTest::addColumn<int>("tcpWrites");

    // Every row is added twice, once per medium, with the same expected results. Only the count of
    // write calls is checked differently.
    for (const Medium medium : {Medium::Tcp, Medium::Serial}) {
        const char *over = medium == Medium::Tcp ? "tcp" : "serial";
        // Names a row "what, shape, medium", e.g. "objects, split, serial". It returns the row so
        // that its cells can be chained with <<.
        const auto row = [&](const char *what, const char *shape) -> QTestData & {
            return QTest::addRow("%s, %s, %s", what, shape, over);
        };

        for (const Exchange &x : exchanges()) {
            const QByteArray &r = x.request;
            const QByteArray &p = x.reply;
            // The reply without its final "RES:0#" (six bytes). For objects,
            // "OBJ:0;1;Product#OBJ:1;2;Batch#RES:0#" leaves "OBJ:0;1;Product#OBJ:1;2;Batch#".
            const QByteArray data = p.chopped(int(qstrlen("RES:0#")));
            // "whole" hands the reply over as one piece. In "split", for the 35-byte print-files
            // reply, the pieces are byte 0, bytes 1–17, bytes 18–30 and "S:0#", so the last cut
            // falls after "RE". right(4) is always "S:0#", since every reply ends in "RES:0#".
            row(x.name, "whole") << x.operation << medium << Script{answer(r, {p})} << QStringList{x.value} << 1;
            // Cut after the first byte, in the middle, and inside the result marker.
            row(x.name, "split") << x.operation << medium
                                  << Script{answer(r, {p.left(1), p.mid(1, p.size() / 2), p.mid(1 + p.size() / 2).chopped(4),
                                                       p.right(4)})}
                                  << QStringList{x.value} << 1;
            // The first reply is the caller's; the rest never reaches the next exchange.
            row(x.name, "two replies in one piece")
                << x.operation << medium << Script{answer(r, {p + x.other}), answer(r, {p})}
                << QStringList{x.value, x.value} << 2;
            // The second call's step supplies a fresh reply, so the eight bytes of `other` left
            // after the first reply must be dropped. Keeping them would show in the second value.
            // There are two requests, hence two writes over TCP.
            row(x.name, "reply and the start of the next")
                << x.operation << medium << Script{answer(r, {p + x.other.left(8)}), answer(r, {p})}
                << QStringList{x.value, x.value} << 2;
            // Dropped before the next request, which gets its own reply.
            row(x.name, "late") << x.operation << medium << Script{Step{r, {}, {x.other}}, answer(r, {p})}
                                 << QStringList{noAnswer(r), x.value} << 2;
            // The first four bytes (e.g. "STA:") followed by Max 'A's make a first message longer
            // than Max before its '#' arrives. The call ends as TooLong after one write.
            row(x.name, "oversized") << x.operation << medium
                                      << Script{answer(r, {p.left(4) + QByteArray(Max, 'A') + "#RES:0#"})}
                                      << QStringList{tooLong(r)} << 1;
            // Complete messages with no result message after them end as Incomplete. The received
            // bytes and their count are the data itself.
            row(x.name, "no result message") << x.operation << medium << Script{answer(r, {data})}
                                              << QStringList{incomplete(r, data)} << 1;
            // The result message is present, but its code is not decimal. The received bytes are
            // the whole reply, data included.
            row(x.name, "code not decimal") << x.operation << medium << Script{answer(r, {data + "RES:x#"})}
                                             << QStringList{noResultCode(r, data + "RES:x#")} << 1;
            // The fourth field closes the link once the first ten bytes are delivered, so no reply
            // is complete.
            row(x.name, "closed mid-reply") << x.operation << medium << Script{Step{r, {p.left(10)}, {}, true}}
                                             << QStringList{closed()} << 1;
            // A bare result message with a nonzero code and no data before it.
            row(x.name, "refused") << x.operation << medium << Script{answer(r, {"RES:5#"})}
                                    << QStringList{refused(r, 5)} << 1;
        }

        // The upload: the print file, then its font file, each announced, answered with the
        // go-ahead, sent, and answered once the controller has it.
        const Script font{answer(FontAnnounced, {"FIL:G#"}), answer(FontData, {"RES:0#"})};
        // In these rows each request is written in one call over TCP, so the script's four steps
        // give 4 writes. Over serial the check uses the byte count of the wire instead.
        const Operation up = Operation::Upload;
        // The script runs in the order the upload needs: announcement, go-ahead, print data, final
        // reply, then the same for the font.
        row("upload", "whole") << up << medium
                                << Script{answer(Announced, {"FIL:G#"}), answer(PrintData, {"RES:0#"})} + font
                                << QStringList{"uploaded"} << 4;
        // The go-ahead and the final reply each arrive in two pieces, cut inside the message.
        row("upload", "split") << up << medium
                                << Script{answer(Announced, {"FIL:", "G#"}), answer(PrintData, {"RE", "S:0#"})} + font
                                << QStringList{"uploaded"} << 4;
        // The final reply that came with the go-ahead is taken once the data is out.
        row("upload", "go-ahead and the final reply in one piece")
            << up << medium << Script{answer(Announced, {"FIL:G#RES:0#"}), answer(PrintData, {})} + font
            << QStringList{"uploaded"} << 4;
        // Here the bytes after the go-ahead are kept and completed by "0#" after the data goes
        // out. This differs from the exchange rows, where bytes past a reply are dropped before
        // the next request.
        row("upload", "go-ahead and the start of the final reply")
            << up << medium << Script{answer(Announced, {"FIL:G#RES:"}), answer(PrintData, {"0#"})} + font
            << QStringList{"uploaded"} << 4;
        // The first call's go-ahead comes too late, so it fails with noAnswer. The second call
        // announces again and must not take the stale "FIL:G#" as its go-ahead. That makes five
        // writes: the failed announcement plus the four of a full upload.
        row("upload", "late go-ahead")
            << up << medium
            << Script{Step{Announced, {}, {"FIL:G#"}}, answer(Announced, {"FIL:G#"}), answer(PrintData, {"RES:0#"})} + font
            << QStringList{noAnswer(Announced), "uploaded"} << 5;
        // Max + 1 bytes with no '#' at all: the answer passes the cap before any message ends, and
        // nothing of the file is written.
        row("upload", "oversized answer") << up << medium << Script{answer(Announced, {QByteArray(Max + 1, 'A')})}
                                           << QStringList{tooLong(Announced)} << 1;
        // "FIL:G" lacks its '#', so the announcement's reply is incomplete after 5 bytes.
        row("upload", "go-ahead unfinished") << up << medium << Script{answer(Announced, {"FIL:G"})}
                                              << QStringList{incomplete(Announced, "FIL:G")} << 1;
        // The error names the announcement, not the data, and its received bytes are only
        // "RES:x#". The font is never announced, so there are two writes.
        row("upload", "final reply code not decimal")
            << up << medium << Script{answer(Announced, {"FIL:G#"}), answer(PrintData, {"RES:x#"})}
            << QStringList{noResultCode(Announced, "RES:x#")} << 2;
        // The link closes after "FIL:" has arrived, before the go-ahead is complete.
        row("upload", "closed mid-answer") << up << medium << Script{Step{Announced, {"FIL:"}, {}, true}}
                                            << QStringList{closed()} << 1;
        // Refused at the announcement: no byte of the file goes out.
        row("upload", "refused") << up << medium << Script{answer(Announced, {"RES:9#"})}
                                  << QStringList{refused(Announced, 9)} << 1;
    }
}

void TestSessionScripts::scripts()
{
    // The fetched types must match those given to addColumn in scripts_data.
    QFETCH(Operation, operation);
    QFETCH(Medium, medium);
    QFETCH(Script, script);
    QFETCH(QStringList, results);
    QFETCH(int, tcpWrites);

    ControllerSession session;
    TestSupport::useShortTimeouts(session);
    auto transport = std::make_unique<MemoryTransport>(medium);
    // A reference taken before the transport passes to the session, so that what was written can
    // be checked after the calls.
    MemoryTransport &line = *transport;
    // The concatenation of every step's request in script order: the exact bytes the controller
    // should see.
    QByteArray wire;
    for (const Step &step : script) {
        line.expect(step);
        wire += step.request;
    }
    session.attach(std::move(transport));

    // Each call reuses the same session and transport, so a later call meets whatever an earlier
    // one left unread.
    QStringList got;
    for (qsizetype i = 0; i < results.size(); ++i)
        got << run(session, operation, printFile);
    QCOMPARE(got, results);

    // The controller saw each request of the script once, in order, and nothing else.
    QCOMPARE(line.written, wire);
    // Any byte written that no step expected would land here.
    QCOMPARE(line.unexpected, QByteArray());
    // Every step of the script was used; a call that stopped early leaves steps over.
    QVERIFY(line.scriptDone());
    // Over serial there is one write call per byte: "REQ:status#" alone gives 11 writes. Over TCP
    // the row's own count applies.
    QCOMPARE(line.writeCalls, medium == Medium::Serial ? wire.size() : qsizetype(tcpWrites));
}

// ---------------------------------------------------------------------------------
// Every error value a session hands its caller

namespace {

// Lends a memory transport to a link, so that what the controller saw can still be looked at
// after the link has let go of it (a logout closes and drops its transport).
class Lent final : public Devices::Transport
{
public:
    // Holds only a reference, so destroying a Lent leaves the lender and its record of writes
    // intact. The lender must outlive it.
    explicit Lent(Transport &lender) : to(lender) { }
    Medium kind() const override { return to.kind(); }
    bool isOpen() const override { return to.isOpen(); }
    // Closing is passed on, so the lender does show the link as closed afterwards.
    void close() override { to.close(); }
    void interrupt() override { to.interrupt(); }
    Io write(const char *bytes, qsizetype size, const QDeadlineTimer &deadline) override
    {
        return to.write(bytes, size, deadline);
    }
    Io read(QByteArray &into, const QDeadlineTimer &deadline, std::chrono::milliseconds perByte) override
    {
        return to.read(into, deadline, perByte);
    }
    // `kept` and `keepMax` pass through unchanged; whatever the lender keeps is returned.
    qsizetype discardPending(QByteArray *kept, qsizetype keepMax) override { return to.discardPending(kept, keepMax); }
    QString errorString() const override { return to.errorString(); }

private:
    // Not owned; set once at construction.
    Transport &to;
};

// A session and what it talks to: a script in memory, or a scripted peer on loopback or a pty.
struct Rig {
    // Declared before `session`, so it is destroyed after it: the Lent inside the session never
    // points at a destroyed transport.
    std::unique_ptr<MemoryTransport> line; // outlives the session, which may hold it lent
    ControllerSession session;
    // Set only by rows that connect over loopback or a pty; declared after `session`, so it goes
    // first.
    std::unique_ptr<TestSupport::ScriptedPeer> peer;
    QTemporaryDir dir;

    // Every row's session gets the short timeouts before anything runs.
    Rig() { TestSupport::useShortTimeouts(session); }
    // Seed 1 here matches fileBytes(2500, 1) and fileBytes(1024, 1) in the upload row's expected
    // wire, so the bytes sent can be compared with it.
    QString file(const QString &name, qsizetype size) { return writeFile(dir, name, fileBytes(size, 1)); }
    // What reached the controller.
    QByteArray wire() const { return peer ? peer->received() : line ? line->written : QByteArray(); }
};

template <typename T>
std::optional<LinkError> failure(const Outcome<T> &outcome)
{
    // nullopt for success; errors() then fails the row with "the operation did not fail".
    return outcome ? std::nullopt : std::optional<LinkError>(outcome.error());
}

using Act = std::function<std::optional<LinkError>(Rig &)>;

// The "closed after two of its messages" row writes counter(3, 7) and expects "DIG;3" and then
// "CUR;7" after the activation.
ControllerSession::Object counter(qint32 decimals, qint32 count)
{
    ControllerSession::Object o;
    o.Active = true;
    o.Decimals = decimals;
    o.Count = count;
    return o;
}

// Only Active and Text are set; all other fields keep their defaults.
ControllerSession::Object text(const QString &value)
{
    ControllerSession::Object o;
    o.Active = true;
    o.Text = value;
    return o;
}

} // namespace

// Lets the Act column carry a std::function.
Q_DECLARE_METATYPE(Act)

void TestSessionScripts::errors_data()
{
    // Set: the session talks to `script` over TCP in memory; unset, the row connects itself.
    QTest::addColumn<bool>("inMemory");
    // Used only when `inMemory` is set; the other rows give an empty script.
    QTest::addColumn<Script>("script");
    QTest::addColumn<Act>("act");
    // The error as shown(); then, unless the link is lost, whether the session is still open.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("wire");

    // The version request is answered, and the name request gets no reply pieces. The error
    // therefore names the second request, and both requests reach the wire.
    QTest::newRow("identity: the name request is not answered")
        << true << Script{answer("REQ:version#", {"VER:1.0;3.04;1.12;1.07#RES:0#"}), answer("REQ:device name#", {})}
        << Act([](Rig &r) { return failure(r.session.identity()); }) << noAnswer("REQ:device name#")
        << QByteArray("REQ:version#REQ:device name#");
    // The first step answers "CMD:S#". The reply to the file selection stops at "RES:", which
    // becomes the received bytes.
    QTest::newRow("select: the selection's reply never completes")
        << true << Script{answer("CMD:S#", {"RES:0#"}), answer("CMD:F;LABEL#", {"RES:"})}
        << Act([](Rig &r) { return failure(r.session.selectFile(QStringLiteral("LABEL"))); })
        << incomplete("CMD:F;LABEL#", "RES:") << QByteArray("CMD:S#CMD:F;LABEL#");
    // A lost link stops the object's messages: the ones after it are never sent.
    QTest::newRow("object write: closed after two of its messages")
        << true
        << Script{answer("OBJ:1;2;activate#", {"RES:0#"}), answer("OBJ:1;2;DIG;3#", {"RES:0#"}),
                  Step{"OBJ:1;2;CUR;7#", {}, {}, true}}
        << Act([](Rig &r) { return failure(r.session.writeObject(1, 2, counter(3, 7))); }) << closed()
        << QByteArray("OBJ:1;2;activate#OBJ:1;2;DIG;3#OBJ:1;2;CUR;7#");
    // The parameter message grows past Max before its '#', so the call ends as TooLong.
    QTest::newRow("parameters: the reply grows past its cap")
        << true << Script{answer("REQ:parameters#", {"startdelay;" + QByteArray(Max, '1') + "#RES:0#"})}
        << Act([](Rig &r) { return failure(r.session.readParameters()); }) << tooLong("REQ:parameters#")
        << QByteArray("REQ:parameters#");
    // 99999999999 is more than 2147483647, so it does not count as a refusal code. The reply ends
    // as NoResultCode and the link is lost.
    QTest::newRow("command: a code past 32 bits")
        << true << Script{answer("CMD:R#", {"RES:99999999999#"})}
        << Act([](Rig &r) { return failure(r.session.command(ControllerSession::PrintCommand::Start)); })
        << noResultCode("CMD:R#", "RES:99999999999#") << QByteArray("CMD:R#");
    // A refusal keeps the link, so errors() appends the open state; a refused command leaves the
    // session open.
    QTest::newRow("command: refused")
        << true << Script{answer("CMD:R#", {"RES:5#"})}
        << Act([](Rig &r) { return failure(r.session.command(ControllerSession::PrintCommand::Start)); })
        << refused("CMD:R#", 5) + QStringLiteral(", still open") << QByteArray("CMD:R#");
    // Logout waits for its reply like any other request, and ends as NoAnswer when none comes.
    QTest::newRow("logout: not answered")
        << true << Script{answer("CMD:D#", {})} << Act([](Rig &r) { return failure(r.session.logout()); })
        << noAnswer("CMD:D#") << QByteArray("CMD:D#");
    // The controller goes away after the first block of data.
    QTest::newRow("upload: closed after the first block")
        << true << Script{answer("FIL:N;BIG;ZT;2500#", {"FIL:G#"}), answer(fileBytes(2500, 1), {"RES:0#"})}
        << Act([](Rig &r) {
               // A font file beside the print file, so the upload goes past its file check. It is
               // never sent, since the link closes during the print data.
               r.file(QStringLiteral("big.fnt"), 10);
               // `r` is taken by reference; the Rig outlives the call. When progress reports 1024
               // bytes sent, the memory peer closes, so the wire ends after the first 1024 bytes
               // of data.
               r.session.setUploadProgress([&r](const QString &, qint64 sent, qint64) {
                   if (sent == 1024)
                       r.line->closeFromPeer();
               });
               // The 2500 bytes give the announcement "FIL:N;BIG;ZT;2500#" that the script
               // expects.
               return failure(r.session.uploadPrintFile(r.file(QStringLiteral("big.zt"), 2500)));
           })
        << QStringLiteral("UploadStopped (link lost) file DIR/big.zt: Sending \"DIR/big.zt\" stopped after 1024 of "
                          "its 2500 bytes: The remote host closed the connection")
        << "FIL:N;BIG;ZT;2500#" + fileBytes(1024, 1);
    // No step is scripted, so any byte written would show in `unexpected`. The empty wire confirms
    // that nothing of the object went out.
    QTest::newRow("write object: a text holding \"#\"")
        << true << Script{}
        << Act([](Rig &r) { return failure(r.session.writeObject(0, 1, text(QStringLiteral("A#B")))); })
        << QStringLiteral("Unsendable: The text of text object 1 contains \"#\", which the controller takes as the "
                          "end of a message. Nothing of the object was written., still open")
        << QByteArray();
    // Rejected before sending; the session stays open, as with the text above.
    QTest::newRow("select: a name holding \"#\"")
        << true << Script{}
        << Act([](Rig &r) { return failure(r.session.selectFile(QStringLiteral("A#B"))); })
        << QStringLiteral("Unsendable: \"#\" ends a message at the controller., still open") << QByteArray();
    // No .fnt beside lonely.zt: NoFontFile comes with the file path and nothing is written.
    QTest::newRow("upload: no font file beside the print file")
        << true << Script{}
        << Act([](Rig &r) { return failure(r.session.uploadPrintFile(r.file(QStringLiteral("lonely.zt"), 5))); })
        << QStringLiteral("NoFontFile file DIR/lonely.zt: ZT font file (*.fnt) not found, still open") << QByteArray();
    QTest::newRow("upload: the print file is missing")
        << true << Script{}
        << Act([](Rig &r) {
               // Only the font exists; the print file's path is never created, so the error is
               // FileProblem.
               r.file(QStringLiteral("missing.fnt"), 5);
               return failure(r.session.uploadPrintFile(r.dir.filePath(QStringLiteral("missing.zt"))));
           })
        << QStringLiteral("FileProblem file DIR/missing.zt: The file \"DIR/missing.zt\" cannot be uploaded: it "
                          "does not exist., still open")
        << QByteArray();

    // A refused login is logged out again, so that the controller frees the connection.
    QTest::newRow("connect: wrong password")
        << false << Script{}
        << Act([](Rig &r) {
               // A peer on loopback that checks the login with "nope", refuses it with code 3,
               // then expects and answers the logout.
               r.peer = std::make_unique<TestSupport::ScriptedPeer>();
               TestSupport::expectLogin(*r.peer, QStringLiteral("nope"))
                   .send("RES:3#")
                   .expect(QByteArray("CMD:D#"))
                   .send("RES:0#");
               r.peer->start();
               // The session's endpoints are pointed at the peer's port before connecting.
               Devices::Endpoints endpoints = r.session.endpoints();
               endpoints.macPort = r.peer->port();
               r.session.setEndpoints(endpoints);
               // The expected wire "CMD:C;nope#CMD:D#" shows the logout sent after the refusal.
               const auto error = failure(r.session.connectTcp(QStringLiteral("127.0.0.1"), r.peer->port(),
                                                               QStringLiteral("nope")));
               // Called after connectTcp returns, so the peer has seen both requests before the
               // wire is read.
               r.peer->finish();
               return error;
           })
        << QStringLiteral("WrongPassword code 3: The controller refused the password (code 3)., closed")
        << QByteArray("CMD:C;nope#CMD:D#");
    QTest::newRow("connect: a password holding \"#\"")
        << false << Script{}
        << Act([](Rig &r) {
               // The '#' is caught before any connection is made, so port 1 is never reached and
               // the wire is empty.
               return failure(r.session.connectTcp(QStringLiteral("127.0.0.1"), 1, QStringLiteral("pw#CMD:P")));
           })
        << QStringLiteral("Unsendable: The password cannot contain \"#\"., closed") << QByteArray();
    QTest::newRow("connect: not a dotted address")
        << false << Script{}
        << Act([](Rig &r) {
               // A host name is rejected before connecting; only dotted decimal addresses are
               // accepted.
               return failure(r.session.connectTcp(QStringLiteral("localhost"), 1500, QStringLiteral("pw")));
           })
        << QStringLiteral("ConnectFailed: \"localhost\" is not an IPv4 address in dotted decimal form., closed")
        << QByteArray();
    // An index three past the port count is reported as PortNotAvailable, with the session closed.
    QTest::newRow("serial: port index out of range")
        << false << Script{}
        << Act([](Rig &r) { return failure(r.session.connectSerial(Devices::Protocol::SerialPortCount + 3)); })
        << QStringLiteral("PortNotAvailable: Com port not available, closed") << QByteArray();
    QTest::newRow("serial: nobody answers the probe")
        << false << Script{}
        << Act([](Rig &r) {
               // A peer on a pty that takes the status probe and never answers it, so
               // connectSerial reports NoDevice.
               r.peer = std::make_unique<TestSupport::ScriptedPeer>(TestSupport::ScriptedPeer::Transport::Pty);
               r.peer->expect(QByteArray("REQ:status#"));
               r.peer->start();
               // connectSerial gets the pty's device path here, where the row above passes a port
               // index.
               const auto error = failure(r.session.connectSerial(r.peer->devicePath()));
               r.peer->finish();
               return error;
           })
        << QStringLiteral("NoDevice: No device connected to port, closed") << QByteArray("REQ:status#");
}

void TestSessionScripts::errors()
{
    QFETCH(bool, inMemory);
    QFETCH(Script, script);
    QFETCH(Act, act);
    QFETCH(QString, error);
    QFETCH(QByteArray, wire);

    Rig rig;
    QVERIFY(rig.dir.isValid());
    // In-memory rows talk TCP to their script through a Lent transport. The other rows set up
    // their own link inside `act`.
    if (inMemory) {
        rig.line = std::make_unique<MemoryTransport>(Medium::Tcp);
        for (const Step &step : script)
            rig.line->expect(step);
        // The session gets only a Lent, so a logout dropping its transport leaves rig.line for the
        // checks below.
        rig.session.attach(std::make_unique<Lent>(*rig.line));
    }

    const std::optional<LinkError> got = act(rig);
    QVERIFY2(got, "the operation did not fail");
    // The row's temporary directory is shown as DIR, so expectations need no real path.
    QString line = shown(*got, rig.dir.path());
    // When the link is lost the line already says so; otherwise the session's open state is
    // appended, as ", still open" or ", closed".
    if (!got->linkLost())
        line += rig.session.isOpen() ? QStringLiteral(", still open") : QStringLiteral(", closed");
    QCOMPARE(line, error);
    QCOMPARE(rig.wire(), wire);
    // Only memory transports record unexpected bytes; rows with a peer rely on the wire check
    // above.
    if (rig.line)
        QCOMPARE(rig.line->unexpected, QByteArray());
}

int main(int argc, char **argv)
{
    // Runs every test function of TestSessionScripts with the program's arguments and returns the
    // result as the exit code.
    return TestSupport::run<TestSessionScripts>(argc, argv);
}

#include "test_session_scripts.moc"
