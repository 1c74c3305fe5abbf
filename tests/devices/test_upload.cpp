/*
 * Tests file uploads through SendFile against a ScriptedPeer, over TCP after a login or over a pty
 * as a serial port. Each test writes a file into a fresh temporary directory and scripts the
 * peer's side: the expected announcement "FIL:N;NAME;TYPE;size#", the go-ahead answer, a byte
 * count of file data and a final reply. It then checks SendFile's result, the answer and reply the
 * link kept, the operator reports, and byte for byte what the peer received. In these rows the
 * result is the final reply's code after a go-ahead, -1 on refusal or failure, and the offset of
 * "FIL:G" when the answer does not begin with it, in which case no data goes out.
 */
#include "devices/zt.h"
#include "tests/common/link_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;
using Devices::ZT;
using TestSupport::ScriptedPeer;

using Progress = QList<QPair<qint64, qint64>>;

namespace {

// File data that holds every byte value, the protocol's separators included: it must go out raw.
QByteArray fileBytes(qsizetype size)
{
    // 7 is odd, so 256 consecutive indices hit each byte value once: i=0 gives 3, i=1 gives 10,
    // i=36 gives 255.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) % 256);
    return bytes;
}

QByteArray announcement(const QByteArray &name, const QByteArray &type, qsizetype size)
{
    // E.g. ("DEMO", "ZT", 300) gives "FIL:N;DEMO;ZT;300#", the exact bytes the peer expects.
    return "FIL:N;" + name + ';' + type + ';' + QByteArray::number(size) + '#';
}

// An upload as the controller takes it, up to its final reply: the login, the announcement,
// the go-ahead, then `size` bytes of file data.
ScriptedPeer &upToFinalReply(ScriptedPeer &peer, const QByteArray &announced, qsizetype size)
{
    // expect(size) waits for that many raw bytes; the returned peer lets the caller add the final
    // reply or silence.
    return TestSupport::expectLoginAccepted(peer).expect(announced).send("FIL:G#").expect(size);
}

constexpr int SerialPortIndex = 6; // "COM7:", pointed at the peer's pty

} // namespace

class TestUpload : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init() for each test function, so no file, link state or bound carries over from
    // one test to the next.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ZT> link;
    // Kept across tests; init() clears its reports and installs it on the new link.
    TestSupport::RecordingReporter reporter;

    // A helper that returns a path cannot use QVERIFY, so a failed write stops the run with
    // qFatal. Opening WriteOnly replaces the content of an existing file, which
    // fileChangesDuringUpload relies on.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file %s", qPrintable(path));
        return path;
    }

    // Over TCP: logs in, then leaves everything after the login to `script`.
    bool openTcp(ScriptedPeer &peer)
    {
        // The peer must be running before connectTcp, or nothing answers the login.
        peer.start();
        return TestSupport::connectTcp(*link, peer) == Devices::Protocol::LoginAccepted;
    }

    // Closes the link, which ends a trailing idle() step, and waits for the script.
    void finishPeer(ScriptedPeer &peer)
    {
        link->Disconnect();
        QVERIFY2(peer.finish(), qPrintable(peer.error()));
    }

private slots:
    // QtTest runs this before each test function; the temporary directory must be valid before any
    // file is written.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        link = std::make_unique<ZT>();
        TestSupport::useShortTimeouts(*link);
        reporter.reports.clear();
        reporter.install(*link);
    }

    void cleanup()
    {
        // The link goes first, then the directory and the files in it.
        link.reset();
        dir.reset();
    }

    void uploadOverTcp_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("announced");

        // Sizes 1024 and 1025 sit at the block size that the progress rows show.
        QTest::newRow("demo.zt") << "demo.zt" << 300 << announcement("DEMO", "ZT", 300);
        QTest::newRow("empty file") << "empty.zt" << 0 << announcement("EMPTY", "ZT", 0);
        QTest::newRow("one full block") << "block.zt" << 1024 << announcement("BLOCK", "ZT", 1024);
        QTest::newRow("a block and a byte") << "over.zt" << 1025 << announcement("OVER", "ZT", 1025);
        QTest::newRow("several blocks") << "many.zt" << 5000 << announcement("MANY", "ZT", 5000);
        // The name runs to the first dot and the type follows the last one: "label.old.zt" gives
        // LABEL and ZT, and the middle part is dropped.
        QTest::newRow("name to its first dot, type after the last")
            << "label.old.zt" << 12 << announcement("LABEL", "ZT", 12);
        QTest::newRow("mixed case sent in upper case") << "Label.Fnt" << 7 << announcement("LABEL", "FNT", 7);
        QTest::newRow("space in the name") << "my label.zt" << 3 << announcement("MY LABEL", "ZT", 3);
    }

    void uploadOverTcp()
    {
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(QByteArray, announced);
        const QByteArray data = fileBytes(size);
        const QString path = writeFile(fileName, data);

        ScriptedPeer peer;
        // The long idle is ended by finishPeer's Disconnect, not by its time running out.
        upToFinalReply(peer, announced, data.size()).send("RES:0#").idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), 0);
        // What the link shows as its request is exactly the announcement it sent.
        QCOMPARE(link->shownRequest(), QString::fromLatin1(announced));
        QCOMPARE(link->uploadAnswer(), QStringLiteral("FIL:G#"));
        QCOMPARE(link->lastReply().text, QStringLiteral("RES:0#"));
        QVERIFY2(reporter.reports.isEmpty(), qPrintable(reporter.texts().join(u'\n')));
        finishPeer(peer);
        // The announcement, then the file's bytes as they are, and nothing else.
        QCOMPARE(peer.received(), "CMD:C;pw#" + announced + data);
    }

    void uploadOverSerial_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("goAhead");
        QTest::addColumn<int>("result");

        // With no login on serial, the peer's script starts with the REQ:status# probe.
        QTest::newRow("empty file") << 0 << QByteArray("FIL:G#") << 0;
        QTest::newRow("a block and a byte") << 1025 << QByteArray("FIL:G#") << 0;
        QTest::newRow("go-ahead refused") << 1025 << QByteArray("FIL:E#") << -1;
        // The go-ahead at offset 3 returns 3, and since the answer does not start with FIL:G no
        // data is scripted or sent.
        QTest::newRow("go-ahead further in") << 1025 << QByteArray("OK;FIL:G#") << 3;
    }

    void uploadOverSerial()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, goAhead);
        QFETCH(int, result);
        const QByteArray data = fileBytes(size);
        const QString path = writeFile(QStringLiteral("serial.zt"), data);
        const QByteArray announced = announcement("SERIAL", "ZT", size);
        // Mirrors the link's rule: data is expected only when the answer begins with the go-ahead.
        const bool sendsData = goAhead.startsWith("FIL:G");

        ScriptedPeer peer(ScriptedPeer::Transport::Pty);
        peer.expect(QByteArray("REQ:status#")).send("RES:0#").expect(announced).send(goAhead);
        if (sendsData)
            peer.expect(data.size()).send("RES:0#");
        // What the link wrote is in the pty already; this collects anything beyond it.
        peer.idle(100);
        TestSupport::mapSerialPort(SerialPortIndex, peer.devicePath());
        peer.start();
        QCOMPARE(link->Connect(false, QString(), SerialPortIndex, QString()), 0);
        // Confirms the upload really runs over the serial path.
        QVERIFY(!link->overTcp());

        QCOMPARE(link->SendFile(path), result);
        QCOMPARE(link->uploadAnswer(), QString::fromLatin1(goAhead));
        QVERIFY2(reporter.reports.isEmpty(), qPrintable(reporter.texts().join(u'\n')));
        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        // The peer sees the probe, the announcement and, only after a go-ahead, the data; there is
        // no login line.
        QCOMPARE(peer.received(), "REQ:status#" + announced + (sendsData ? data : QByteArray()));
    }

    void goAheadIsTested_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");

        // -1 for no go-ahead at all; otherwise the result is where "FIL:G" starts: 3 in
        // "ERRFIL:G#", and 11 after the 11 characters of "FIL:W;busy#".
        QTest::newRow("no go-ahead") << QByteArray("FIL:E#") << -1;
        QTest::newRow("a result message instead") << QByteArray("RES:5#") << -1;
        QTest::newRow("go-ahead three characters in") << QByteArray("ERRFIL:G#") << 3;
        QTest::newRow("go-ahead after a message") << QByteArray("FIL:W;busy#FIL:G#") << 11;
    }

    // Only an answer that begins with the go-ahead lets data out.
    void goAheadIsTested()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        const QString path = writeFile(QStringLiteral("demo.zt"), fileBytes(300));

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(announcement("DEMO", "ZT", 300)).send(answer).idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), result);
        QCOMPARE(link->uploadAnswer(), QString::fromLatin1(answer));
        finishPeer(peer);
        // No row lets data out, so the peer receives only the login and the announcement.
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("DEMO", "ZT", 300));
    }

    // The answer ends with the "#" that ends what has come, however it is cut into reads.
    void goAheadInPieces()
    {
        const QByteArray data = fileBytes(10);
        const QString path = writeFile(QStringLiteral("demo.zt"), data);

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer)
            .expect(announcement("DEMO", "ZT", 10))
            .sendSplit("FIL:G#", 20)
            .expect(data.size())
            .send("RES:0#")
            .idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), 0);
        QCOMPARE(link->uploadAnswer(), QStringLiteral("FIL:G#"));
        finishPeer(peer);
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("DEMO", "ZT", 10) + data);
    }

    void replySharesReadWithGoAhead_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reply");

        // Each row gives the pieces the peer sends after the announcement, and the result and
        // final reply the link must end with.
        QTest::newRow("empty file answered at once")
            << 0 << QList<QByteArray>{"FIL:G#RES:0#"} << 0 << "RES:0#";
        QTest::newRow("reply with a data message")
            << 0 << QList<QByteArray>{"FIL:G#FIL:S;stored#RES:3#"} << 3 << "FIL:S;stored#RES:3#";
        // The second piece comes 50 ms later, so the reply starts in the go-ahead's read and ends
        // in a later one.
        QTest::newRow("rest of the reply comes later")
            << 0 << QList<QByteArray>{"FIL:G#RES:", "5#"} << 5 << "RES:5#";
        // A final reply that arrives early still lets the 20 bytes of data go out.
        QTest::newRow("file data still goes out") << 20 << QList<QByteArray>{"FIL:G#RES:0#"} << 0 << "RES:0#";
    }

    // What comes after the go-ahead's "#" in the same read is the final reply, not lost.
    void replySharesReadWithGoAhead()
    {
        QFETCH(int, size);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, result);
        QFETCH(QString, reply);
        const QByteArray data = fileBytes(size);
        const QString path = writeFile(QStringLiteral("early.zt"), data);

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(announcement("EARLY", "ZT", size));
        for (const QByteArray &piece : std::as_const(pieces))
            peer.send(piece).pause(50);
        peer.idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), result);
        // The answer stops at the go-ahead's '#'; e.g. "FIL:G#FIL:S;stored#RES:3#" leaves
        // "FIL:S;stored#RES:3#" as the reply and 3 as the result.
        QCOMPARE(link->uploadAnswer(), QStringLiteral("FIL:G#"));
        QCOMPARE(link->lastReply().text, reply);
        QVERIFY2(reporter.reports.isEmpty(), qPrintable(reporter.texts().join(u'\n')));
        finishPeer(peer);
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("EARLY", "ZT", size) + data);
    }

    // A controller that gives the go-ahead and then takes nothing: the upload ends within its
    // bound, and the progress never counts a block the line did not take.
    void controllerStopsTakingData()
    {
        // More than the sockets of both ends can hold between them.
        const qsizetype size = 48 * 1024 * 1024;
        // 48 MiB written as one buffer.
        const QString path = writeFile(QStringLiteral("big.zt"), QByteArray(size, 'x'));
        TestSupport::setBound(*link, &Devices::Timeouts::reply, 300ms);
        // With no per-KiB allowance, the whole wait is the 300 ms reply bound, which the report is
        // expected to quote.
        TestSupport::setBound(*link, &Devices::Timeouts::uploadPerKiB, 0ms);

        ScriptedPeer peer;
        // The peer waits 3 s before it closes, well past the 300 ms bound, so it is the link's own
        // limit that ends the upload.
        TestSupport::expectLoginAccepted(peer).expect(announcement("BIG", "ZT", size)).send("FIL:G#").pause(3000).close();
        QVERIFY(openTcp(peer));
        qint64 lastSent = -1;
        // Keeps only the latest count, which the report's "after N of" must match.
        link->setUploadProgress([&](qint64 done, qint64) { lastSent = done; });

        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(reporter.reports.size(), 1);
        QVERIFY2(reporter.reports.first().text.contains(QLatin1String("took no more data within 300 ms")),
                 qPrintable(reporter.reports.first().text));
        QVERIFY2(lastSent >= 0 && lastSent < size, qPrintable(QString::number(lastSent)));
        QVERIFY2(reporter.reports.first().text.contains(QStringLiteral("after %1 of").arg(lastSent)),
                 qPrintable(reporter.reports.first().text));
        finishPeer(peer);
    }

    void goAheadNeverComes_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<bool>("closes");

        // Each row gives what the peer sends after the announcement, and whether it then closes or
        // stays silent.
        QTest::newRow("connection closed") << QByteArray() << true;
        // "FIL:G" without its '#' is not a go-ahead; uploadAnswer still holds the partial text.
        QTest::newRow("closed before the #") << QByteArray("FIL:G") << true;
        QTest::newRow("silence") << QByteArray() << false;
        QTest::newRow("silence before the #") << QByteArray("FIL:G") << false;
    }

    void goAheadNeverComes()
    {
        QFETCH(QByteArray, partial);
        QFETCH(bool, closes);
        const QString path = writeFile(QStringLiteral("demo.zt"), fileBytes(300));
        TestSupport::setBound(*link, &Devices::Timeouts::reply, 300ms);

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(announcement("DEMO", "ZT", 300));
        if (!partial.isEmpty())
            peer.send(partial);
        if (closes)
            peer.close();
        else
            peer.idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(link->uploadAnswer(), QString::fromLatin1(partial));
        QCOMPARE(reporter.reports.size(), 1);
        // Only the silent rows check that the report names the announcement that went unanswered.
        if (!closes)
            QVERIFY2(reporter.reports.first().text.contains(QLatin1String(announcement("DEMO", "ZT", 300))),
                     qPrintable(reporter.reports.first().text));
        finishPeer(peer);
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("DEMO", "ZT", 300));
    }

    void finalReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");

        // The result is the RES code as sent, a negative code included, and a data message before
        // it does not change it.
        QTest::newRow("success") << QByteArray("RES:0#") << 0;
        QTest::newRow("refused") << QByteArray("RES:7#") << 7;
        QTest::newRow("negative code") << QByteArray("RES:-3#") << -3;
        QTest::newRow("after a data message") << QByteArray("FIL:S;stored#RES:12#") << 12;
    }

    void finalReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        const QByteArray data = fileBytes(40);
        const QString path = writeFile(QStringLiteral("demo.zt"), data);

        ScriptedPeer peer;
        upToFinalReply(peer, announcement("DEMO", "ZT", 40), data.size()).send(reply).idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), result);
        QCOMPARE(link->lastReply().text, QString::fromLatin1(reply));
        QVERIFY(reporter.reports.isEmpty());
        finishPeer(peer);
    }

    // The controller answers once the whole file is in: the wait grows with the file.
    void finalReplyBoundGrowsWithTheFile()
    {
        const QByteArray data = fileBytes(2048);
        const QString path = writeFile(QStringLiteral("big.zt"), data);
        // 2048 bytes is 2 KiB. The peer's 800 ms pause is past the 200 ms reply bound alone, so
        // the test passes only if the file's size adds to the wait.
        TestSupport::setBound(*link, &Devices::Timeouts::reply, 200ms);
        TestSupport::setBound(*link, &Devices::Timeouts::uploadPerKiB, 3000ms);

        ScriptedPeer peer;
        upToFinalReply(peer, announcement("BIG", "ZT", 2048), data.size())
            .pause(800)
            .send("RES:0#")
            .idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), 0);
        QVERIFY(reporter.reports.isEmpty());
        finishPeer(peer);
    }

    void finalReplyThatNeverComes()
    {
        const QByteArray data = fileBytes(100);
        const QString path = writeFile(QStringLiteral("demo.zt"), data);
        // 100 ms, plus 100 ms per KiB for a file of 100 bytes, is far short of the peer's 10 s of
        // silence.
        TestSupport::setBound(*link, &Devices::Timeouts::reply, 100ms);
        TestSupport::setBound(*link, &Devices::Timeouts::uploadPerKiB, 100ms);

        ScriptedPeer peer;
        upToFinalReply(peer, announcement("DEMO", "ZT", 100), data.size()).idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(reporter.reports.size(), 1);
        finishPeer(peer);
        // The data went out whole even though no reply followed.
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("DEMO", "ZT", 100) + data);
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("why");

        // Each row gives a file name the link must refuse and a piece of text its report must
        // contain, such as the character or a code point like "U+00E9".
        QTest::newRow("separator ; in the name") << "a;b.zt" << "\";\"";
        QTest::newRow("message end # in the type") << "x.z#t" << "\"#\"";
        QTest::newRow("separator : in the name") << "a:b.zt" << "\":\"";
        QTest::newRow("no type") << "noext" << "no type";
        QTest::newRow("empty name part") << ".zt" << "empty";
        QTest::newRow("empty type part") << "demo." << "empty";
        QTest::newRow("not ASCII") << QStringLiteral("\u00e9.zt") << "U+00E9";
        QTest::newRow("control character") << QStringLiteral("a\u0001b.zt") << "U+0001";
        QTest::newRow("tab") << QStringLiteral("a\tb.zt") << "U+0009";
    }

    // Refused before anything is sent, and the operator is told which file and why.
    void refusedNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, why);
        const QString path = writeFile(fileName, fileBytes(10));

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(reporter.reports.size(), 1);
        const QString text = reporter.reports.first().text;
        // The report names the file by its native path, so the operator can find it.
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        QVERIFY2(text.contains(why), qPrintable(text));
        finishPeer(peer);
        // Only the login reached the peer: refusal happens before the announcement.
        QCOMPARE(peer.received(), QByteArray("CMD:C;pw#"));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QString>("why");

        // A missing path and a folder given as the path, each with the phrase its report must
        // hold.
        QTest::newRow("missing") << "gone.zt" << false << "does not exist";
        QTest::newRow("a folder") << "folder.zt" << true << "not a regular file";
    }

    void unreadableFiles()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, makeFolder);
        QFETCH(QString, why);
        const QString path = dir->filePath(fileName);
        // A folder is made where the file would be.
        if (makeFolder)
            QVERIFY(QDir(dir->path()).mkdir(fileName));

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(reporter.reports.size(), 1);
        const QString text = reporter.reports.first().text;
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)) && text.contains(why), qPrintable(text));
        finishPeer(peer);
        QCOMPARE(peer.received(), QByteArray("CMD:C;pw#"));
    }

    // No Connect was made, so SendFile fails with one report.
    void withoutLink()
    {
        const QString path = writeFile(QStringLiteral("demo.zt"), fileBytes(10));
        QCOMPARE(link->SendFile(path), -1);
        QCOMPARE(reporter.reports.size(), 1);
    }

    // The length announced is what goes out, whatever happens to the file meanwhile.
    void fileChangesDuringUpload_data()
    {
        QTest::addColumn<int>("newSize");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("sent");

        // The announcement says 2048 in both rows. The file is rewritten while the upload runs;
        // growing to 3000 still sends 2048 bytes and succeeds, while shrinking to 1500 sends 1500
        // and fails with a report.
        QTest::newRow("grows: the extra bytes stay home") << 3000 << 0 << 2048;
        QTest::newRow("shrinks: reported") << 1500 << -1 << 1500;
    }

    void fileChangesDuringUpload()
    {
        QFETCH(int, newSize);
        QFETCH(int, result);
        QFETCH(int, sent);
        const QByteArray data = fileBytes(3000);
        const QString path = writeFile(QStringLiteral("moving.zt"), data.left(2048));
        TestSupport::setBound(*link, &Devices::Timeouts::reply, 300ms);
        // The first progress call, done == 0, comes after the go-ahead and before any data, so the
        // file changes after it has been measured and announced.
        link->setUploadProgress([&](qint64 done, qint64) {
            if (done == 0)
                writeFile(QStringLiteral("moving.zt"), data.left(newSize));
        });

        ScriptedPeer peer;
        // The peer expects only the bytes that can actually go out; in the shrinking row it then
        // has no final reply to give.
        upToFinalReply(peer, announcement("MOVING", "ZT", 2048), sent);
        if (result == 0)
            peer.send("RES:0#");
        peer.idle(10000);
        QVERIFY(openTcp(peer));

        QCOMPARE(link->SendFile(path), result);
        QCOMPARE(reporter.reports.size(), result == 0 ? 0 : 1);
        finishPeer(peer);
        QCOMPARE(peer.received(), "CMD:C;pw#" + announcement("MOVING", "ZT", 2048) + data.left(sent));
    }

    void progress_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("goAhead");
        QTest::addColumn<Progress>("expected");

        // Expected (done, total) pairs: a first call at 0, then one after each 1024-byte block,
        // ending with the partial block; 2500 bytes gives 0, 1024, 2048, 2500. An empty file gives
        // only (0, 0), and without a go-ahead there is no call.
        QTest::newRow("empty file") << 0 << QByteArray("FIL:G#") << Progress{{0, 0}};
        QTest::newRow("one full block") << 1024 << QByteArray("FIL:G#") << Progress{{0, 1024}, {1024, 1024}};
        QTest::newRow("three blocks")
            << 2500 << QByteArray("FIL:G#") << Progress{{0, 2500}, {1024, 2500}, {2048, 2500}, {2500, 2500}};
        QTest::newRow("no go-ahead, no progress") << 2500 << QByteArray("FIL:E#") << Progress{};
    }

    void progress()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, goAhead);
        QFETCH(Progress, expected);
        const QByteArray data = fileBytes(size);
        const QString path = writeFile(QStringLiteral("demo.zt"), data);
        Progress seen;
        link->setUploadProgress([&](qint64 done, qint64 total) { seen.append({done, total}); });

        ScriptedPeer peer;
        TestSupport::expectLoginAccepted(peer).expect(announcement("DEMO", "ZT", size)).send(goAhead);
        if (goAhead.startsWith("FIL:G"))
            peer.expect(data.size()).send("RES:0#");
        peer.idle(10000);
        QVERIFY(openTcp(peer));

        // The result is not checked here; only the progress calls matter.
        link->SendFile(path);
        QCOMPARE(seen, expected);
        finishPeer(peer);
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestUpload>(argc, argv);
}

#include "test_upload.moc"
