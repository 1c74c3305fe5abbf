// The simulated controller's own answers, checked with a small client of this test's own
// (raw sockets and a pty fd), never with the link's code.

#include "sim/session.h"
#include "sim/simulator.h"
#include "tests/common/test_main.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace ZtSim;

namespace {

// Upper bound on every wait in this test: connecting, reading a reply, polling the pty, and
// waiting for a child process to start or finish. A test that would otherwise hang fails after
// this many milliseconds instead.
constexpr int ReplyBoundMs = 5000;
constexpr int NoResultCode = -1000;   // what resultCode() gives for a reply without "RES"
// What the simulator logs when a client's unread replies make its requests wait.
const QString HoldNote = QStringLiteral("replies unread: requests wait until they are taken");

// A reply is complete once it holds "RES" and ends in "#".
bool complete(const QByteArray &reply)
{
    // Data messages before the result also end in "#", so a check on "#" alone would stop at the
    // first message. Requiring "RES" as well waits for the whole reply. A reply that never carries
    // "RES", as under the "noresult" fault, leaves readUntil to run until its bound.
    return reply.contains("RES") && reply.endsWith('#');
}

int resultCode(const QByteArray &reply)
{
    // Built once and reused. The pattern is tied to the end of the reply, so only a trailing
    // "RES", one separator and an integer count. "DIR:DEMO#RES:0#" gives 0, "RES:-3#" gives -3,
    // and the go-ahead "FIL:G#" gives NoResultCode. fromLatin1 maps each byte to one character, so
    // binary replies still convert.
    static const QRegularExpression result(QStringLiteral("RES.(-?[0-9]+)#$"));
    const QRegularExpressionMatch m = result.match(QString::fromLatin1(reply));
    return m.hasMatch() ? m.captured(1).toInt() : NoResultCode;
}

// The reply as a flat list of fields, each ended by ";", ":" or "#".
QStringList fields(const QByteArray &reply)
{
    // "VER:a;b;c;d#RES:0#" splits into VER, a, b, c, d, RES, 0. The "#" that ends every reply
    // leaves one empty trailing element, and only that one is dropped. Empty fields inside the
    // reply, such as an empty text value, keep their places, so indexes used by the tests do not
    // shift.
    QStringList out = QString::fromLatin1(reply).split(QRegularExpression(QStringLiteral("[;:#]")));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The data messages of a reply as key -> value, in order (the value runs to the "#").
QList<QPair<QString, QString>> keyValues(const QByteArray &reply)
{
    QList<QPair<QString, QString>> out;
    // Empty pieces between adjacent "#" are skipped. The walk stops at the result message, so
    // "RES:0" never becomes a pair.
    for (const QString &message : QString::fromLatin1(reply).split(QLatin1Char('#'), Qt::SkipEmptyParts)) {
        if (message.startsWith(QLatin1String("RES")))
            break;
        // The cut is at the first ";" only, so a value that itself holds ";" or ":" stays whole:
        // "text;Best: 1;2" gives key "text" and value "Best: 1;2". A message without ";" gets
        // index -1, and left(-1) and mid(0) then give the whole message as both key and value.
        const int cut = message.indexOf(QLatin1Char(';'));
        out.append({message.left(cut), message.mid(cut + 1)});
    }
    return out;
}

QString valueOf(const QByteArray &reply, const QString &key)
{
    // The first message with the key wins if a reply were to carry it twice.
    for (const auto &kv : keyValues(reply)) {
        if (kv.first == key)
            return kv.second;
    }
    // A value no reply can hold, so a missing key fails every comparison, including one against an
    // empty expected value such as the "empty text" row.
    return QStringLiteral("<missing>");
}

// Blocking client driven entirely by waitFor calls on the test thread. Its reads never depend on
// the test's event loop running.
class TcpClient
{
public:
    bool connectTo(const QHostAddress &address, quint16 port)
    {
        socket.connectToHost(address, port);
        // False when no connection is made within ReplyBoundMs.
        return socket.waitForConnected(ReplyBoundMs);
    }

    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        // flush() hands the bytes to the operating system now, not on a later pass of an event
        // loop the test may never run.
        socket.flush();
    }

    // Reads until `done` holds for what came, the connection closes, or the bound passes.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done, int boundMs = ReplyBoundMs)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // Counts the readAll() chunks of this call only. faultSplit uses it to see that a reply
        // arrived in more than one piece.
        reads = 0;
        while (!done(got)) {
            // Waits only when nothing is buffered yet, so bytes that are already in are consumed
            // before any blocking.
            if (socket.bytesAvailable() == 0) {
                // The remaining time comes from one clock for the whole call, so the bound limits
                // the call as a whole and not each wait. The loop also ends when waitForReadyRead
                // fails because the peer closed, and whatever has arrived so far is returned.
                const qint64 left = boundMs - clock.elapsed();
                if (left <= 0 || !socket.waitForReadyRead(int(left)))
                    break;
            }
            got += socket.readAll();
            ++reads;
        }
        return got;
    }

    // Suits requests whose reply ends in a result. For the upload go-ahead, which has none, the
    // tests call write and readUntil themselves with a check on the final "#".
    QByteArray exchange(const QByteArray &request)
    {
        write(request);
        return readUntil(complete);
    }

    bool login(const QString &password = QStringLiteral("secret"))
    {
        // The default matches the password set in testOptions().
        return resultCode(exchange("CMD:C;" + password.toLatin1() + '#')) == LoginAccepted;
    }

    // Public so tests can check the connection state, limit the read buffer and wait for readiness
    // directly.
    QTcpSocket socket;
    int reads = 0;
};

// The program's end of the serial line: the pty slave (through the symlink), raw.
class SerialClient
{
public:
    // Closes the descriptor when the client goes out of scope, including when a QVERIFY leaves the
    // test early.
    ~SerialClient() { close(); }
    bool open(const QString &path)
    {
        // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. O_NONBLOCK
        // makes read after poll return at once, and it lets unreadSerialRepliesHoldRequests see
        // when the line takes no more bytes.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        // Zero-initialised so the structure is defined before tcgetattr fills it. cfmakeraw then
        // turns off canonical input, echo and newline translation, so "#" and every other byte
        // pass as sent. Only the result of tcsetattr decides success.
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        return ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    void close()
    {
        // Resetting fd to -1 makes close() idempotent, so an explicit close followed by the
        // destructor closes the descriptor once.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void write(const QByteArray &bytes)
    {
        for (char ch : bytes)   // one byte per write, as the link does
            QVERIFY(::write(fd, &ch, 1) == 1);
    }
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done, int boundMs = ReplyBoundMs)
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // Both the loop condition and the poll timeout use the one clock, so the call ends within
        // boundMs. A poll timeout or error returns what has been read so far, and a read that
        // gives nothing is followed by another poll.
        while (!done(got) && clock.elapsed() < boundMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(boundMs - clock.elapsed())) <= 0)
                break;
            // Each read takes what is available, up to this buffer; longer replies gather over
            // several rounds.
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
        return got;
    }
    QByteArray exchange(const QByteArray &request)
    {
        write(request);
        return readUntil(complete);
    }

    // Public so unreadSerialRepliesHoldRequests can poll and write single bytes on it directly.
    int fd = -1;
};

// Port 0 lets the system pick free ports, so tests cannot collide with each other or with other
// listeners. The ports actually in use come from tcpPort() and udpPort().
Options testOptions()
{
    Options o;
    o.tcpPort = 0;
    o.udpPort = 0;
    // The password and name are what the literal replies in the tests expect, such as "device
    // name;ZT-Test#RES:0#".
    o.password = QStringLiteral("secret");
    o.name = QStringLiteral("ZT-Test");
    // A short print interval lets print counts move within the waits: statusFields needs two
    // prints, which takes about 100 ms here.
    o.printIntervalMs = 50;
    return o;
}

// For a simulator on the test's own thread whose clients are handed in.
Options withoutSockets()
{
    Options o = testOptions();
    // The simulator opens no listening sockets; clients reach it only as MemorySession objects fed
    // by hand.
    o.listen = false;
    return o;
}

// A client without a socket, handed to the simulator, which owns it from then on.
MemorySession *memoryClient(Simulator &sim)
{
    auto *session = new MemorySession(nullptr);
    sim.addSession(session);
    return session;
}

} // namespace

// Each test function brings up its own simulator through startSim(), and cleanup() tears it down
// after every function and every data row, so no state carries over.
class TestZtSim : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void requestTable_data();
    void requestTable();
    void login_data();
    void login();
    void beforeLogin_data();
    void beforeLogin();
    void statusFields();
    void versionFields();
    void listsWalkAsTheProgramWalksThem();
    void objectKeyOrder_data();
    void objectKeyOrder();
    void setMessageChangesLaterReply_data();
    void setMessageChangesLaterReply();
    void parametersRoundTrip();
    void upload_data();
    void upload();
    void badAnnouncement_data();
    void badAnnouncement();
    void fontFileIsNotSelectable();
    void waitNext();
    void pingAnswers();
    void macRequestAnswered();
    void secondControllerAnswersOnItsAddress();
    void faultSplit();
    void faultDelay();
    void faultClose();
    void faultGarbage();
    void faultNoResult();
    void faultSilent();
    void knownFaultsParse_data();
    void knownFaultsParse();
    void unknownFaultRefused_data();
    void unknownFaultRefused();
    void overlongRequestDropped();
    void requestsAreLoggedMasked();
    void serialOverPty();
    void serialPacedAtLineRate();
    void unreadRepliesHoldRequests();
    void unreadSerialRepliesHoldRequests();
    void idleConnectionsClosed();
    void fullSessionTableMakesRoom();
    void uploadStoreBounded();
    void requestsKeptOnlyWhenAsked();
    void sessionWithoutSocket_data();
    void sessionWithoutSocket();
    void emptyUploadRepliesInOrder();
    void executable();
    void executableHelpAndBadOptions();
    void executableFaultInput();

private:
    // Called more than once in one test, it replaces the earlier simulator; the old one stops when
    // the new thread object takes its place.
    bool startSim(Options options = testOptions());
    bool connectLoggedIn(TcpClient &client);

    // Owns the simulator and the thread it runs on. sim points into it and is valid only while
    // thread holds it.
    std::unique_ptr<SimThread> thread;
    Simulator *sim = nullptr;
};

bool TestZtSim::startSim(Options options)
{
    // Assigning the new thread destroys any earlier one first. waitNext relies on this to restart
    // with a slow print interval.
    thread = std::make_unique<SimThread>(std::move(options));
    QString error;
    const bool ok = thread->start(&error);
    // The reason for a failed start is printed, since QVERIFY(startSim()) shows only false.
    if (!ok)
        qWarning("simulator did not start: %s", qPrintable(error));
    sim = thread->sim();
    return ok;
}

bool TestZtSim::connectLoggedIn(TcpClient &client)
{
    // Login runs only after the connection has been made, through the short-circuit.
    return client.connectTo(QHostAddress::LocalHost, sim->tcpPort()) && client.login();
}

void TestZtSim::cleanup()
{
    // Stops the simulator, closing its sockets and any serial link, before the next test starts.
    // sim is nulled so no later test reaches a destroyed object.
    thread.reset();
    sim = nullptr;
}

void TestZtSim::requestTable_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result");
    // Each row's whole reply must match its pattern; the result code is then checked on its own.
    QTest::addColumn<QString>("pattern");   // the whole reply

    // Any run of characters free of the three separators, used for fields whose text the test does
    // not fix.
    const QString name = QStringLiteral("[^;:#]+");
    // The clock message carries six numbers after its tag.
    QTest::newRow("status") << QByteArray("REQ:status#") << 0
        << QStringLiteral("STA:print;0#STA:file;DEMO#STA:count;0#STA:clock(;[0-9]+){6}#RES:0#");
    QTest::newRow("version") << QByteArray("REQ:version#") << 0
        << QStringLiteral("VER:%1;%1;%1;%1#RES:0#").arg(name);
    QTest::newRow("device name") << QByteArray("REQ:device name#") << 0 << QStringLiteral("device name;ZT-Test#RES:0#");
    QTest::newRow("dir") << QByteArray("REQ:dir#") << 0 << QStringLiteral("DIR:DEMO#DIR:LABEL#DIR:PALLET#RES:0#");
    // Eight object messages, each with a kind from 0 to 5, a number and a name.
    QTest::newRow("object list") << QByteArray("REQ:object list#") << 0
        << QStringLiteral("(OBJ:[0-5];[0-9]+;%1#){8}RES:0#").arg(name);
    QTest::newRow("object data") << QByteArray("REQ:object data;0;1#") << 0
        << QStringLiteral("active;1#name;Product#font;1#prompt;0#lock;0#layer;1#text;Apples#RES:0#");
    QTest::newRow("parameters") << QByteArray("REQ:parameters#") << 0 << QStringLiteral("(startdelay;[^#]*#).*velocity;[0-9]+#RES:0#");
    QTest::newRow("OBJ activate") << QByteArray("OBJ:0;1;activate#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("OBJ deactivate") << QByteArray("OBJ:5;1;deactivate#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("PAR start") << QByteArray("PAR:start;-5#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("PAR dir") << QByteArray("PAR:dir;0#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("select file") << QByteArray("CMD:F;LABEL#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("select missing file") << QByteArray("CMD:F;NOPE#") << int(NotFound) << QStringLiteral("RES:5#");
    QTest::newRow("start print") << QByteArray("CMD:R#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("stop print") << QByteArray("CMD:S#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("update buffer") << QByteArray("CMD:U#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("purge") << QByteArray("CMD:P#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("logout") << QByteArray("CMD:D#") << 0 << QStringLiteral("RES:0#");
    QTest::newRow("wait next, not printing") << QByteArray("REQ:wait next#") << int(NotPrinting) << QStringLiteral("RES:6#");
    // The go-ahead has no result, so the expected code is NoResultCode.
    QTest::newRow("upload announcement") << QByteArray("FIL:N;X;ZT;3#") << NoResultCode << QStringLiteral("FIL:G#");
    // Refusals: each an error code, never silence.
    QTest::newRow("unknown request") << QByteArray("REQ:nothing#") << int(UnknownRequest) << QStringLiteral("RES:1#");
    QTest::newRow("not protocol") << QByteArray("HELLO#") << int(UnknownRequest) << QStringLiteral("RES:1#");
    QTest::newRow("empty request") << QByteArray("#") << int(UnknownRequest) << QStringLiteral("RES:1#");
    // The explicit length keeps the zero byte, which would otherwise end the literal.
    QTest::newRow("binary") << QByteArray("\x00\xff\x7f#", 4) << int(UnknownRequest) << QStringLiteral("RES:1#");
    QTest::newRow("MAC over TCP") << QByteArray("REQ:MAC#") << int(UnknownRequest) << QStringLiteral("RES:1#");
    QTest::newRow("object data, no number") << QByteArray("REQ:object data;x;1#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("object data, one number") << QByteArray("REQ:object data;1#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("object data, overflow") << QByteArray("REQ:object data;0;99999999999#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("missing object") << QByteArray("REQ:object data;2;9#") << int(NotFound) << QStringLiteral("RES:5#");
    QTest::newRow("OBJ wrong setting for kind") << QByteArray("OBJ:0;1;DIG;5#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("OBJ bad direction") << QByteArray("OBJ:1;2;DIR;up#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("OBJ no setting") << QByteArray("OBJ:1;2#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("PAR bad mode") << QByteArray("PAR:mode;fast#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("PAR bad number") << QByteArray("PAR:velocity;3x#") << int(BadArgument) << QStringLiteral("RES:2#");
    QTest::newRow("PAR unknown") << QByteArray("PAR:colour;red#") << int(UnknownRequest) << QStringLiteral("RES:1#");
}

void TestZtSim::requestTable()
{
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QFETCH(QString, pattern);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // The upload go-ahead carries no "RES", so exchange() would wait its full bound; the reply is
    // read up to its first "#" instead. The comma operator writes first and then reads.
    const QByteArray reply = request.startsWith("FIL:")
        ? (client.write(request), client.readUntil([](const QByteArray &r) { return r.endsWith('#'); }))
        : client.exchange(request);
    // anchoredPattern requires the whole reply to match, not a part of it. On failure the reply
    // itself is printed.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(QString::fromLatin1(reply)).hasMatch(),
             reply.constData());
    QCOMPARE(resultCode(reply), result);
}

void TestZtSim::login_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<int>("result");
    // The comparison is case-sensitive, and an empty password sent against a set one is refused.
    QTest::newRow("accepted") << "secret" << "secret" << int(LoginAccepted);
    QTest::newRow("wrong") << "secret" << "Secret" << int(PasswordRefused);
    QTest::newRow("empty sent") << "secret" << "" << int(PasswordRefused);
    // Separators inside the password still log in, so everything after the first ";" is taken as
    // the password.
    QTest::newRow("separators in it") << "a;b:c" << "a;b:c" << int(LoginAccepted);
    // With no password set, an empty one is accepted.
    QTest::newRow("empty password") << "" << "" << int(LoginAccepted);
}

void TestZtSim::login()
{
    QFETCH(QString, password);
    QFETCH(QString, sent);
    QFETCH(int, result);
    Options o = testOptions();
    o.password = password;
    QVERIFY(startSim(o));
    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    // Follows how a client uses login. The login is sent, a directory request shows whether access
    // was granted, and then a logout. Logging out succeeds even when no login was made. After it,
    // the directory request is refused.
    QCOMPARE(resultCode(client.exchange("CMD:C;" + sent.toLatin1() + '#')), result);
    // What the login opened (or not) shows in the next request.
    QCOMPARE(resultCode(client.exchange("REQ:dir#")), result == LoginAccepted ? int(Ok) : int(NotLoggedIn));
    // The program logs out after a refusal; then the client closes.
    QCOMPARE(resultCode(client.exchange("CMD:D#")), int(Ok));
    QCOMPARE(resultCode(client.exchange("REQ:dir#")), int(NotLoggedIn));
}

void TestZtSim::beforeLogin_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result");
    QTest::newRow("device name") << QByteArray("REQ:device name#") << int(Ok);
    QTest::newRow("logout") << QByteArray("CMD:D#") << int(Ok);
    QTest::newRow("status") << QByteArray("REQ:status#") << int(NotLoggedIn);
    QTest::newRow("version") << QByteArray("REQ:version#") << int(NotLoggedIn);
    QTest::newRow("start print") << QByteArray("CMD:R#") << int(NotLoggedIn);
    QTest::newRow("set object") << QByteArray("OBJ:0;1;TEX;x#") << int(NotLoggedIn);
    QTest::newRow("upload") << QByteArray("FIL:N;A;ZT;1#") << int(NotLoggedIn);
}

void TestZtSim::beforeLogin()
{
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    // Before login, only the device name and logout are answered with success. Every other request
    // gets an error code, not silence.
    const QByteArray reply = client.exchange(request);
    QCOMPARE(resultCode(reply), result);
    if (request == "REQ:device name#")
        QCOMPARE(reply, QByteArray("device name;ZT-Test#RES:0#"));
    // A refused "CMD:R#" must not start printing.
    QVERIFY(!sim->printing());
    // Requests are logged even when refused, with the transport as prefix; the row's request is
    // the first entry.
    QCOMPARE(sim->requests().value(0), QStringLiteral("tcp ") + QString::fromLatin1(request));
}

void TestZtSim::statusFields()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));

    // The two timestamps taken around the request bound the controller clock the reply carries.
    const QDateTime before = QDateTime::currentDateTime();
    QStringList f = fields(client.exchange("REQ:status#"));
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY2(f.size() >= 17, qPrintable(f.join(u'|')));
    QCOMPARE(f[2], QStringLiteral("0"));
    QCOMPARE(f[5], QStringLiteral("DEMO"));
    QCOMPARE(f[8], QStringLiteral("0"));
    // From fields(), the clock fields sit at indexes 11 to 16 in the order hour, minute, second,
    // day, month, year. Index 2 is the print flag, 5 the file and 8 the count.
    const QDateTime clock(QDate(f[16].toInt(), f[15].toInt(), f[14].toInt()), QTime(f[11].toInt(), f[12].toInt(), f[13].toInt()));
    QVERIFY(clock.isValid());
    // The clock has whole seconds, so the lower bound drops the milliseconds of before. Take
    // before at 12:00:00.700: the bound becomes 12:00:00.000, and a reply stamped 12:00:00 passes.
    QVERIFY2(clock >= before.addMSecs(-before.time().msec()) && clock <= after, qPrintable(clock.toString(Qt::ISODate)));

    // Printing shows in field 3, and the count in field 9 advances while it lasts.
    QCOMPARE(resultCode(client.exchange("CMD:F;PALLET#")), int(Ok));
    QCOMPARE(resultCode(client.exchange("CMD:R#")), int(Ok));
    // Polls the simulator's own count until two prints have passed; at a 50 ms interval that is
    // about 100 ms.
    QTRY_VERIFY_WITH_TIMEOUT(sim->printCount() >= 2, ReplyBoundMs);
    f = fields(client.exchange("REQ:status#"));
    QCOMPARE(f[2], QStringLiteral("1"));
    QCOMPARE(f[5], QStringLiteral("PALLET"));
    QVERIFY(f[8].toInt() >= 2);
    QCOMPARE(resultCode(client.exchange("CMD:S#")), int(Ok));
    // Read after the stop, the count must stay at this value in the next status reply: stopping
    // freezes it.
    const int stoppedAt = sim->printCount();
    f = fields(client.exchange("REQ:status#"));
    QCOMPARE(f[2], QStringLiteral("0"));
    QCOMPARE(f[8].toInt(), stoppedAt);
    QVERIFY(!sim->printing());
}

void TestZtSim::versionFields()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    const QStringList f = fields(client.exchange("REQ:version#"));
    QCOMPARE(f.size(), 7);   // tag, four versions, then RES and its code
    QCOMPARE(f[0], QStringLiteral("VER"));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!f[i].isEmpty());
    QCOMPARE(f[5], QStringLiteral("RES"));
}

void TestZtSim::listsWalkAsTheProgramWalksThem()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));

    // Directory: pairs of fields, the second of each a file name, until a field holds "RES".
    QStringList f = fields(client.exchange("REQ:dir#"));
    QStringList names;
    for (int i = 0; i + 1 < f.size() && !f[i].contains(QLatin1String("RES")); i += 2)
        names << f[i + 1];
    QCOMPARE(names, (QStringList{QStringLiteral("DEMO"), QStringLiteral("LABEL"), QStringLiteral("PALLET")}));
    // The reply lists the files in the simulator's own order.
    QCOMPARE(sim->files(), names);

    // Object list: groups of four fields (tag, kind, number, name).
    f = fields(client.exchange("REQ:object list#"));
    QSet<int> kinds;
    int objects = 0;
    // "OBJ:0;1;Product#" becomes the four fields OBJ, 0, 1, Product. The i + 3 bound keeps a short
    // tail from being read past the end.
    for (int i = 0; i + 3 < f.size() && !f[i].contains(QLatin1String("RES")); i += 4) {
        bool kindOk = false;
        bool numberOk = false;
        // The number field is only checked to parse, while the kinds go into a set so that
        // coverage of every kind can be checked after the walk.
        kinds.insert(f[i + 1].toInt(&kindOk));
        f[i + 2].toInt(&numberOk);
        QVERIFY(kindOk && numberOk && !f[i + 3].isEmpty());
        // Every listed object answers its data request.
        QCOMPARE(resultCode(client.exchange("REQ:object data;" + f[i + 1].toLatin1() + ';' + f[i + 2].toLatin1() + '#')), int(Ok));
        ++objects;
    }
    // The default file has eight objects covering all six kinds.
    QCOMPARE(objects, 8);
    QCOMPARE(kinds, (QSet<int>{0, 1, 2, 3, 4, 5}));

    // Another file lists its own objects.
    QCOMPARE(resultCode(client.exchange("CMD:F;label#")), int(Ok));
    QCOMPARE(sim->selectedFile(), QStringLiteral("LABEL"));
    // The object list follows the selected file.
    QCOMPARE(client.exchange("REQ:object list#"), QByteArray("OBJ:0;1;Address#OBJ:3;1;Packed#RES:0#"));
}

void TestZtSim::objectKeyOrder_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("kindKeys");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QString>("checkKey");
    QTest::addColumn<QString>("checkValue");
    // The text value holds ";" and ":" and comes back whole, through keyValues' cut at the first
    // ";".
    QTest::newRow("text") << 0 << 2 << QStringList{"text"} << "1" << "text" << "Lot: 7; Line: 2";
    // Counter 1;1 reports active as "2", not "1"; setMessageChangesLaterReply shows that
    // deactivating it leaves that "2" in place.
    QTest::newRow("counter, a barcode's contents") << 1 << 1
        << QStringList{"decimals", "counter", "direction", "leadin", "maxcount", "mincount", "countstep", "repeats"}
        << "2" << "counter" << "120";
    QTest::newRow("counter") << 1 << 2
        << QStringList{"decimals", "counter", "direction", "leadin", "maxcount", "mincount", "countstep", "repeats"}
        << "1" << "leadin" << "1";
    QTest::newRow("time") << 2 << 1 << QStringList{"format", "minoffset"} << "1" << "format" << "HH:MM";
    QTest::newRow("date with hour offset") << 3 << 1 << QStringList{"format", "dayoffset", "houroffset"} << "1" << "houroffset" << "6";
    QTest::newRow("barcode") << 4 << 1 << QStringList{"content", "objtype", "objnr", "symbology", "modul"} << "1" << "objtype" << "1";
    // A logo has no keys beyond the six every object has.
    QTest::newRow("logo") << 5 << 1 << QStringList{} << "1" << "name" << "Logo";
}

void TestZtSim::objectKeyOrder()
{
    QFETCH(int, kind);
    QFETCH(int, number);
    QFETCH(QStringList, kindKeys);
    QFETCH(QString, active);
    QFETCH(QString, checkKey);
    QFETCH(QString, checkValue);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    const QByteArray reply = client.exchange("REQ:object data;" + QByteArray::number(kind) + ';' + QByteArray::number(number) + '#');
    QCOMPARE(resultCode(reply), int(Ok));
    QStringList keys;
    for (const auto &kv : keyValues(reply))
        keys << kv.first;
    // Every object answers with the same six keys first, in this order, and then the keys of its
    // kind.
    QCOMPARE(keys, QStringList({"active", "name", "font", "prompt", "lock", "layer"}) + kindKeys);
    QCOMPARE(valueOf(reply, QStringLiteral("active")), active);
    QCOMPARE(valueOf(reply, checkKey), checkValue);
}

void TestZtSim::setMessageChangesLaterReply_data()
{
    QTest::addColumn<QByteArray>("set");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("value");
    // Everything after the setting name is the new text, separators included.
    QTest::newRow("text") << QByteArray("OBJ:0;1;TEX;Best: 1;2#") << QByteArray("REQ:object data;0;1#") << "text" << "Apples" << "Best: 1;2";
    QTest::newRow("empty text") << QByteArray("OBJ:0;1;TEX;#") << QByteArray("REQ:object data;0;1#") << "text" << "Apples" << "";
    QTest::newRow("deactivate") << QByteArray("OBJ:0;1;deactivate#") << QByteArray("REQ:object data;0;1#") << "active" << "1" << "0";
    QTest::newRow("logo deactivate") << QByteArray("OBJ:5;1;deactivate#") << QByteArray("REQ:object data;5;1#") << "active" << "1" << "0";
    // Deactivating the counter shown as barcode contents leaves it at "2", while a plain object
    // goes from "1" to "0".
    QTest::newRow("contents stays 2") << QByteArray("OBJ:1;1;deactivate#") << QByteArray("REQ:object data;1;1#") << "active" << "2" << "2";
    QTest::newRow("digits") << QByteArray("OBJ:1;2;DIG;8#") << QByteArray("REQ:object data;1;2#") << "decimals" << "3" << "8";
    QTest::newRow("current") << QByteArray("OBJ:1;2;CUR;-120#") << QByteArray("REQ:object data;1;2#") << "counter" << "7" << "-120";
    // The direction "-" is reported as 0.
    QTest::newRow("direction") << QByteArray("OBJ:1;2;DIR;-#") << QByteArray("REQ:object data;1;2#") << "direction" << "1" << "0";
    QTest::newRow("leadin") << QByteArray("OBJ:1;2;LDN;0#") << QByteArray("REQ:object data;1;2#") << "leadin" << "1" << "0";
    QTest::newRow("max") << QByteArray("OBJ:1;2;MAX;500#") << QByteArray("REQ:object data;1;2#") << "maxcount" << "99999" << "500";
    QTest::newRow("min") << QByteArray("OBJ:1;2;MIN;3#") << QByteArray("REQ:object data;1;2#") << "mincount" << "0" << "3";
    QTest::newRow("repeat") << QByteArray("OBJ:1;2;REP;4#") << QByteArray("REQ:object data;1;2#") << "repeats" << "1" << "4";
    QTest::newRow("time format") << QByteArray("OBJ:2;1;FOR;HH:MM:SS#") << QByteArray("REQ:object data;2;1#") << "format" << "HH:MM" << "HH:MM:SS";
    QTest::newRow("time offset") << QByteArray("OBJ:2;1;TIM;45#") << QByteArray("REQ:object data;2;1#") << "minoffset" << "-30" << "45";
    QTest::newRow("date format") << QByteArray("OBJ:3;1;FOR;YY-MM#") << QByteArray("REQ:object data;3;1#") << "format" << "DD.MM.YY" << "YY-MM";
    QTest::newRow("date offset") << QByteArray("OBJ:3;1;DAT;-7#") << QByteArray("REQ:object data;3;1#") << "dayoffset" << "30" << "-7";
    QTest::newRow("symbology") << QByteArray("OBJ:4;1;TYP;3#") << QByteArray("REQ:object data;4;1#") << "symbology" << "1" << "3";
    // Setting counter 1;1 changes the contents of barcode 4;1. The barcode shows the counter
    // padded to six digits, so 120 became 000120 and 42 becomes 000042.
    QTest::newRow("barcode shows its counter") << QByteArray("OBJ:1;1;CUR;42#") << QByteArray("REQ:object data;4;1#") << "content" << "000120" << "000042";
}

void TestZtSim::setMessageChangesLaterReply()
{
    QFETCH(QByteArray, set);
    QFETCH(QByteArray, request);
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, value);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // The old value is checked first, so the row shows a change and not a value that was already
    // there.
    QCOMPARE(valueOf(client.exchange(request), key), before);
    QCOMPARE(client.exchange(set), QByteArray("RES:0#"));
    QCOMPARE(valueOf(client.exchange(request), key), value);
}

void TestZtSim::parametersRoundTrip()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // Every write gets a bare success. Each write's effect then shows under its own key in the one
    // parameters reply.
    const QList<QByteArray> writes = {"PAR:start;-5#", "PAR:edge;-#", "PAR:endless;+#", "PAR:mode;pos#",
                                      "PAR:encoder;1234#", "PAR:velocity;77#", "PAR:dir;0#"};
    for (const QByteArray &w : writes)
        QCOMPARE(client.exchange(w), QByteArray("RES:0#"));
    const QByteArray reply = client.exchange("REQ:parameters#");
    QCOMPARE(resultCode(reply), int(Ok));
    QStringList keys;
    QStringList values;
    for (const auto &kv : keyValues(reply)) {
        keys << kv.first;
        values << kv.second;
    }
    // The fifteen keys must arrive in exactly this order, spelling included.
    QCOMPARE(keys, QStringList({"startdelay", "startedge", "direction", "upsidedown", "otherside", "spitdelay",
                                "spitlength", "tickle", "repeatnr", "repeatdis", "endless", "firemode",
                                "position", "qudrature", "velocity"}));
    // Read against the writes: start -5 shows as startdelay -5, and edge "-" as startedge 0.
    // Direction is 0, and endless "+" shows as 1. Mode "pos" shows as firemode 1, encoder 1234 as
    // position 1234, and velocity 77 at index 14.
    QCOMPARE(values[0], QStringLiteral("-5"));
    QCOMPARE(values[1], QStringLiteral("0"));
    QCOMPARE(values[2], QStringLiteral("0"));
    QCOMPARE(values[10], QStringLiteral("1"));
    QCOMPARE(values[11], QStringLiteral("1"));
    QCOMPARE(values[12], QStringLiteral("1234"));
    QCOMPARE(values[14], QStringLiteral("77"));

    // Mode "vel" sets firemode back to 0.
    QCOMPARE(client.exchange("PAR:mode;vel#"), QByteArray("RES:0#"));
    QCOMPARE(valueOf(client.exchange("REQ:parameters#"), QStringLiteral("firemode")), QStringLiteral("0"));
}

void TestZtSim::upload_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("pieces");
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("one byte") << QByteArray("x") << 1;
    // Every byte is i * 7 cut to a char, so the block runs through all byte values, separators
    // included.
    QByteArray block(1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    // The first eight bytes are replaced with something shaped like a reply, of the same length,
    // so the upload stays 1024 bytes. The simulator must count bytes and not look for "#" or "RES"
    // in the data.
    QTest::newRow("1024 bytes with # and RES inside") << QByteArray(block).replace(0, 8, "RES:1#\r\n") << 1;
    // 1025 bytes, sent in three writes of up to 342 bytes.
    QTest::newRow("1025 bytes in blocks") << block + '#' << 3;
}

void TestZtSim::upload()
{
    QFETCH(QByteArray, data);
    QFETCH(int, pieces);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));

    // The extension is sent in lower case and stored as NEWONE.ZT.
    client.write("FIL:N;NEWONE;zt;" + QByteArray::number(data.size()) + '#');
    QCOMPARE(client.readUntil([](const QByteArray &r) { return r.endsWith('#'); }), QByteArray("FIL:G#"));
    // data.size() / pieces + 1 gives 1025 / 3 + 1 = 342, so writes begin at 0, 342 and 684. For
    // one byte the step is 2 and there is a single write. For empty data no write follows at all,
    // and the announcement alone has to bring the final result.
    const qsizetype step = data.size() / pieces + 1;
    for (qsizetype at = 0; at < data.size(); at += step)
        client.write(data.mid(at, step));
    // The result comes only after the announced byte count has arrived.
    QCOMPARE(client.readUntil(complete), QByteArray("RES:0#"));
    QCOMPARE(sim->storedFile(QStringLiteral("NEWONE.ZT")), data);

    // Exactly the announced bytes were data: the next request is answered as one.
    QCOMPARE(client.exchange("CMD:F;NEWONE#"), QByteArray("RES:0#"));
    QCOMPARE(sim->selectedFile(), QStringLiteral("NEWONE"));
    QVERIFY(sim->files().contains(QStringLiteral("NEWONE")));
    QCOMPARE(fields(client.exchange("REQ:status#")).value(5), QStringLiteral("NEWONE"));
    QVERIFY(client.exchange("REQ:dir#").contains("DIR:NEWONE#"));
    // A newly uploaded file lists one text object.
    QCOMPARE(client.exchange("REQ:object list#"), QByteArray("OBJ:0;1;Text#RES:0#"));
}

void TestZtSim::badAnnouncement_data()
{
    QTest::addColumn<QByteArray>("announcement");
    QTest::newRow("no name") << QByteArray("FIL:N;;ZT;3#");
    QTest::newRow("no length") << QByteArray("FIL:N;A;ZT#");
    QTest::newRow("length not a number") << QByteArray("FIL:N;A;ZT;3x#");
    QTest::newRow("negative length") << QByteArray("FIL:N;A;ZT;-3#");
    QTest::newRow("dot in name") << QByteArray("FIL:N;A.B;ZT;3#");
    QTest::newRow("path in name") << QByteArray("FIL:N;../A;ZT;3#");
    QTest::newRow("too large") << QByteArray("FIL:N;A;ZT;99999999999#");
    // Each announcement is wrong in one way: a missing or malformed field, a name that is not a
    // plain name, a size out of range, or one field too many.
    QTest::newRow("extra field") << QByteArray("FIL:N;A;ZT;3;4#");
}

void TestZtSim::badAnnouncement()
{
    QFETCH(QByteArray, announcement);
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    const QByteArray answer = client.exchange(announcement);
    // No go-ahead, and a bad-argument code instead.
    QVERIFY(!answer.contains("FIL:G"));
    QCOMPARE(resultCode(answer), int(BadArgument));
    // No data is expected: the next request is taken as a request.
    QCOMPARE(resultCode(client.exchange("REQ:dir#")), int(Ok));
    // Still the three built-in files, so the refused upload stored nothing.
    QCOMPARE(sim->files().size(), 3);
}

void TestZtSim::fontFileIsNotSelectable()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // A two-byte font file is taken and stored like any upload.
    client.write("FIL:N;FONTONLY;FNT;2#");
    QCOMPARE(client.readUntil([](const QByteArray &r) { return r.endsWith('#'); }), QByteArray("FIL:G#"));
    client.write("ab");
    QCOMPARE(client.readUntil(complete), QByteArray("RES:0#"));
    QCOMPARE(sim->storedFile(QStringLiteral("FONTONLY.FNT")), QByteArray("ab"));
    // It is not offered for selection, and the selection stays on the default file.
    QCOMPARE(resultCode(client.exchange("CMD:F;FONTONLY#")), int(NotFound));
    QCOMPARE(sim->selectedFile(), QStringLiteral("DEMO"));
}

void TestZtSim::waitNext()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // Without printing, the wait is refused at once.
    QCOMPARE(client.exchange("REQ:wait next#"), QByteArray("RES:6#"));
    QCOMPARE(client.exchange("CMD:R#"), QByteArray("RES:0#"));
    const int before = sim->printCount();
    // The reply to the wait comes only once a print has passed, so the count has moved on.
    QCOMPARE(client.exchange("REQ:wait next#"), QByteArray("RES:0#"));
    QVERIFY(sim->printCount() > before);

    // Stopping the print from another connection ends a pending wait with an error.
    Options slow = testOptions();
    // At a 60 s interval no print can end the wait during the test; only the stop can.
    slow.printIntervalMs = 60000;
    QVERIFY(startSim(slow));
    TcpClient waiter;
    TcpClient stopper;
    QVERIFY(connectLoggedIn(waiter));
    QVERIFY(connectLoggedIn(stopper));
    QCOMPARE(waiter.exchange("CMD:R#"), QByteArray("RES:0#"));
    waiter.write("REQ:wait next#");
    // Waiting until the simulator has logged the wait makes sure the stop reaches it while the
    // wait is pending, not before the wait is read.
    QTRY_VERIFY_WITH_TIMEOUT(sim->requests().contains(QStringLiteral("tcp REQ:wait next#")), ReplyBoundMs);
    QCOMPARE(stopper.exchange("CMD:S#"), QByteArray("RES:0#"));
    QCOMPARE(waiter.readUntil(complete), QByteArray("RES:6#"));
    // The error does not break the connection; the waiter's next request is served.
    QCOMPARE(waiter.exchange("REQ:device name#"), QByteArray("device name;ZT-Test#RES:0#"));
}

void TestZtSim::pingAnswers()
{
    Options o = testOptions();
    o.controllers = 3;
    QVERIFY(startSim(o));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    // The loopback broadcast reaches every socket bound to the port.
    QVERIFY(udp.writeDatagram("PNG:ZT#", QHostAddress(QStringLiteral("127.255.255.255")), sim->udpPort()) == 7);

    QStringList addresses;
    QElapsedTimer clock;
    clock.start();
    while (addresses.size() < 3 && clock.elapsed() < ReplyBoundMs) {
        // Waits only when nothing is queued, with the time left on the one clock.
        if (!udp.hasPendingDatagrams() && !udp.waitForReadyRead(int(ReplyBoundMs - clock.elapsed())))
            break;
        while (udp.hasPendingDatagrams()) {
            const QByteArray answer = udp.receiveDatagram().data();
            // The answer carries the controller's TCP port as a big-endian 16-bit number at bytes
            // 8 and 9, and its IPv4 address at bytes 10 to 13.
            QVERIFY(answer.size() >= 14);
            addresses << QStringLiteral("%1.%2.%3.%4").arg(uchar(answer[10])).arg(uchar(answer[11])).arg(uchar(answer[12])).arg(uchar(answer[13]));
            QCOMPARE(qFromBigEndian<quint16>(answer.constData() + 8), sim->tcpPort());
        }
    }
    // Answers may arrive in any order, so they are sorted before comparing.
    addresses.sort();
    QCOMPARE(addresses, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    QVERIFY(sim->requests().contains(QStringLiteral("udp PNG:ZT#")));
}

void TestZtSim::macRequestAnswered()
{
    QVERIFY(startSim());
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    QVERIFY(udp.writeDatagram("REQ:MAC#", QHostAddress::LocalHost, sim->udpPort()) == 8);
    // waitForReadyRead can report false when the datagram is already queued, so pending datagrams
    // count too.
    QVERIFY(udp.waitForReadyRead(ReplyBoundMs) || udp.hasPendingDatagrams());
    const QNetworkDatagram answer = udp.receiveDatagram();
    QVERIFY(answer.data().size() >= 14);
    // The answer comes from the simulator's UDP port, not from another socket.
    QCOMPARE(answer.senderPort(), int(sim->udpPort()));
    // Anything else over UDP is not answered.
    QVERIFY(udp.writeDatagram("PNG:XX#", QHostAddress::LocalHost, sim->udpPort()) == 7);
    // 300 ms without an answer is taken as no answer.
    QVERIFY(!udp.waitForReadyRead(300));
}

void TestZtSim::secondControllerAnswersOnItsAddress()
{
    Options o = testOptions();
    o.controllers = 2;
    QVERIFY(startSim(o));
    TcpClient second;
    // The second controller shares the TCP port on its own address and gives its own name, with
    // "-2" added.
    QVERIFY(second.connectTo(QHostAddress(QStringLiteral("127.0.0.2")), sim->tcpPort()));
    QCOMPARE(second.exchange("REQ:device name#"), QByteArray("device name;ZT-Test-2#RES:0#"));
    QVERIFY(second.login());
    QCOMPARE(second.exchange("CMD:R#"), QByteArray("RES:0#"));
    // Each controller prints on its own; the accessors show the first one.
    QVERIFY(!sim->printing());
}

void TestZtSim::faultSplit()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // The reply without any fault, kept to compare against.
    const QByteArray whole = client.exchange("REQ:object list#");
    sim->setFault(QStringLiteral("split"));
    QCOMPARE(client.exchange("REQ:object list#"), whole);
    // More than one readAll() for the same bytes shows the reply came in pieces.
    QVERIFY2(client.reads > 1, "a split reply came in one piece");
    sim->setFault(QString());
    // Clearing the fault brings back whole replies.
    QCOMPARE(client.exchange("REQ:object list#"), whole);
}

void TestZtSim::faultDelay()
{
    Options o = testOptions();
    // Set as an option, the delay applies from the first reply on, which is the login's own reply.
    o.fault = QStringLiteral("delay:300");
    QVERIFY(startSim(o));
    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(client.exchange("CMD:C;secret#"), QByteArray("RES:10#"));
    // A lower bound only: the reply cannot leave before its delay.
    QVERIFY(clock.elapsed() >= 300);
    // An empty string clears the fault, and setFault() reports that it was taken.
    QVERIFY(sim->setFault(QString()));
    QCOMPARE(client.exchange("CMD:U#"), QByteArray("RES:0#"));
}

void TestZtSim::faultClose()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    sim->setFault(QStringLiteral("close"));
    // Under "close" the directory request is still answered in full; only the status request below
    // is dropped, along with the connection.
    QCOMPARE(client.exchange("REQ:dir#"), QByteArray("DIR:DEMO#DIR:LABEL#DIR:PALLET#RES:0#"));
    client.write("REQ:status#");
    // Nothing arrives, and the read ends when the connection closes.
    QCOMPARE(client.readUntil(complete), QByteArray());
    QVERIFY(client.socket.state() == QAbstractSocket::UnconnectedState || client.socket.waitForDisconnected(ReplyBoundMs));
    // Once: a new connection is served again.
    QCOMPARE(sim->fault(), QString());
    TcpClient again;
    QVERIFY(connectLoggedIn(again));
    QCOMPARE(resultCode(again.exchange("REQ:status#")), int(Ok));
}

void TestZtSim::faultGarbage()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    sim->setFault(QStringLiteral("garbage"));
    client.write("REQ:status#");
    // The garbage reply ends in a newline, which is where the read stops.
    const QByteArray got = client.readUntil([](const QByteArray &r) { return r.endsWith('\n'); });
    QVERIFY(!got.isEmpty());
    QVERIFY(!got.contains("RES"));
    QVERIFY(!got.contains("STA"));
    sim->setFault(QString());
    QCOMPARE(resultCode(client.exchange("REQ:status#")), int(Ok));
}

void TestZtSim::faultNoResult()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    sim->setFault(QStringLiteral("noresult"));
    client.write("REQ:dir#");
    // The data messages come, but no result follows; the read therefore stops at the last
    // directory entry.
    QCOMPARE(client.readUntil([](const QByteArray &r) { return r.endsWith("PALLET#"); }), QByteArray("DIR:DEMO#DIR:LABEL#DIR:PALLET#"));
    client.write("CMD:U#");
    // A request whose reply is only a result gets nothing at all.
    QVERIFY(!client.socket.waitForReadyRead(300));
    sim->setFault(QString());
    QCOMPARE(client.exchange("CMD:U#"), QByteArray("RES:0#"));
}

void TestZtSim::faultSilent()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    sim->setFault(QStringLiteral("silent"));
    client.write("REQ:status#");
    // Under "silent" neither the TCP request nor a UDP ping is answered.
    QVERIFY(!client.socket.waitForReadyRead(300));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, 0));
    udp.writeDatagram("PNG:ZT#", QHostAddress::LocalHost, sim->udpPort());
    QVERIFY(!udp.waitForReadyRead(300));
}

void TestZtSim::knownFaultsParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("shown");   // what fault() gives back
    QTest::newRow("no fault") << "" << int(Fault::None) << 0 << "";
    QTest::newRow("none") << "none" << int(Fault::None) << 0 << "";
    QTest::newRow("split") << "split" << int(Fault::Split) << 0 << "split";
    QTest::newRow("no delay") << "delay:0" << int(Fault::Delay) << 0 << "delay:0";
    QTest::newRow("delay") << "delay:250" << int(Fault::Delay) << 250 << "delay:250";
    QTest::newRow("longest delay") << "delay:600000" << int(Fault::Delay) << 600000 << "delay:600000";
    QTest::newRow("close") << "close" << int(Fault::Close) << 0 << "close";
    QTest::newRow("garbage") << "garbage" << int(Fault::Garbage) << 0 << "garbage";
    QTest::newRow("noresult") << "noresult" << int(Fault::NoResult) << 0 << "noresult";
    QTest::newRow("silent") << "silent" << int(Fault::Silent) << 0 << "silent";
}

void TestZtSim::knownFaultsParse()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(int, delayMs);
    QFETCH(QString, shown);
    // Both fields are preset to values parse() should overwrite, so even a parsed delay of 0 shows
    // that it was written.
    Fault parsed{Fault::Garbage, 77};
    QVERIFY(Fault::parse(text, &parsed));
    QCOMPARE(int(parsed.kind), kind);
    QCOMPARE(parsed.delayMs, delayMs);

    // Taken as the option at start and by setFault() while running.
    Options o = withoutSockets();
    o.fault = text;
    // A simulator on the test thread without sockets, which is enough to check how the option is
    // taken.
    Simulator local(o);
    QString error;
    QVERIFY2(local.start(&error), qPrintable(error));
    QCOMPARE(local.fault(), shown);
    // Switching to "garbage" first means setFault(text) must change something to give shown again.
    QVERIFY(local.setFault(QStringLiteral("garbage")));
    QVERIFY(local.setFault(text));
    QCOMPARE(local.fault(), shown);
}

void TestZtSim::unknownFaultRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no such mode") << "bogus";
    QTest::newRow("capitals") << "SPLIT";
    QTest::newRow("leading space") << " split";
    QTest::newRow("delay without time") << "delay:";
    QTest::newRow("delay not a number") << "delay:x";
    QTest::newRow("delay with a unit") << "delay:50ms";
    QTest::newRow("negative delay") << "delay:-5";
    QTest::newRow("delay past its bound") << "delay:600001";
}

void TestZtSim::unknownFaultRefused()
{
    QFETCH(QString, text);
    // Preset so the check below can see that a refused parse leaves the output untouched.
    Fault parsed{Fault::Split, 0};
    QVERIFY(!Fault::parse(text, &parsed));
    QCOMPARE(int(parsed.kind), int(Fault::Split));

    // As the option, the simulator does not start.
    Options o = withoutSockets();
    o.fault = text;
    Simulator refused(o);
    QString error;
    QVERIFY(!refused.start(&error));
    // The error names the refused text exactly.
    QCOMPARE(error, QStringLiteral("unknown fault mode: ") + text);

    // While running, the mode set before stays, on the wire too: replies still lack "RES".
    o.fault = QStringLiteral("noresult");
    Simulator running(o);
    QVERIFY(running.start());
    MemorySession *session = memoryClient(running);
    QVERIFY(!running.setFault(text));
    QCOMPARE(running.fault(), QStringLiteral("noresult"));
    session->feed("REQ:device name#");
    // The reply is written during feed(), and it lacks "RES", so "noresult" is still in force.
    QCOMPARE(session->written, QByteArray("device name;ZT-Test#"));

    // On the command line: a usage error, before anything listens.
    const QString bin = qEnvironmentVariable("ZTSIM_BIN");
    if (bin.isEmpty())
        QSKIP("ZTSIM_BIN is not set (run through ctest)");
    QProcess process;
    process.start(bin, {"--tcp-port", "0", "--udp-port", "0", "--fault", text});
    QVERIFY(process.waitForFinished(ReplyBoundMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit code 2 marks a usage error. The message goes to standard error only, and nothing is
    // printed on standard output.
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(process.readAllStandardError(), "ztsim: unknown fault mode \"" + text.toLatin1() + "\"; see --help\n");
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestZtSim::overlongRequestDropped()
{
    QVERIFY(startSim());
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // 5000 bytes with no "#" pass the request limit. The overflow is answered at once with code 7,
    // without waiting for the end of the request.
    client.write(QByteArray(5000, 'A'));
    QCOMPARE(client.readUntil(complete), QByteArray("RES:7#"));
    // The rest of the over-long request goes too; the next request is served alone.
    client.write("still the long one#REQ:device name#");
    QCOMPARE(client.readUntil(complete), QByteArray("device name;ZT-Test#RES:0#"));
    // No second reply follows, so the dropped rest produced none.
    QVERIFY(!client.socket.waitForReadyRead(200));
    // With its "#" in the same piece it is dropped all the same.
    QCOMPARE(client.exchange(QByteArray(5000, 'B') + '#'), QByteArray("RES:7#"));
    QCOMPARE(resultCode(client.exchange("REQ:status#")), int(Ok));
}

void TestZtSim::requestsAreLoggedMasked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options o = testOptions();
    o.transcript = dir.filePath(QStringLiteral("transcript.txt"));
    QVERIFY(startSim(o));
    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    // A wrong password is masked the same way as a right one.
    QCOMPARE(resultCode(client.exchange("CMD:C;wrong#")), int(PasswordRefused));
    QVERIFY(client.login());
    QCOMPARE(resultCode(client.exchange(QByteArray("OBJ:0;1;TEX;a\x01#"))), int(Ok));
    // Passwords show as "***", and the control byte 0x01 is logged as the text "\x01".
    QCOMPARE(sim->requests(), (QStringList{"tcp CMD:C;***#", "tcp CMD:C;***#", "tcp OBJ:0;1;TEX;a\\x01#"}));

    QFile file(o.transcript);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("secret"));
    QVERIFY(!text.contains("wrong"));
    // One line per request; each begins with a token free of spaces, then the same text as
    // requests().
    const QList<QByteArray> lines = text.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression(QStringLiteral("^\\S+ tcp CMD:C;\\*\\*\\*#$")).match(QString::fromLatin1(lines[0])).hasMatch());

    // Clearing empties the kept list.
    sim->clearRequests();
    QVERIFY(sim->requests().isEmpty());
}

void TestZtSim::serialOverPty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options o = testOptions();
    o.serialLink = dir.filePath(QStringLiteral("ttyZT"));
    // Without pacing, replies are not slowed to the line rate, which keeps this test quick.
    o.paceSerial = false;
    QVERIFY(startSim(o));
    // The device reported is the link path, and that path is a symbolic link to the pty.
    QCOMPARE(sim->serialDevice(), o.serialLink);
    QVERIFY(QFileInfo(o.serialLink).isSymLink());

    SerialClient port;
    QVERIFY(port.open(o.serialLink));
    // No login over the serial line.
    QCOMPARE(fields(port.exchange("REQ:status#")).value(5), QStringLiteral("DEMO"));
    // Text holding ":" and ";" passes over the serial line intact.
    QCOMPARE(port.exchange("OBJ:0;2;TEX;A:B;C#"), QByteArray("RES:0#"));
    QCOMPARE(valueOf(port.exchange("REQ:object data;0;2#"), QStringLiteral("text")), QStringLiteral("A:B;C"));

    // Closing and reopening the port finds the controller still there.
    port.close();
    QVERIFY(port.open(o.serialLink));
    QCOMPARE(port.exchange("CMD:R#"), QByteArray("RES:0#"));
    QCOMPARE(port.exchange("REQ:wait next#"), QByteArray("RES:0#"));
    QVERIFY(sim->printing());

    // A dropped status request over serial is simply not answered.
    sim->setFault(QStringLiteral("close"));
    port.write("REQ:status#");
    // Under "close" the status request gets nothing within 300 ms; the next request is answered
    // again.
    QCOMPARE(port.readUntil(complete, 300), QByteArray());
    QCOMPARE(port.exchange("CMD:S#"), QByteArray("RES:0#"));

    QStringList serial;
    for (const QString &r : sim->requests()) {
        if (r.startsWith(QLatin1String("serial ")))
            serial << r;
    }
    // The log marks serial requests with their own prefix.
    QCOMPARE(serial.first(), QStringLiteral("serial REQ:status#"));
    QCOMPARE(serial.last(), QStringLiteral("serial CMD:S#"));

    // Stopping removes the link.
    thread.reset();
    QVERIFY(!QFileInfo(o.serialLink).exists() && !QFileInfo(o.serialLink).isSymLink());
}

void TestZtSim::serialPacedAtLineRate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options o = testOptions();
    o.serialLink = dir.filePath(QStringLiteral("ttyZT"));
    QVERIFY(startSim(o));
    SerialClient port;
    QVERIFY(port.open(o.serialLink));
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = port.exchange("REQ:object list#");
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(resultCode(reply), int(Ok));
    // A lower bound only: 9600 baud cannot carry the reply faster than ten bits a byte.
    QVERIFY2(elapsed * 9600 >= qint64(reply.size() - 1) * 10 * 1000, qPrintable(QString::number(elapsed)));
}

void TestZtSim::unreadRepliesHoldRequests()
{
    Options o = testOptions();
    // The bound on reply bytes the simulator queues for one client before it stops taking that
    // client's requests.
    o.maxQueuedBytes = 64 * 1024;
    QVERIFY(startSim(o));
    TcpClient hog;
    QVERIFY(connectLoggedIn(hog));
    // Qt would otherwise read on the client's behalf whenever events run.
    hog.socket.setReadBufferSize(4096);
    // Far more replies than the sockets on both ends can hold, and nothing read.
    constexpr int Requests = 100000;
    QByteArray flood;
    for (int i = 0; i < Requests; ++i)
        flood += "REQ:object list#";
    hog.write(flood);
    // The note is logged once when a hold begins, not once per held request.
    QTRY_VERIFY_WITH_TIMEOUT(sim->requests().filter(HoldNote).size() == 1, 20000);

    // Held, not hoarded: the replies waiting at the simulator stay near the bound.
    const Usage held = sim->usage();
    // The queued replies may exceed the bound by no more than a 1024-byte allowance.
    QVERIFY2(held.queuedOutput <= o.maxQueuedBytes + 1024, qPrintable(QString::number(held.queuedOutput)));
    // Unparsed input held for the client stays within Session::InputRoom.
    QVERIFY2(held.bufferedInput <= Session::InputRoom, qPrintable(QString::number(held.bufferedInput)));

    // Others are served meanwhile.
    TcpClient other;
    QVERIFY(other.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    // A second client, not logged in, is answered while the first is held.
    QCOMPARE(other.exchange("REQ:device name#"), QByteArray("device name;ZT-Test#RES:0#"));

    // Once the client reads, every request is answered, none lost. Counted as the replies
    // come, since they are many.
    hog.socket.setReadBufferSize(0);
    QByteArray pending;
    int replies = 0;
    QElapsedTimer clock;
    clock.start();
    while (replies < Requests && clock.elapsed() < 50000) {
        if (hog.socket.bytesAvailable() == 0 && !hog.socket.waitForReadyRead(ReplyBoundMs))
            break;
        pending += hog.socket.readAll();
        qsizetype start = 0;
        // Counts each message that begins with "RES:" as one reply. Bytes after the last "#" stay
        // in pending for the next read, so a reply split across reads is counted once. For pending
        // "OBJ:0;1;A#RES:0#OB" the count rises by one and "OB" is kept.
        for (qsizetype end; (end = pending.indexOf('#', start)) >= 0; start = end + 1) {
            if (QByteArrayView(pending).sliced(start, end - start).startsWith("RES:"))
                ++replies;
        }
        pending.remove(0, start);
    }
    QCOMPARE(replies, Requests);
    // Nothing is left over, no reply follows and the simulator has no queued output left.
    QVERIFY(pending.isEmpty());
    QVERIFY(!hog.socket.waitForReadyRead(200));
    QCOMPARE(sim->usage().queuedOutput, 0);
}

void TestZtSim::unreadSerialRepliesHoldRequests()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options o = testOptions();
    o.serialLink = dir.filePath(QStringLiteral("ttyZT"));
    o.paceSerial = false;
    // A 16 KiB queue bound.
    o.maxQueuedBytes = 16 * 1024;
    QVERIFY(startSim(o));
    SerialClient port;
    QVERIFY(port.open(o.serialLink));
    // Requests byte by byte, nothing read, until the line takes no more.
    const QByteArray request("REQ:object list#");
    int sent = 0;
    QElapsedTimer clock;
    clock.start();
    // One byte per round, cycling through the request. The loop ends when the line takes no more
    // bytes and the simulator has logged the hold, or after 20 s.
    for (qsizetype at = 0; clock.elapsed() < 20000; at = (at + 1) % request.size()) {
        pollfd p{port.fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) <= 0) {
            if (!sim->requests().filter(HoldNote).isEmpty())
                break;
            // Steps back one so that the loop's increment lands on the same byte, which is then
            // written again.
            at = (at + request.size() - 1) % request.size();   // this byte again
            continue;
        }
        QCOMPARE(::write(port.fd, request.constData() + at, 1), ssize_t(1));
        // A request counts as sent once its final "#" is written.
        if (at == request.size() - 1)
            ++sent;
    }
    QCOMPARE(sim->requests().filter(HoldNote).size(), 1);
    const Usage held = sim->usage();
    QVERIFY2(held.queuedOutput <= o.maxQueuedBytes + 1024, qPrintable(QString::number(held.queuedOutput)));
    QVERIFY2(held.bufferedInput <= Session::InputRoom, qPrintable(QString::number(held.bufferedInput)));

    // Read, every whole request is answered.
    int replies = 0;
    // Counts results in everything read so far. A request left half-written when sending stopped
    // gets no reply, so the count must reach exactly sent.
    const QByteArray all = port.readUntil([&replies, sent](const QByteArray &got) {
        replies = int(got.count("RES:0#"));
        return replies >= sent;
    }, 20000);
    QCOMPARE(replies, sent);
    QVERIFY(all.endsWith("RES:0#"));
}

void TestZtSim::idleConnectionsClosed()
{
    Options o = testOptions();
    // Connections with no request for 1 s are closed.
    o.idleTimeoutMs = 1000;
    QVERIFY(startSim(o));
    TcpClient idle;
    TcpClient busy;
    QVERIFY(idle.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    QVERIFY(connectLoggedIn(busy));
    // A client that keeps asking stays, however long it stays.
    QElapsedTimer clock;
    clock.start();
    // The busy client keeps asking while the idle one waits up to 100 ms per round for its
    // disconnect. The loop ends once the idle connection has closed, or after 20 s.
    while (idle.socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 20000) {
        QCOMPARE(resultCode(busy.exchange("REQ:status#")), int(Ok));
        idle.socket.waitForDisconnected(100);
    }
    QCOMPARE(idle.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(busy.socket.state(), QAbstractSocket::ConnectedState);
    // Closing an idle connection leaves a note in the log.
    QVERIFY(sim->requests().contains(QStringLiteral("tcp [no request for 1000 ms: connection closed]")));
    // Only the busy client remains, and it is still served.
    QTRY_COMPARE_WITH_TIMEOUT(sim->usage().sessions, 1, ReplyBoundMs);
    QCOMPARE(resultCode(busy.exchange("REQ:status#")), int(Ok));
}

void TestZtSim::fullSessionTableMakesRoom()
{
    Options o = testOptions();
    // At most four sessions at once.
    o.maxSessions = 4;
    QVERIFY(startSim(o));
    std::vector<std::unique_ptr<TcpClient>> held;
    for (int i = 0; i < o.maxSessions; ++i) {
        held.push_back(std::make_unique<TcpClient>());
        QVERIFY(held.back()->connectTo(QHostAddress::LocalHost, sim->tcpPort()));
        // Waiting until each session is registered keeps the order of arrival fixed.
        QTRY_COMPARE_WITH_TIMEOUT(sim->usage().sessions, i + 1, ReplyBoundMs);
    }
    // All but the first have asked something since: the first is the one idle longest.
    for (size_t i = 1; i < held.size(); ++i)
        QCOMPARE(resultCode(held[i]->exchange("REQ:device name#")), int(Ok));

    TcpClient late;
    QVERIFY(late.connectTo(QHostAddress::LocalHost, sim->tcpPort()));
    // A fifth client is served, and the session idle longest makes room for it.
    QCOMPARE(late.exchange("REQ:device name#"), QByteArray("device name;ZT-Test#RES:0#"));
    QVERIFY(held[0]->socket.state() == QAbstractSocket::UnconnectedState || held[0]->socket.waitForDisconnected(ReplyBoundMs));
    for (size_t i = 1; i < held.size(); ++i)
        QCOMPARE(resultCode(held[i]->exchange("REQ:device name#")), int(Ok));
    // The count stays at the limit, and the note is logged once.
    QCOMPARE(sim->usage().sessions, o.maxSessions);
    QCOMPARE(sim->requests().filter(QStringLiteral("connections held: the one idle longest")).size(), 1);
}

void TestZtSim::uploadStoreBounded()
{
    Options o = testOptions();
    o.maxStoredBytes = 10 * 1024;
    QVERIFY(startSim(o));
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    // Announces the file. A refusal is returned as it comes; after a go-ahead the data is sent and
    // the final result returned.
    const auto upload = [&client](const QByteArray &name, const QByteArray &data) {
        client.write("FIL:N;" + name + ";ZT;" + QByteArray::number(data.size()) + '#');
        const QByteArray answer = client.readUntil([](const QByteArray &r) { return r.endsWith('#'); });
        if (answer != "FIL:G#")
            return answer;
        client.write(data);
        return client.readUntil(complete);
    };
    QCOMPARE(upload("A", QByteArray(6 * 1024, 'a')), QByteArray("RES:0#"));
    // Past the bound: refused before any data, and the client's next request is one.
    QCOMPARE(upload("B", QByteArray(6 * 1024, 'b')), QByteArray("RES:9#"));
    QCOMPARE(resultCode(client.exchange("REQ:dir#")), int(Ok));
    // The refused file was not stored.
    QVERIFY(sim->storedFile(QStringLiteral("B.ZT")).isEmpty());
    // A file stored again replaces its old data, so only the new size counts.
    QCOMPARE(upload("A", QByteArray(9 * 1024, 'c')), QByteArray("RES:0#"));
    QCOMPARE(sim->storedFile(QStringLiteral("A.ZT")), QByteArray(9 * 1024, 'c'));

    // An upload under way counts too.
    QCOMPARE(upload("A", QByteArray(1024, 'd')), QByteArray("RES:0#"));
    client.write("FIL:N;C;ZT;6000#");
    QCOMPARE(client.readUntil([](const QByteArray &r) { return r.endsWith('#'); }), QByteArray("FIL:G#"));
    TcpClient second;
    QVERIFY(connectLoggedIn(second));
    QCOMPARE(second.exchange("FIL:N;D;ZT;6000#"), QByteArray("RES:9#"));
    QVERIFY(sim->usage().storedUploads + sim->usage().uploadsInProgress <= o.maxStoredBytes);
}

void TestZtSim::requestsKeptOnlyWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Options o = testOptions();
    // With recording off, requests() keeps nothing.
    o.recordRequests = false;
    o.transcript = dir.filePath(QStringLiteral("transcript.txt"));
    QVERIFY(startSim(o));
    TcpClient client;
    QVERIFY(connectLoggedIn(client));
    for (int i = 0; i < 50; ++i)
        QCOMPARE(resultCode(client.exchange("REQ:status#")), int(Ok));
    QVERIFY(sim->requests().isEmpty());
    QCOMPARE(sim->usage().requestsKept, 0);
    // The transcript has them all the same.
    QFile file(o.transcript);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The transcript still gets one line per request.
    QCOMPARE(file.readAll().count(" tcp REQ:status#"), 50);
}

void TestZtSim::sessionWithoutSocket_data()
{
    QTest::addColumn<int>("piece");
    // 1000 is longer than the whole stream, so "whole" sends it in one feed().
    QTest::newRow("whole") << 1000;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("pieces of 5") << 5;
}

void TestZtSim::sessionWithoutSocket()
{
    QFETCH(int, piece);
    Options o = testOptions();
    o.listen = false;
    Simulator local(o);
    QVERIFY(local.start());
    auto *session = new MemorySession(nullptr);
    local.addSession(session);
    // No login without a connection, as over the serial line; uploads work the same.
    const QByteArray requests = "REQ:device name#FIL:N;M;ZT;4#a#b#CMD:F;M#REQ:object list#";
    for (qsizetype at = 0; at < requests.size(); at += piece)
        session->feed(requests.mid(at, piece));
    QCOMPARE(session->written, QByteArray("device name;ZT-Test#RES:0#FIL:G#RES:0#RES:0#OBJ:0;1;Text#RES:0#"));
    QCOMPARE(local.storedFile(QStringLiteral("M.ZT")), QByteArray("a#b#"));
    // Sessions without a socket are logged with the prefix "memory".
    QCOMPARE(local.requests().first(), QStringLiteral("memory REQ:device name#"));

    // A client whose line is full gets its requests held until it takes its replies.
    Options small = o;
    // A queue bound of 100 bytes.
    small.maxQueuedBytes = 100;
    Simulator bounded(small);
    QVERIFY(bounded.start());
    auto *slow = new MemorySession(nullptr);
    slow->capacity = 10;
    bounded.addSession(slow);
    QByteArray many;
    for (int i = 0; i < 20; ++i)
        many += "REQ:device name#";
    slow->feed(many);
    // Queued replies stay within 30 bytes of the bound.
    QVERIFY(bounded.usage().queuedOutput <= small.maxQueuedBytes + 30);
    // Fewer than 20 logged requests means some were still held when feed() returned.
    QVERIFY(bounded.requests().size() < 20);
    QByteArray got;
    // Collects what was written before each take(), for at most 200 rounds, until all 20 results
    // have arrived.
    for (int i = 0; i < 200 && got.count("RES:0#") < 20; ++i) {
        got += slow->written;
        slow->take();
    }
    got += slow->written;
    QCOMPARE(got.count("device name;ZT-Test#RES:0#"), 20);
}

void TestZtSim::emptyUploadRepliesInOrder()
{
    // An empty upload's final reply leaves a moment after its go-ahead, yet before the reply
    // to a request sent right behind it, and nothing of it outlives the session.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Counts the dispatcher's children before the simulator exists, so any timer left behind would
    // show in the count at the end.
    const qsizetype timersBefore = dispatcher->children().size();
    {
        Simulator local(withoutSockets());
        QVERIFY(local.start());
        MemorySession *session = memoryClient(local);
        session->feed("FIL:N;E;ZT;0#REQ:device name#");
        // Right after feed() only the go-ahead has been written.
        QCOMPARE(session->written, QByteArray("FIL:G#"));
        // The empty upload's result follows a moment later, and still before the device name
        // reply.
        QTRY_COMPARE(session->written, QByteArray("FIL:G#RES:0#device name;ZT-Test#RES:0#"));
        QCOMPARE(local.storedFile(QStringLiteral("E.ZT")), QByteArray());

        // Gone with a session that had not taken it yet.
        MemorySession *gone = memoryClient(local);
        // This session is still waiting for its result when the simulator goes out of scope.
        gone->feed("FIL:N;F;ZT;0#");
        QCOMPARE(gone->written, QByteArray("FIL:G#"));
    }
    QCOMPARE(dispatcher->children().size(), timersBefore);
}

void TestZtSim::executable()
{
    const QString bin = qEnvironmentVariable("ZTSIM_BIN");
    if (bin.isEmpty())
        QSKIP("ZTSIM_BIN is not set (run through ctest)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString transcript = dir.filePath(QStringLiteral("t.txt"));

    QProcess process;
    // Ports picked by the system, with a transcript, a password, a name, a 100 ms print interval
    // and printing from the start.
    process.start(bin, {"--tcp-port", "0", "--udp-port", "0", "--transcript", transcript,
                        "--password", "hunter2", "--name", "Proc", "--print-interval", "100", "--printing"});
    QVERIFY(process.waitForStarted(ReplyBoundMs));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Standard output is read until the first line is complete, which is the ready line giving the
    // ports.
    while (!out.contains('\n') && clock.elapsed() < ReplyBoundMs && process.waitForReadyRead(int(ReplyBoundMs - clock.elapsed())))
        out += process.readAllStandardOutput();
    const QRegularExpressionMatch ready = QRegularExpression(QStringLiteral("^ztsim: listening tcp 127\\.0\\.0\\.1:(\\d+) udp (\\d+)")).match(QString::fromLatin1(out));
    QVERIFY2(ready.hasMatch(), out.constData());

    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, quint16(ready.captured(1).toUInt())));
    // A wrong password gives code 3; the right one is then accepted.
    QCOMPARE(client.exchange("CMD:C;nope#"), QByteArray("RES:3#"));
    QCOMPARE(client.exchange("CMD:C;hunter2#"), QByteArray("RES:10#"));
    QCOMPARE(client.exchange("REQ:device name#"), QByteArray("device name;Proc#RES:0#"));
    // --printing: printing from the start, the count moving without a "CMD:R#".
    QTRY_VERIFY_WITH_TIMEOUT(fields(client.exchange("REQ:status#")).value(8).toInt() >= 2, ReplyBoundMs);
    QCOMPARE(fields(client.exchange("REQ:status#")).value(2), QStringLiteral("1"));
    QCOMPARE(client.exchange("CMD:D#"), QByteArray("RES:0#"));

    process.terminate();   // SIGTERM: a clean exit
    QVERIFY(process.waitForFinished(ReplyBoundMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The password appears neither in the process output nor in the transcript.
    out += process.readAllStandardOutput() + process.readAllStandardError();
    QVERIFY(!out.contains("hunter2"));

    QFile file(transcript);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("hunter2"));
    QVERIFY(!text.contains("nope"));
    QList<QByteArray> lines = text.trimmed().split('\n');
    // The status polls from the QTRY above vary in number, so they are removed before counting.
    lines.removeIf([](const QByteArray &line) { return line.endsWith(" tcp REQ:status#"); });
    // Left are the two logins, the device name request and the logout.
    QCOMPARE(lines.size(), 4);
    // Each line starts with a date and time, then the masked login.
    const QRegularExpression login(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT[0-9:.]+ tcp CMD:C;\\*\\*\\*#$"));
    QVERIFY2(login.match(QString::fromLatin1(lines[0])).hasMatch(), lines[0].constData());
    QVERIFY2(login.match(QString::fromLatin1(lines[1])).hasMatch(), lines[1].constData());
    QVERIFY(lines[2].endsWith(" tcp REQ:device name#"));
    QVERIFY(lines[3].endsWith(" tcp CMD:D#"));
}

void TestZtSim::executableHelpAndBadOptions()
{
    const QString bin = qEnvironmentVariable("ZTSIM_BIN");
    if (bin.isEmpty())
        QSKIP("ZTSIM_BIN is not set (run through ctest)");
    QProcess help;
    help.start(bin, {"--help"});
    QVERIFY(help.waitForFinished(ReplyBoundMs));
    const QByteArray text = help.readAllStandardOutput();
    // The help text names every option and every fault mode.
    for (const char *option : {"--bind", "--tcp-port", "--udp-port", "--password", "--name", "--controllers",
                               "--serial-link", "--print-interval", "--transcript", "--fault", "--no-pace", "--help",
                               "split", "delay:MS", "close", "garbage", "noresult"})
        QVERIFY2(text.contains(option), option);
    QVERIFY(text.contains("--idle-timeout"));

    QProcess noIdle;
    // An idle timeout of 0 is refused as a usage error.
    noIdle.start(bin, {"--tcp-port", "0", "--udp-port", "0", "--idle-timeout", "0"});
    QVERIFY(noIdle.waitForFinished(ReplyBoundMs));
    QCOMPARE(noIdle.exitCode(), 2);

    QProcess bad;
    bad.start(bin, {"--tcp-port", "0", "--udp-port", "0", "--fault", "explode"});
    QVERIFY(bad.waitForFinished(ReplyBoundMs));
    QCOMPARE(bad.exitCode(), 2);
    QVERIFY(bad.readAllStandardOutput().isEmpty());
}

// Fault modes given on standard input while a client is logged in, each confirmed.
void TestZtSim::executableFaultInput()
{
    const QString bin = qEnvironmentVariable("ZTSIM_BIN");
    if (bin.isEmpty())
        QSKIP("ZTSIM_BIN is not set (run through ctest)");
    QProcess process;
    // --fault-input reads fault modes from standard input, one per line.
    process.start(bin, {"--tcp-port", "0", "--udp-port", "0", "--fault-input"});
    QVERIFY(process.waitForStarted(ReplyBoundMs));
    QVERIFY(process.waitForReadyRead(ReplyBoundMs));
    const QRegularExpressionMatch ready = QRegularExpression(QStringLiteral("^ztsim: listening tcp 127\\.0\\.0\\.1:(\\d+) "))
                                              .match(QString::fromLatin1(process.readLine()));
    QVERIFY(ready.hasMatch());
    TcpClient client;
    QVERIFY(client.connectTo(QHostAddress::LocalHost, quint16(ready.captured(1).toUInt())));
    QCOMPARE(client.exchange("CMD:C;zt#"), QByteArray("RES:10#"));

    // Sends a mode line, then waits up to ReplyBoundMs for a whole line and compares it with the
    // confirmation for that mode.
    const auto confirmed = [&process](const QByteArray &mode) {
        process.write(mode + '\n');
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && clock.elapsed() < ReplyBoundMs)
            process.waitForReadyRead(100);
        return process.readLine().trimmed() == "ztsim: fault " + mode;
    };
    QVERIFY(confirmed("garbage"));
    // The explicit length keeps every byte of the literal, and the bytes are compared exactly.
    const QByteArray garbage("\xff\xfe?ZT\x01garbage;:\x7f#~~\r\n", 19);
    client.write("CMD:U#");
    // Reads until at least as many bytes as expected have come.
    QCOMPARE(client.readUntil([&](const QByteArray &got) { return got.size() >= garbage.size(); }), garbage);
    // An unknown mode changes nothing and is not confirmed.
    process.write("explode\n");
    // "explode" writes no line, so the next line read is the confirmation for "none". Any line for
    // "explode" would be read here instead and make the check fail.
    QVERIFY(confirmed("none"));
    // With the fault back to none, requests are answered again.
    QCOMPARE(client.exchange("CMD:U#"), QByteArray("RES:0#"));

    process.terminate();
    QVERIFY(process.waitForFinished(ReplyBoundMs));
    QCOMPARE(process.exitCode(), 0);
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestZtSim>(argc, argv);
}

#include "test_ztsim.moc"
