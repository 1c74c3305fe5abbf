// ztctl as a script runs it: a process against the simulated controller (or a scripted
// one), its output, exit code and errors, and what reached the controller.
#include "tests/cli/ztctl_fixture.h"
#include "tests/common/scripted_peer.h"
#include "tests/common/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace ZtctlTest;

// A terminal for ztctl to write to or read from: the slave side by its path, the master
// side read and written here.
class Terminal
{
public:
    // The path is only set when openpty returns 0, so ok() tells whether a terminal pair exists;
    // the name buffer receives the slave's device path, which ztctl is later given as its stderr
    // or stdin file.
    Terminal()
    {
        // Zeroed so that the name read from it is terminated even if openpty writes nothing into
        // it.
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Terminal()
    {
        // Both sides are closed here, and -1 marks a side that was never opened, so a failed
        // openpty closes nothing.
        for (const int fd : {master, slave}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Copies are deleted because two objects holding the same descriptors would each close them in
    // their destructors.
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Success is judged by the device path alone, which is set only after openpty returned 0.
    bool ok() const { return !path.isEmpty(); }
    QString device() const { return path; }
    // Reads the slave side's line settings: ECHO is cleared while a program reads a password
    // without showing it, and passwordPrompt checks this flag before, during and after the prompt.
    bool echoes() const
    {
        termios t{};
        return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
    }
    // Bytes written to the master side reach whatever reads the slave side as if they had been
    // typed; the count written is ignored on purpose.
    void type(const QByteArray &text) const { [[maybe_unused]] const auto n = ::write(master, text.constData(), size_t(text.size())); }
    // What the terminal shows until it stays quiet for `quietMs`.
    QByteArray shown(int quietMs = 300) const
    {
        // Collects everything written to the slave side so far and after, until nothing more
        // arrives for quietMs.
        QByteArray out;
        pollfd p{master, POLLIN, 0};
        // poll returns 0 on a quiet period of quietMs and a negative value on error, and either
        // ends the loop; with the default of 300, two bursts 100 ms apart are joined, and the call
        // returns at least 300 ms after the last byte.
        while (::poll(&p, 1, quietMs) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // A read of 0 or an error ends the collection with what was gathered so far.
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
        return out;
    }

private:
    // The side read and written by this test; -1 until openpty succeeds.
    int master = -1;
    // Kept open for the object's whole life, so tcgetattr in echoes() can read the line settings
    // whether or not a child process has the device open.
    int slave = -1;
    // The slave device's path; empty means openpty failed.
    QString path;
};

} // namespace

// A QtTest object: each private slot is a test function, and a slot ending in _data fills the rows
// that its test function with the same name runs once each.
class TestZtctl : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts the ztctl binary by path, so without that path all of them are skipped
    // rather than failed.
    void initTestCase()
    {
        if (ztctlBin().isEmpty())
            QSKIP("ZTCTL_BIN is not set (run through ctest)");
    }

    // Each command's output as text and as JSON, and the requests the controller got.
    void commands_data()
    {
        // The command line after the controller options, split on spaces by commands(), so no
        // argument of a row may hold a space.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        // Compared after compactJson on both sides, so the row may spell its JSON across several
        // string pieces.
        QTest::addColumn<QString>("json");
        // The messages the controller should receive, which commands() wraps with tcpSession
        // before comparing.
        QTest::addColumn<QStringList>("requests");

        // Text output is one key=value line per field; the JSON form nests the clock as sysTime
        // with its parts and the formatted time and date.
        QTest::newRow("status") << "status"
                                << "printActive=false\nselectedFile=DEMO\nprintCount=0\ntime=9:05\ndate=4-3-2026\n"
                                << R"({"printActive":false,"selectedFile":"DEMO","printCount":0,"sysTime":{"hour":9,)"
                                   R"("minute":5,"second":7,"day":4,"month":3,"year":2026,"time":"9:05","date":"4-3-2026"}})"
                                << QStringList{"REQ:status#"};
        // Version needs two reads: DeviceName comes from the second request, the others from the
        // first.
        QTest::newRow("version") << "version"
                                 << "release=1.0 sim\nuPVersion=3.04\nFPGAVersion=1.12\nenetVersion=1.07\nDeviceName=ZT-Sim\n"
                                 << R"({"release":"1.0 sim","uPVersion":"3.04","FPGAVersion":"1.12","enetVersion":"1.07",)"
                                    R"("DeviceName":"ZT-Sim"})"
                                 << QStringList{"REQ:version#", "REQ:device name#"};
        // The file list is one name per line in text and an array under files in JSON.
        QTest::newRow("files") << "files" << "DEMO\nLABEL\nPALLET\n" << R"({"files":["DEMO","LABEL","PALLET"]})"
                               << QStringList{"REQ:dir#"};
        // Text lists object type number, object number, kind word and name, separated by tabs; the
        // JSON carries the type only as a number.
        QTest::newRow("objects")
            << "objects"
            << "0\t1\ttext\tProduct\n0\t2\ttext\tLot\n1\t1\tcounter\tSerial\n1\t2\tcounter\tBatch\n"
               "2\t1\ttime\tClock\n3\t1\tdate\tBest before\n4\t1\tbarcode\tSerial code\n5\t1\tlogo\tLogo\n"
            << R"({"objects":[{"ObjectType":0,"ObjectNr":1,"Name":"Product"},{"ObjectType":0,"ObjectNr":2,"Name":"Lot"},)"
               R"({"ObjectType":1,"ObjectNr":1,"Name":"Serial"},{"ObjectType":1,"ObjectNr":2,"Name":"Batch"},)"
               R"({"ObjectType":2,"ObjectNr":1,"Name":"Clock"},{"ObjectType":3,"ObjectNr":1,"Name":"Best before"},)"
               R"({"ObjectType":4,"ObjectNr":1,"Name":"Serial code"},{"ObjectType":5,"ObjectNr":1,"Name":"Logo"}]})"
            << QStringList{"REQ:object list#"};
        // The kind given as the word time reaches the controller as 2 in the object data request,
        // so kind words and numbers name the same objects.
        QTest::newRow("object get time")
            << "object get time 1"
            << "Active=true\nName=Clock\nFont=1\nPrompt=false\nLocked=false\nLayer=1\nFormat=HH:MM\nOffset=-30\n"
               "Barcode=false\n"
            << R"({"Active":true,"Name":"Clock","Font":1,"Prompt":false,"Locked":false,"Layer":1,"Format":"HH:MM",)"
               R"("Offset":-30,"Barcode":false})"
            << QStringList{"REQ:object data;2;1#"};
        // A barcode object also shows ObjType and ObjNr, here counter 1, the object whose value it
        // carries, as the failure row about a barcode's content relies on.
        QTest::newRow("object get barcode")
            << "object get 4 1"
            << "Active=true\nName=Serial code\nFont=1\nPrompt=false\nLocked=false\nLayer=1\nBarcode=false\n"
               "Contents=000120\nObjType=1\nObjNr=1\nSymbology=1\nModule=2\n"
            << R"({"Active":true,"Name":"Serial code","Font":1,"Prompt":false,"Locked":false,"Layer":1,"Barcode":false,)"
               R"("Contents":"000120","ObjType":1,"ObjNr":1,"Symbology":1,"Module":2})"
            << QStringList{"REQ:object data;4;1#"};
        QTest::newRow("params get")
            << "params get"
            << "StartDelay=1250\nEdge=true\nDirection=true\nUpsideDown=0\nOtherSide=0\nSpitDelay=0\nSpitLength=0\n"
               "Tickle=false\nRepeatNumber=1\nRepeatDistance=0\nEndless=false\nFireMode=0\nPosition=2500\n"
               "Quadrature=false\nVelocity=30\n"
            << R"({"StartDelay":1250,"Edge":true,"Direction":true,"UpsideDown":0,"OtherSide":0,"SpitDelay":0,)"
               R"("SpitLength":0,"Tickle":false,"RepeatNumber":1,"RepeatDistance":0,"Endless":false,"FireMode":0,)"
               R"("Position":2500,"Quadrature":false,"Velocity":30})"
            << QStringList{"REQ:parameters#"};
        // Commands that change the controller print nothing as text and their message with its
        // result code as JSON; NameRead comes before the command, the reads that objectSetNotTaken
        // shows as the version and device name requests.
        QTest::newRow("start") << "start" << "" << R"({"msg":"CMD:R#","result":0})" << NameRead + QStringList{"CMD:R#"};
        QTest::newRow("stop") << "stop" << "" << R"({"msg":"CMD:S#","result":0})" << NameRead + QStringList{"CMD:S#"};
        QTest::newRow("update") << "update" << "" << R"({"msg":"CMD:U#","result":0})" << NameRead + QStringList{"CMD:U#"};
        QTest::newRow("purge") << "purge" << "" << R"({"msg":"CMD:P#","result":0})" << NameRead + QStringList{"CMD:P#"};
        // Selecting a file sends the stop command first and then the file command with the name,
        // both after NameRead.
        QTest::newRow("select") << "select LABEL" << "" << R"({"selectedFile":"LABEL"})"
                                << NameRead + QStringList{"CMD:S#", "CMD:F;LABEL#"};
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(QString, json);
        QFETCH(QStringList, requests);

        // Each row runs twice, text then JSON, and each time against a new simulator, so the
        // requests of the first run are not counted in the second.
        for (const bool asJson : {false, true}) {
            Sim sim;
            QVERIFY2(sim.ok(), qPrintable(sim.error()));
            // sim.at() supplies the options that point ztctl at this simulator; the row's command
            // follows them.
            QStringList args = sim.at() + command.split(u' ');
            if (asJson)
                args << QStringLiteral("--json");
            const Run run = ztctl(args);
            QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
            if (asJson) {
                // JSON output must be a single line, exactly one newline, so a caller can read it
                // line by line.
                QCOMPARE(run.out.count(u'\n'), 1);
                QCOMPARE(compactJson(run.out), compactJson(json));
            } else {
                QCOMPARE(run.out, text);
            }
            // A successful run writes nothing to stderr.
            QCOMPARE(run.err, QString());
            // The row's requests are compared only inside the session that tcpSession builds
            // around them, so the whole exchange must match in order.
            QCOMPARE(sim->requests(), tcpSession(requests));
        }
    }

    // The exit code and the one line on stderr of each way a run can fail; a controller that
    // was logged in is logged out again.
    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("controller"); // "" the simulator, "absent", "unnamed"
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("requests");

        // A null string: the rows that need no fault in the simulator pass this one.
        const QString none;
        const QString pw = QLatin1String(Password);
        // Across these rows, exit code 1 means the controller refused a message, 2 a mistake found
        // before or without any change, and 3 a controller that could not be reached or logged in
        // to.
        QTest::newRow("refused select") << "select NOPE" << pw << none << "" << 1
                                        << "ztctl: select: The controller refused \"CMD:F;NOPE#\" with code 5."
                                        << tcpSession(NameRead + QStringList{"CMD:S#", "CMD:F;NOPE#"});
        // A plain read has no NameRead before it, unlike the refused select above, which is a
        // change.
        QTest::newRow("refused object") << "object get 1 9" << pw << none << "" << 1
                                        << "ztctl: object get: The controller refused \"REQ:object data;1;9#\" with code 5."
                                        << tcpSession({"REQ:object data;1;9#"});
        // Usage errors are found before connecting, so their request list is empty.
        QTest::newRow("unknown command") << "print" << pw << none << "" << 2
                                         << "ztctl: unknown command \"print\" (see ztctl --help)" << QStringList();
        QTest::newRow("missing argument") << "object get 1" << pw << none << "" << 2
                                          << "ztctl: object get takes KIND NR (see ztctl --help)" << QStringList();
        // KIND takes the numbers 0 to 5 or the six words listed; 6 is one past the last.
        QTest::newRow("bad kind") << "object get 6 1" << pw << none << "" << 2
                                  << "ztctl: object get: KIND is 0 to 5 or text, counter, time, date, barcode, logo; "
                                     "not \"6\""
                                  << QStringList();
        // An unknown field is refused with the list of fields this kind of object can set.
        QTest::newRow("unknown field") << "object set 1 2 Colour=red" << pw << none << "" << 2
                                       << "ztctl: object set: a counter object has no field Colour; it can set Active, "
                                          "Decimals, Count, Direction, Leadin, Max, Min, Repeat"
                                       << QStringList();
        // Step is a field of a counter but is not among those sent, and gets a message different
        // from the unknown field's, with the same list.
        QTest::newRow("field not written") << "object set 1 2 Step=2" << pw << none << "" << 2
                                           << "ztctl: object set: Step of a counter object is not written to the "
                                              "controller; it can set Active, Decimals, Count, Direction, Leadin, Max, "
                                              "Min, Repeat"
                                           << QStringList();
        // 2147483648 is one more than the largest 32-bit signed value, so the range check refuses
        // it before anything is sent.
        QTest::newRow("number too large") << "object set 1 2 Count=2147483648" << pw << none << "" << 2
                                          << "ztctl: object set: Count: \"2147483648\" is not a whole number from "
                                             "-2147483648 to 2147483647"
                                          << QStringList();
        // Flags take only true or false words in this message; the objectSet rows show 0 also
        // accepted for Active.
        QTest::newRow("not a flag") << "params set Endless=maybe" << pw << none << "" << 2
                                    << "ztctl: params set: Endless: \"maybe\" is not true or false" << QStringList();
        // Every message in this protocol ends with #, so a # inside a value would end the message
        // early; it is refused before sending.
        QTest::newRow("hash in text") << "object set 0 1 Text=a#b" << pw << none << "" << 2
                                      << "ztctl: object set: Text: \"#\" ends a message at the controller."
                                      << QStringList();
        // The euro sign lies outside Latin-1, so it has no single byte to be sent as.
        QTest::newRow("beyond Latin-1") << "object set 0 1 Text=\u20ac5" << pw << none << "" << 2
                                        << "ztctl: object set: Text: The character \"\u20ac\" cannot be sent to the "
                                           "controller."
                                        << QStringList();
        // This check needs the object read first, which is why the request list holds that read
        // even though the run exits with 2 and changes nothing.
        QTest::newRow("barcode content active") << "object set 1 1 Active=false" << pw << none << "" << 2
                                                << "ztctl: object set: counter object 1 is a barcode's content and "
                                                   "active through its barcode"
                                                << tcpSession({"REQ:object data;1;1#"});
        // The controller column value unnamed makes failures() leave out the simulator's options,
        // so no host or serial device is given.
        QTest::newRow("no controller named") << "status --json" << pw << none << "unnamed" << 2
                                             << "ztctl: status needs either --host IP or --serial DEVICE (see ztctl --help)"
                                             << QStringList();
        // environmentWith gets a null password, and there is no terminal to ask on, so ztctl stops
        // before connecting.
        QTest::newRow("no password") << "status" << QString() << none << "" << 2
                                     << "ztctl: status: no password: set ZTCTL_PASSWORD, use --password-file FILE, or "
                                        "run on a terminal"
                                     << QStringList();
        // The simulator answers a wrong password with code 3; the session holds no request between
        // login and logout.
        QTest::newRow("wrong password") << "status" << "wrong" << none << "" << 3
                                        << "ztctl: status: logging in to 127.0.0.1: The controller refused the password (code 3)."
                                        << tcpSession({});
        // With the fault silent the login is not answered; the 700 ms is the --timeout that
        // failures() passes, and %1 becomes the port before comparing.
        QTest::newRow("silent") << "status" << pw << "silent" << "" << 3
                                << "ztctl: status: connecting to 127.0.0.1 port %1: The controller did not answer "
                                   "\"CMD:C;***#\" within 700 ms."
                                << tcpSession({});
        // Only the first three entries of the session are kept: the connection is closed after the
        // status request, so nothing after it reaches the controller.
        QTest::newRow("closes") << "status" << pw << "close" << "" << 3
                                << "ztctl: status: The remote host closed the connection"
                                << tcpSession({"REQ:status#"}).mid(0, 3);
        QTest::newRow("two hosts") << "version --host 127.0.0.2" << pw << none << "" << 2
                                   << "ztctl: version takes one --host; more than one is for --all (see ztctl --help)"
                                   << QStringList();
        QTest::newRow("all, not status") << "files --all" << pw << none << "" << 2
                                         << "ztctl: --all is for status, watch, job diff and job apply (see ztctl --help)"
                                         << QStringList();
        // The search goes to discovery port 1, where nothing answers, and with no host given there
        // is nothing to ask.
        QTest::newRow("all, nothing found")
            << "status --all --broadcast 127.255.255.255 --discovery-port 1" << pw << none << "unnamed" << 3
            << "ztctl: status: no controller found by the search, and no --host given" << QStringList();
        // The port here is a free one that failures() finds, so the connection is refused.
        QTest::newRow("absent") << "status" << pw << none << "absent" << 3
                                << "ztctl: status: connecting to 127.0.0.1 port %1: Connection refused" << QStringList();
    }

    void failures()
    {
        QFETCH(QString, command);
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, controller);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QFETCH(QStringList, requests);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // For the unnamed row the options stay empty, so ztctl gets no controller at all.
        QStringList args = controller == QLatin1String("unnamed") ? QStringList() : sim.at();
        quint16 port = sim->tcpPort();
        // Listening and closing again yields a port number the system had free a moment ago.
        if (controller == QLatin1String("absent")) {
            // A port on which nobody listens: one the system just handed out and took back.
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost));
            port = server.serverPort();
            server.close();
            // The discovery port is the same dead port, so a search cannot find the simulator
            // either.
            args = QStringList{"--host", "127.0.0.1", "--port", QString::number(port), "--discovery-port",
                               QString::number(port)};
        }
        // 700 ms matches the time named in the silent row's message.
        args << QStringLiteral("--timeout") << QStringLiteral("700") << command.split(u' ');
        // The fault applies to this simulator only; rows without one pass a null string.
        sim->setFault(fault);
        const Run run = ztctl(args, environmentWith(password));
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, exitCode);
        // Each failure writes exactly one line to stderr; %1 in the expected text stands for the
        // port that was used.
        QCOMPARE(run.err, QString(error).replace(QLatin1String("%1"), QString::number(port)) + u'\n');
        QCOMPARE(run.out, QString());
        // Requests are compared only when the run was pointed at the simulator itself.
        if (controller.isEmpty())
            QCOMPARE(sim->requests(), requests);
    }

    // Only the named fields change; the rest of the object is written back as it was read.
    void objectSet_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("printed");

        // Field names match without regard to case, as count here shows; every writable counter
        // field is sent, the unchanged ones with the values read, and Direction=false goes out as
        // a minus sign.
        QTest::newRow("counter") << 1 << 2 << QStringList{"count=500", "Direction=false"}
                                 << QStringList{"OBJ:1;2;activate#", "OBJ:1;2;DIG;3#", "OBJ:1;2;CUR;500#",
                                                "OBJ:1;2;DIR;-#", "OBJ:1;2;LDN;1#", "OBJ:1;2;MAX;99999#",
                                                "OBJ:1;2;MIN;0#", "OBJ:1;2;REP;1#"}
                                 << "Count=500";
        // Active=0 is taken as false and sent as deactivate; the text is sent as written,
        // semicolon and colon included.
        QTest::newRow("text") << 0 << 2 << QStringList{"Text=Lot 7; line:2", "ACTIVE=0"}
                              << QStringList{"OBJ:0;2;deactivate#", "OBJ:0;2;TEX;Lot 7; line:2#"}
                              << "Text=Lot 7; line:2";
        // Changing only the offset still sends the format read from the object, HH:MM, before the
        // offset.
        QTest::newRow("time") << 2 << 1 << QStringList{"Offset=15"}
                              << QStringList{"OBJ:2;1;activate#", "OBJ:2;1;FOR;HH:MM#", "OBJ:2;1;TIM;15#"}
                              << "Offset=15";
        // For a barcode only its activation and the symbology are sent; its content and the other
        // fields read are not.
        QTest::newRow("barcode") << 4 << 1 << QStringList{"Symbology=3"}
                                 << QStringList{"OBJ:4;1;activate#", "OBJ:4;1;TYP;3#"} << "Symbology=3";
    }

    void objectSet()
    {
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, sent);
        QFETCH(QString, printed);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The object as the simulator holds it before the run, used to check that fields not named
        // keep their values.
        const std::optional<ZtSim::PrintObject> before = sim->object(kind, number);
        QVERIFY(before);
        const Run run = ztctl(sim.at() + QStringList{"object", "set", QString::number(kind), QString::number(number)}
                              + settings);
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        // The output holds a line with the changed field, among the object's other lines.
        QVERIFY2(run.out.split(u'\n').contains(printed), qPrintable(run.out));

        // The object is read once before the changes and once after them, which is how ztctl
        // checks that they were taken.
        const QString read = QStringLiteral("REQ:object data;%1;%2#").arg(kind).arg(number);
        // Order matters: read, NameRead, the writes in the row's order, read again.
        QCOMPARE(sim->requests(), tcpSession(QStringList{read} + NameRead + sent + QStringList{read}));

        // Starts from the object as it was and applies just the row's changes, so every other
        // compared field must have stayed.
        ZtSim::PrintObject expected = *before;
        switch (kind) {
        case 0:
            expected.text = QStringLiteral("Lot 7; line:2");
            expected.active = 0;
            break;
        case 1:
            expected.counter = 500;
            expected.direction = 0;
            break;
        case 2:
            expected.offset = 15;
            break;
        case 4:
            expected.symbology = 3;
            break;
        }
        const ZtSim::PrintObject after = *sim->object(kind, number);
        QCOMPARE(after.text, expected.text);
        QCOMPARE(after.active, expected.active);
        QCOMPARE(after.counter, expected.counter);
        QCOMPARE(after.direction, expected.direction);
        QCOMPARE(after.decimals, expected.decimals);
        QCOMPARE(after.leadin, expected.leadin);
        QCOMPARE(after.maxcount, expected.maxcount);
        QCOMPARE(after.mincount, expected.mincount);
        QCOMPARE(after.repeats, expected.repeats);
        QCOMPARE(after.format, expected.format);
        QCOMPARE(after.offset, expected.offset);
        QCOMPARE(after.symbology, expected.symbology);
    }

    // Only the named parameters change; the others are sent back with the values read.
    void paramsSet()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        const ZtSim::Parameters before = sim->parameters();
        // A lower-case name and a negative value are both accepted; --json makes the output one
        // object to look into.
        const Run run = ztctl(sim.at() + QStringList{"params", "set", "startdelay=-5", "FireMode=1", "--json"});
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        const QJsonObject printed = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(printed.value(QStringLiteral("StartDelay")).toInt(), -5);
        QCOMPARE(printed.value(QStringLiteral("FireMode")).toInt(), 1);
        // The parameters are read, NameRead follows, then the start delay, edge, endless mode,
        // FireMode=1 as mode pos, the position 2500 as encoder and the velocity 30 are sent, and
        // the parameters are read again.
        QCOMPARE(sim->requests(),
                 tcpSession(QStringList{"REQ:parameters#"} + NameRead
                            + QStringList{"PAR:start;-5#", "PAR:edge;+#", "PAR:endless;-#", "PAR:mode;pos#",
                                          "PAR:encoder;2500#", "PAR:velocity;30#", "REQ:parameters#"}));
        // Apart from the two named values, each compared field must equal the value before the
        // run.
        const ZtSim::Parameters after = sim->parameters();
        QCOMPARE(after.startDelay, -5);
        QCOMPARE(after.fireMode, 1);
        QCOMPARE(after.startEdge, before.startEdge);
        QCOMPARE(after.endless, before.endless);
        QCOMPARE(after.position, before.position);
        QCOMPARE(after.velocity, before.velocity);
        QCOMPARE(after.direction, before.direction);
    }

    // The codec goes on past a set message the controller refuses; reading the object again
    // shows it, and the run fails instead of reporting a change that did not happen.
    void objectSetNotTaken()
    {
        using TestSupport::ScriptedPeer;
        // A controller played from a script: each expect names the next message and send gives the
        // bytes that answer it.
        ScriptedPeer peer;
        // The object's fields come one per # ended piece, followed by the result code.
        const QByteArray clock = "active;1#name;Clock#font;1#prompt;0#lock;0#layer;1#format;HH:MM#minoffset;0#RES:0#";
        // The login here is answered with code 10, and the run still goes on to read the object.
        peer.expect(QByteArray("CMD:C;zt#")).send("RES:10#");
        peer.expect(QByteArray("REQ:object data;2;1#")).send(clock);
        // The name read before the first change.
        peer.expect(QByteArray("REQ:version#")).send("VER:1.0;3.04;1.12;1.07#RES:0#");
        peer.expect(QByteArray("REQ:device name#")).send("device name;Press-3#RES:0#");
        peer.expect(QByteArray("OBJ:2;1;activate#")).send("RES:0#");
        // The format change is answered with code 2, yet the offset is still sent after it.
        peer.expect(QByteArray("OBJ:2;1;FOR;HH.MM#")).send("RES:2#");
        peer.expect(QByteArray("OBJ:2;1;TIM;0#")).send("RES:0#");
        // The read after the changes still shows HH:MM, so the run fails with the value the
        // controller holds.
        peer.expect(QByteArray("REQ:object data;2;1#")).send(clock);
        // The logout is expected even though the run fails.
        peer.expect(QByteArray("CMD:D#")).send("RES:0#");
        peer.start();

        // The discovery port is the peer's own, and 300 ms keeps a missed answer short.
        const Run run = ztctl({"--host", "127.0.0.1", "--port", QString::number(peer.port()), "--discovery-port",
                               QString::number(peer.port()), "--timeout", "300", "object", "set", "time", "1",
                               "Format=HH.MM"});
        // peer.finish() must report that the script was played through; otherwise peer.error()
        // says why.
        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QStringLiteral("ztctl: object set: the controller did not take Format=HH.MM; it holds HH:MM\n"));
        // The exact bytes received, so any extra, missing or reordered message fails the test.
        QCOMPARE(peer.received(), QByteArray("CMD:C;zt#REQ:object data;2;1#REQ:version#REQ:device name#"
                                             "OBJ:2;1;activate#OBJ:2;1;FOR;HH.MM#OBJ:2;1;TIM;0#REQ:object data;2;1#"
                                             "CMD:D#"));
    }

    // A login answered with the code -1 is a refusal like any other: told, and logged out.
    void loginAnsweredMinusOne()
    {
        using TestSupport::ScriptedPeer;
        ScriptedPeer peer;
        // A login answered with -1 must be refused, like the code 3 in the wrong password row.
        peer.expect(QByteArray("CMD:C;zt#")).send("RES:-1#");
        // The logout is sent even after the refused login.
        peer.expect(QByteArray("CMD:D#")).send("RES:0#");
        peer.start();

        const Run run = ztctl({"--host", "127.0.0.1", "--port", QString::number(peer.port()), "--discovery-port",
                               QString::number(peer.port()), "--timeout", "300", "status"});
        QVERIFY2(peer.finish(), qPrintable(peer.error()));
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, 3);
        // The negative code is quoted as it came, in the same message as other refused passwords.
        QCOMPARE(run.err, QStringLiteral("ztctl: status: logging in to 127.0.0.1: The controller refused the password (code -1).\n"));
        QCOMPARE(peer.received(), QByteArray("CMD:C;zt#CMD:D#"));
    }

    // The password reaches the controller in the login and nowhere else: not in the
    // transcript shown, not in the output, not in an error.
    void passwordStaysSecret_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("fileContent");
        QTest::addColumn<int>("exitCode");

        // The test looks for the shorter s3cret, so even part of this password in any output or
        // request fails it.
        const QString secret = QStringLiteral("s3cret-Pw");
        // The simulator refuses this password, so the run ends with 3 and shows whether the
        // refusal message leaks it.
        QTest::newRow("environment, refused") << QStringList() << secret << QString() << 3;
        // The file's line end is not part of the password; the simulator still refuses it.
        QTest::newRow("file, refused") << QStringList{"--password-file"} << QString() << secret + u'\n' << 3;
        // An exit code of 0 shows that the file's password was used instead of the refused one in
        // the environment, and that its carriage return and newline were stripped.
        QTest::newRow("file before environment") << QStringList{"--password-file"} << secret << "zt\r\n" << 0;
        // A password on the command line is refused as a usage error, whether joined with = or
        // given as the next argument.
        QTest::newRow("as an argument") << QStringList{"--password=" + secret} << QString("zt") << QString() << 2;
        QTest::newRow("as an argument, split") << QStringList{"--password", secret} << QString("zt") << QString() << 2;
    }

    void passwordStaysSecret()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, environment);
        QFETCH(QString, fileContent);
        QFETCH(int, exitCode);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file is written only for rows that name the option, and its path is added right
        // after it.
        if (options.contains(QStringLiteral("--password-file"))) {
            QFile file(dir.filePath(QStringLiteral("password")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(fileContent.toUtf8());
            options << file.fileName();
        }
        // The row's options come before the controller options and the command.
        const Run run = ztctl(options + sim.at() + QStringList{"status"}, environmentWith(environment));
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, exitCode);
        const QString secret = QStringLiteral("s3cret");
        // Neither stdout nor stderr may contain the password.
        QVERIFY2(!run.out.contains(secret) && !run.err.contains(secret), qPrintable(describe(run)));
        // The simulator records the login in a masked form, so not even its record may hold the
        // password.
        QVERIFY(!sim->requests().join(u'\n').contains(secret));
        // Runs that exit with 2 send nothing, so there is no second request to look at; otherwise
        // the second entry is the masked login.
        if (exitCode != 2)
            QCOMPARE(sim->requests().at(1), QStringLiteral("tcp CMD:C;***#"));
    }

    // The print file and the font file beside it, stored byte for byte, then the print file
    // selected under the name the controller keeps it by. Without its font file a print file
    // is refused before anything is sent, as the window refuses it.
    void upload_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("withFont");

        // The row names count blocks of 1024 bytes: 1500 needs two, 1024 fills exactly one, and 0
        // needs none.
        QTest::newRow("two blocks") << qsizetype(1500) << true;
        QTest::newRow("one full block") << qsizetype(1024) << true;
        QTest::newRow("empty") << qsizetype(0) << true;
        QTest::newRow("no font file") << qsizetype(1500) << false;
    }

    void upload()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, withFont);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Random bytes, so any value, # and zero included, must be stored as sent.
        QByteArray data(size, '\0');
        for (char &c : data)
            c = char(QRandomGenerator::global()->bounded(256));
        // The length is given because the literal holds a zero byte; the font also holds #, ; and
        // text shaped like an answer, which must be stored as data.
        const QByteArray font("font bytes\0#;RES:0#", 19);
        // The stored name is the file name up to its first dot in capitals: label.old.zt is stored
        // and selected as LABEL.
        const QString printFile = dir.filePath(QStringLiteral("label.old.zt"));
        // The font file is looked for beside the print file under the same name with .fnt.
        const QString fontFile = dir.filePath(QStringLiteral("label.old.fnt"));
        QFile file(printFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == size);
        file.close();
        if (withFont) {
            QFile fnt(fontFile);
            QVERIFY(fnt.open(QIODevice::WriteOnly) && fnt.write(font) == font.size());
        }

        for (const bool asJson : {false, true}) {
            // One simulator serves both runs, so its requests are cleared before each.
            sim->clearRequests();
            QStringList args = sim.at() + QStringList{"upload", printFile};
            if (asJson)
                args << QStringLiteral("--json");
            const Run run = ztctl(args);
            QVERIFY2(run.finished, qPrintable(describe(run)));
            // Without the font file nothing is sent, nothing is stored and DEMO stays selected.
            if (!withFont) {
                QCOMPARE(run.code, 2);
                QCOMPARE(run.err, QStringLiteral("ztctl: upload: ZT font file (*.fnt) not found: %1\n").arg(fontFile));
                QCOMPARE(run.out, QString());
                QCOMPARE(sim->requests(), QStringList());
                QVERIFY(sim->storedFile(QStringLiteral("LABEL.ZT")).isNull());
                QCOMPARE(sim->selectedFile(), QStringLiteral("DEMO"));
                continue;
            }
            QVERIFY2(run.code == 0, qPrintable(describe(run)));
            QCOMPARE(run.err, QString()); // no terminal: no progress bar
            if (asJson) {
                QCOMPARE(compactJson(run.out),
                         compactJson(QStringLiteral(R"({"uploaded":[{"file":"label.old.zt","bytes":%1},)"
                                                    R"({"file":"label.old.fnt","bytes":%2}],"selectedFile":"LABEL"})")
                                         .arg(size)
                                         .arg(font.size())));
            } else {
                QCOMPARE(run.out, QStringLiteral("uploaded label.old.zt (%1 bytes)\nuploaded label.old.fnt (%2 bytes)\n"
                                                 "selected LABEL\n")
                                      .arg(size)
                                      .arg(font.size()));
            }
            // After NameRead, each file is announced with its name, type and size, the print file
            // first, and then selected by the stored name.
            QCOMPARE(sim->requests(), tcpSession(NameRead
                                                 + QStringList{QStringLiteral("FIL:N;LABEL;ZT;%1#").arg(size),
                                                               QStringLiteral("FIL:N;LABEL;FNT;%1#").arg(font.size()),
                                                               "CMD:F;LABEL#"}));
            // Byte for byte what was written to disk.
            QCOMPARE(sim->storedFile(QStringLiteral("LABEL.ZT")), data);
            QCOMPARE(sim->storedFile(QStringLiteral("LABEL.FNT")), font);
            QCOMPARE(sim->selectedFile(), QStringLiteral("LABEL"));
        }
    }

    // A controller whose store cannot take a file answers its announcement with code 9
    // instead of the go-ahead: the line says what it answered, nothing more is sent, and
    // nothing is selected.
    void uploadRefused_data()
    {
        QTest::addColumn<qint64>("storeBytes");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<bool>("printFileKept");

        // A 100-byte store cannot take the 500-byte print file, so the first announcement is
        // refused, the font file is never announced and nothing is kept.
        QTest::newRow("print file") << qint64(100) << "FIL:N;LABEL;ZT;500#" << NameRead + QStringList{"FIL:N;LABEL;ZT;500#"}
                                    << false;
        // 510 bytes hold the 500-byte print file, but adding the 19-byte font file would need 519,
        // so its announcement is refused after the print file was stored.
        QTest::newRow("font file after the print file")
            << qint64(510) << "FIL:N;LABEL;FNT;19#" << NameRead + QStringList{"FIL:N;LABEL;ZT;500#", "FIL:N;LABEL;FNT;19#"}
            << true;
    }

    void uploadRefused()
    {
        QFETCH(qint64, storeBytes);
        QFETCH(QString, refused);
        QFETCH(QStringList, requests);
        QFETCH(bool, printFileKept);

        // A simulator of the test's own, built with a store limited to the row's byte count.
        ZtSim::Options options;
        options.tcpPort = 0;
        options.udpPort = 0;
        options.maxStoredBytes = storeBytes;
        ZtSim::SimThread sim(options);
        QString why;
        QVERIFY2(sim.start(&why), qPrintable(why));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray data(500, 'z');
        // The print file of 500 bytes and a font file of 19, sizes the rows' messages name.
        for (const auto &[name, content] : {std::pair{"label.zt", data}, std::pair{"label.fnt", QByteArray(19, 'f')}}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        }

        // The static Sim::at gives the options for this simulator, which is not a Sim object.
        const Run run = ztctl(Sim::at(sim.sim()) + QStringList{"upload", dir.filePath(QStringLiteral("label.zt"))});
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, 1);
        // The message names the announcement refused and quotes the answer with its code.
        QCOMPARE(run.err,
                 QStringLiteral("ztctl: upload: The controller refused \"%1\": it answered \"RES:9#\" (code 9).\n")
                     .arg(refused));
        QCOMPARE(run.out, QString());
        QCOMPARE(sim.sim()->requests(), tcpSession(requests));
        // The print file is kept only when its own announcement was taken.
        QCOMPARE(sim.sim()->storedFile(QStringLiteral("LABEL.ZT")), printFileKept ? data : QByteArray());
        // Nothing is selected after a refusal, so DEMO stays the selected file.
        QCOMPARE(sim.sim()->selectedFile(), QStringLiteral("DEMO"));
    }

    // On a terminal the upload shows its progress on stderr, up to the whole file, on a line
    // of each file's own.
    void uploadProgressOnTerminal()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        Terminal terminal;
        QVERIFY(terminal.ok());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // 5000 and 700 bytes are large enough to show a bar from empty to full for each file.
        QFile file(dir.filePath(QStringLiteral("big.zt")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(5000, 'z')) == 5000);
        file.close();
        QFile font(dir.filePath(QStringLiteral("big.fnt")));
        QVERIFY(font.open(QIODevice::WriteOnly) && font.write(QByteArray(700, 'f')) == 700);
        font.close();

        QProcess p;
        p.setProcessEnvironment(environmentWith(QLatin1String(Password)));
        // Only stderr goes to the terminal, which makes ztctl show progress there; upload()
        // without a terminal expects an empty stderr.
        p.setStandardErrorFile(terminal.device());
        p.start(ztctlBin(), sim.at() + QStringList{"upload", file.fileName()});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray shown = terminal.shown();
        // The bar is 30 characters wide, the percentage right-aligned in three places, followed by
        // bytes done and the total.
        QVERIFY2(shown.contains("big.zt [..............................]   0% 0/5000 bytes"), shown.constData());
        QVERIFY2(shown.contains("big.zt [##############################] 100% 5000/5000 bytes"), shown.constData());
        QVERIFY2(shown.contains("big.fnt [..............................]   0% 0/700 bytes"), shown.constData());
        QVERIFY2(shown.contains("big.fnt [##############################] 100% 700/700 bytes"), shown.constData());
        // The print file's line is ended before the font file's begins.
        const qsizetype lineEnd = shown.indexOf('\n');
        QVERIFY2(lineEnd > shown.indexOf("5000/5000") && lineEnd < shown.indexOf("big.fnt"), shown.constData());
        // The progress display must not change what is stored.
        QCOMPARE(sim->storedFile(QStringLiteral("BIG.ZT")), QByteArray(5000, 'z'));
        QCOMPARE(sim->storedFile(QStringLiteral("BIG.FNT")), QByteArray(700, 'f'));
    }

    // Without the variable or a file, the password is asked for on the terminal, which
    // does not show it, and shows what is typed again afterwards, after an interrupt too.
    void passwordPrompt_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("typed") << false;
        QTest::newRow("interrupted") << true;
    }

    void passwordPrompt()
    {
        QFETCH(bool, interrupt);
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        Terminal terminal;
        QVERIFY(terminal.ok());
        // Echo is on before ztctl runs, so the later checks show a change that ztctl made.
        QVERIFY(terminal.echoes());

        QProcess p;
        // No password in the environment and stdin on the terminal make ztctl ask for one there.
        p.setProcessEnvironment(environmentWith(QString()));
        p.setStandardInputFile(terminal.device());
        p.start(ztctlBin(), sim.at() + QStringList{"status"});
        QVERIFY(p.waitForStarted(10000));
        QByteArray prompt;
        // The prompt goes to stderr, read as a pipe; stderr is gathered until it holds the prompt,
        // for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((prompt += p.readAllStandardError()).contains("Password: "), 10000);
        // While ztctl waits for the password, the terminal does not echo.
        QVERIFY(!terminal.echoes());
        // The interrupt comes while ztctl is still waiting for the password.
        if (interrupt)
            ::kill(pid_t(p.processId()), SIGINT);
        else
            terminal.type("zt\n");
        QVERIFY(p.waitForFinished(30000));
        // Echo is back on after the run in both rows, the interrupted one included.
        QVERIFY(terminal.echoes());
        if (interrupt) {
            // The interrupt ends the process by the signal, and no request reached the simulator.
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);
            QVERIFY(sim->requests().isEmpty());
            return;
        }
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("printActive=false\n"));
        // Nothing typed was shown on the terminal; the prompt itself went to the stderr pipe, not
        // here.
        QVERIFY2(!terminal.shown().contains("zt"), "the password was echoed");
        QCOMPARE(sim->requests(), tcpSession({"REQ:status#"}));
    }

    void uploadWithoutFile()
    {
        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // A path that does not exist is refused as a usage error before anything is sent.
        const Run run = ztctl(sim.at() + QStringList{"upload", "/nonexistent/label.zt"});
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err, QStringLiteral("ztctl: upload: /nonexistent/label.zt is no file\n"));
        QVERIFY(sim->requests().isEmpty());
    }

    // Several controllers on loopback answer the search; each is listed with its name and
    // address, as the window lists them.
    void discover_data()
    {
        QTest::addColumn<int>("controllers");
        QTest::addColumn<bool>("asJson");
        QTest::addColumn<QString>("output");

        // Each controller answers with its name and address; text puts them on one tab-separated
        // line each.
        QTest::newRow("three") << 3 << false << "ZT-Sim\t127.0.0.1\nZT-Sim-2\t127.0.0.2\nZT-Sim-3\t127.0.0.3\n";
        QTest::newRow("three, json")
            << 3 << true
            << R"({"FoundZTs":3,"ZTDevice":[{"Name":"ZT-Sim","IP":"127.0.0.1"},{"Name":"ZT-Sim-2","IP":"127.0.0.2"},)"
               R"({"Name":"ZT-Sim-3","IP":"127.0.0.3"}]})";
        // When no controller answers, text output is empty and the run still exits with 0.
        QTest::newRow("none") << 0 << false << "";
        QTest::newRow("none, json") << 0 << true << R"({"FoundZTs":0,"ZTDevice":[]})";
    }

    void discover()
    {
        QFETCH(int, controllers);
        QFETCH(bool, asJson);
        QFETCH(QString, output);

        // At least one simulator is started, even in rows where no controller should answer.
        Sim sim(qMax(controllers, 1));
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Nobody answers on a port where no controller listens.
        const quint16 udp = controllers > 0 ? sim->udpPort() : quint16(1);
        // The search goes to the loopback broadcast address, which reaches the simulators on
        // 127.0.0.x.
        QStringList args{"discover", "--broadcast", "127.255.255.255", "--discovery-port", QString::number(udp),
                         "--port", QString::number(sim->tcpPort())};
        if (asJson)
            args << QStringLiteral("--json");
        // No password is needed to search.
        const Run run = ztctl(args, environmentWith(QString()));
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(asJson ? compactJson(run.out) : run.out, asJson ? compactJson(output) : output);
        if (controllers > 0) {
            // The search's ping is recorded once, and each controller found is asked for its
            // device name over TCP.
            QCOMPARE(sim->requests().count(QStringLiteral("udp PNG:ZT#")), 1);
            QCOMPARE(sim->requests().count(QStringLiteral("tcp REQ:device name#")), controllers);
        }
    }

    // The whole line at once: the three controllers the search finds, and any --host besides,
    // each with its own name and state; one that is not there has its error in its row.
    void statusAll_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("asJson");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("json, one absent") << QStringList{"127.0.0.9"} << true << 3;
        QTest::newRow("json") << QStringList() << true << 0;
        // An address the search also finds is listed once, as the row count in statusAll()
        // requires.
        QTest::newRow("json, one found twice") << QStringList{"127.0.0.2"} << true << 0;
        QTest::newRow("text, one absent") << QStringList{"127.0.0.9"} << false << 3;
        QTest::newRow("text") << QStringList() << false << 0;
    }

    void statusAll()
    {
        QFETCH(QStringList, hosts);
        QFETCH(bool, asJson);
        QFETCH(int, exitCode);

        Sim sim(3);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Each controller in a state of its own: the second with another file, the third
        // with prints counted.
        QVERIFY(ztctl(sim.at("127.0.0.2") + QStringList{"select", "LABEL"}).code == 0);
        // The number of prints made on the third controller, which its row must show.
        const int count = printSome(sim, "127.0.0.3");
        QVERIFY(count > 0);
        // The setup's requests are cleared, so only those of the status run are counted below.
        sim->clearRequests();

        // line(sim) gives the options that reach every simulator of this Sim at once.
        QStringList args = line(sim) + QStringList{"status", "--all"};
        for (const QString &host : hosts)
            args << QStringLiteral("--host") << host;
        if (asJson)
            args << QStringLiteral("--json");
        const Run run = ztctl(args);
        QVERIFY2(run.finished, qPrintable(describe(run)));
        QCOMPARE(run.code, exitCode);
        // Even with an absent host, stderr stays empty: its error is in its row.
        QCOMPARE(run.err, QString());

        struct Row {
            QString name, address, file;
            int count;
        };
        // The rows that answered, in the order expected in the output.
        const QList<Row> online{{"ZT-Sim", "127.0.0.1", "DEMO", 0},
                                {"ZT-Sim-2", "127.0.0.2", "LABEL", 0},
                                {"ZT-Sim-3", "127.0.0.3", "DEMO", count}};
        const bool absent = hosts.contains(QStringLiteral("127.0.0.9"));
        const QString refused = QStringLiteral("connecting to 127.0.0.9 port %1: Connection refused").arg(sim->tcpPort());
        if (asJson) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && doc.isArray(), qPrintable(run.out));
            const QJsonArray rows = doc.array();
            // One row per answering controller plus one for the absent host; the address given
            // twice adds none.
            QCOMPARE(rows.size(), online.size() + (absent ? 1 : 0));
            for (qsizetype i = 0; i < online.size(); ++i) {
                const QJsonObject row = rows.at(i).toObject();
                QCOMPARE(row.value("name").toString(), online[i].name);
                QCOMPARE(row.value("address").toString(), online[i].address);
                QCOMPARE(row.value("online"), QJsonValue(true));
                QCOMPARE(row.value("printActive"), QJsonValue(false));
                QCOMPARE(row.value("selectedFile").toString(), online[i].file);
                // -1 as the default makes a row without printCount fail even where 0 is expected.
                QCOMPARE(row.value("printCount").toInt(-1), online[i].count);
                QCOMPARE(row.value("sysTime").toObject().value("time").toString(), QStringLiteral("9:05"));
                // A row that answered has no error value.
                QVERIFY(row.value("error").isNull());
            }
            if (absent) {
                const QJsonObject row = rows.last().toObject();
                QCOMPARE(row.value("address").toString(), QStringLiteral("127.0.0.9"));
                QCOMPARE(row.value("online"), QJsonValue(false));
                QCOMPARE(row.value("error").toString(), refused);
                // A controller that did not answer has no status fields, printCount included.
                QVERIFY(!row.contains("printCount"));
            }
        } else {
            // Columns are matched with one or more spaces between them, so their widths do not
            // matter.
            QStringList expected{"^NAME +ADDRESS +ONLINE +PRINTING +FILE +COUNT +TIME +DATE +ERROR$"};
            for (const Row &r : online)
                expected << QStringLiteral("^%1 +%2 +yes +no +%3 +%4 +9:05 +4-3-2026 +-$")
                                .arg(QRegularExpression::escape(r.name), QRegularExpression::escape(r.address), r.file)
                                .arg(r.count);
            if (absent)
                expected << QStringLiteral("^- +127\\.0\\.0\\.9 +no +- +- +- +- +- +%1$").arg(QRegularExpression::escape(refused));
            // The last line ends with a newline, and skipping empty parts keeps that from counting
            // as a line.
            const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), expected.size());
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY2(QRegularExpression(expected[i]).match(lines[i]).hasMatch(), qPrintable(run.out));
        }
        // Each controller that answered is asked once, and left logged out.
        const QStringList requests = sim->requests();
        // Login, status and logout each appear once per answering controller, so the address given
        // twice was asked once and the absent one not at all.
        for (const char *request : {"tcp CMD:C;***#", "tcp REQ:status#", "tcp CMD:D#"})
            QCOMPARE(requests.count(QLatin1String(request)), online.size());
    }

    // `ztctl watch --all` on the line of `sim` with `options`, and --json when asked.
    static bool startWatchAll(QProcess &p, Sim &sim, const QStringList &options, bool asJson)
    {
        // The password comes from the environment, since the watch runs without a terminal.
        p.setProcessEnvironment(environmentWith(QLatin1String(Password)));
        // The options go after watch --all, and --json after them when asked.
        p.start(ztctlBin(), line(sim) + QStringList{"watch", "--all"} + options
                                + (asJson ? QStringList{"--json"} : QStringList()));
        // Returns once the process has started, not once it has printed anything.
        return p.waitForStarted(10000);
    }

    // Every controller watched at once: a change on one is told with its name and address,
    // one that does not answer gets its one line and the others go on; a termination logs
    // out of each.
    void watchAll_data()
    {
        QTest::addColumn<bool>("asJson");
        QTest::newRow("json") << true;
        QTest::newRow("text") << false;
    }

    void watchAll()
    {
        QFETCH(bool, asJson);

        Sim sim(3);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QProcess p;
        QVERIFY(startWatchAll(p, sim, {"--host", "127.0.0.9", "--interval", "10"}, asJson));

        // A line as name, address, online, selected file.
        const auto read = [asJson](const QString &line) -> QStringList {
            if (asJson) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                return {o.value("name").toString(), o.value("address").toString(),
                        o.value("online").toBool() ? "true" : "false", o.value("selectedFile").toString()};
            }
            static const QRegularExpression on(
                "^name=(\\S+) address=(\\S+) printActive=false selectedFile=(\\S+) printCount=0 time=9:05 date=4-3-2026$");
            // The name may be empty, as for a host that never answered.
            static const QRegularExpression off("^name=(\\S*) address=(\\S+) online=false error=.+$");
            if (const auto m = on.match(line); m.hasMatch())
                return {m.captured(1), m.captured(2), "true", m.captured(3)};
            if (const auto m = off.match(line); m.hasMatch())
                return {m.captured(1), m.captured(2), "false", ""};
            return {line};
        };
        QList<QStringList> seen;
        // Reads lines as they come until the wanted one is seen, and gives up after 10 s without
        // new output.
        const auto readUntil = [&](const QStringList &wanted) {
            while (!seen.contains(wanted) && p.waitForReadyRead(10000)) {
                while (p.canReadLine())
                    seen << read(QString::fromUtf8(p.readLine()).trimmed());
            }
            return seen.contains(wanted);
        };
        // Every controller's first line is seen, online with DEMO, and the absent host's line with
        // no name.
        for (const QStringList &first : QList<QStringList>{{"ZT-Sim", "127.0.0.1", "true", "DEMO"},
                                                            {"ZT-Sim-2", "127.0.0.2", "true", "DEMO"},
                                                            {"ZT-Sim-3", "127.0.0.3", "true", "DEMO"},
                                                            {"", "127.0.0.9", "false", ""}})
            QVERIFY2(readUntil(first), qPrintable(first.join(u' ')));
        // A separate run changes the second controller's file while the watch goes on.
        QVERIFY(ztctl(sim.at("127.0.0.2") + QStringList{"select", "LABEL"}).code == 0);
        QVERIFY(readUntil({"ZT-Sim-2", "127.0.0.2", "true", "LABEL"}));

        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Every line was one of a controller; the absent one was told once.
        QVERIFY2(std::all_of(seen.cbegin(), seen.cend(), [](const QStringList &l) { return l.size() == 4; }),
                 qPrintable(QString::number(seen.size())));
        // The absent host is reported once, not at every interval.
        QCOMPARE(seen.count({"", "127.0.0.9", "false", ""}), 1);
        // The three logins of the watch and the one of the select, each logged out.
        const QStringList requests = sim->requests();
        // Three logins by the watch and one by the select, and as many logouts.
        QCOMPARE(requests.count(QStringLiteral("tcp CMD:C;***#")), 4);
        QCOMPARE(requests.count(QStringLiteral("tcp CMD:D#")), 4);
    }

    // A controller that stops answering is connected again, as the line overview does: its
    // line with online=false, later (text) online=true and its status again; the others'
    // lines go on meanwhile. A termination logs out of each.
    void watchAllReconnects_data() { watchAll_data(); }

    void watchAllReconnects()
    {
        QFETCH(bool, asJson);

        Sim sim(2);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QProcess p;
        // Two controllers only, so each has to lose a connection before the test goes on.
        QVERIFY(startWatchAll(p, sim, {"--interval", "25"}, asJson));

        // A line as its address and what it says: "status", "offline: ERROR" or "online".
        const auto read = [asJson](const QString &line) -> QStringList {
            if (asJson) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.value("online").toBool())
                    return {o.value("address").toString(), o.contains("printCount") ? "status" : "no status"};
                return {o.value("address").toString(), "offline: " + o.value("error").toString()};
            }
            static const QRegularExpression on(
                "^name=ZT-Sim(-2)? address=(\\S+) printActive=false selectedFile=DEMO printCount=0 time=9:05 date=4-3-2026$");
            static const QRegularExpression off("^name=ZT-Sim(-2)? address=(\\S+) online=false error=(.+)$");
            // In text, a controller that is back first gets a line with online=true only; JSON has
            // no such line.
            static const QRegularExpression back("^name=ZT-Sim(-2)? address=(\\S+) online=true$");
            if (const auto m = on.match(line); m.hasMatch())
                return {m.captured(2), "status"};
            if (const auto m = off.match(line); m.hasMatch())
                return {m.captured(2), "offline: " + m.captured(3)};
            if (const auto m = back.match(line); m.hasMatch())
                return {m.captured(2), "online"};
            return {line};
        };
        QList<QStringList> seen;
        // Counts lines of an address whose kind begins with the given word, so offline matches
        // offline with any error.
        const auto count = [&](const QString &address, const QString &what) {
            return std::count_if(seen.cbegin(), seen.cend(), [&](const QStringList &l) {
                return l.value(0) == address && l.value(1).startsWith(what);
            });
        };
        // Reads lines until the condition holds, giving up after 15 s without output.
        const auto readUntil = [&](const std::function<bool()> &done) {
            while (!done() && p.waitForReadyRead(15000)) {
                while (p.canReadLine())
                    seen << read(QString::fromUtf8(p.readLine()).trimmed());
            }
            return done();
        };
        const QStringList addresses{"127.0.0.1", "127.0.0.2"};
        // Builds a condition that holds once every address has at least the given number of lines
        // of that kind; the word and count are copied because the condition is called after each()
        // has returned.
        const auto each = [&](const QString &what, int times) {
            return [&, what, times] {
                return std::all_of(addresses.cbegin(), addresses.cend(),
                                   [&](const QString &a) { return count(a, what) >= times; });
            };
        };
        // Each controller first shows its status once.
        QVERIFY2(readUntil(each("status", 1)), qPrintable(QString::number(seen.size())));
        // The connection that asks next for the status is dropped, once each time, until
        // each controller has lost one.
        while (!each("offline", 1)()) {
            const qsizetype lost = count("127.0.0.1", "offline") + count("127.0.0.2", "offline");
            // Each fault closes one connection, and the loop waits for one more offline line
            // before setting the next.
            QVERIFY(sim->setFault(QStringLiteral("close")));
            QVERIFY(readUntil([&] { return count("127.0.0.1", "offline") + count("127.0.0.2", "offline") > lost; }));
        }
        // A second status for each shows that both were connected again.
        QVERIFY2(readUntil(each("status", 2)), qPrintable(QString::number(seen.size())));

        ::kill(pid_t(p.processId()), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Lines still buffered after the process ended are read too.
        while (p.canReadLine())
            seen << read(QString::fromUtf8(p.readLine()).trimmed());
        for (const QString &a : addresses) {
            QList<QStringList> said;
            std::copy_if(seen.cbegin(), seen.cend(), std::back_inserter(said),
                         [&](const QStringList &l) { return l.value(0) == a; });
            // Its first status, then for each connection lost: offline, back, its status.
            const QStringList back = asJson ? QStringList{"offline", "status"} : QStringList{"offline", "online", "status"};
            QVERIFY(said.size() > back.size());
            QCOMPARE(said[0].value(1), QStringLiteral("status"));
            // Only whole groups: in text, status, offline, online and status make four lines, and
            // (4 - 1) % 3 is 0.
            QCOMPARE((said.size() - 1) % back.size(), 0);
            for (qsizetype i = 1; i < said.size(); ++i) {
                QVERIFY2(said[i].value(1).startsWith(back[(i - 1) % back.size()]), qPrintable(said[i].join(u' ')));
                // It was connected: the error is the dropped link's, not a failed connection's.
                QVERIFY2(!said[i].value(1).contains(QLatin1String("connecting to")), qPrintable(said[i].join(u' ')));
            }
        }
        // Each controller's last login is logged out; the dropped ones could not be.
        QCOMPARE(sim->requests().count(QStringLiteral("tcp CMD:D#")), 2);
    }

    // One line per change of the status while printing; an interrupt or a termination ends
    // the run with a logout and exit code 0.
    void watch_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("asJson");
        // Each row pairs one signal with one output form; both must end the run with code 0.
        QTest::newRow("SIGINT, json") << int(SIGINT) << true;
        QTest::newRow("SIGTERM, text") << int(SIGTERM) << false;
    }

    void watch()
    {
        QFETCH(int, signal);
        QFETCH(bool, asJson);

        Sim sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Printing is started first, so the print count changes between status reads.
        QVERIFY(ztctl(sim.at() + QStringList{"start"}).code == 0);
        // The start run's requests are cleared, so those of the watch are counted alone.
        sim->clearRequests();

        QProcess p;
        p.setProcessEnvironment(environmentWith(QLatin1String(Password)));
        QStringList args = sim.at() + QStringList{"watch", "--interval", "10"};
        if (asJson)
            args << QStringLiteral("--json");
        p.start(ztctlBin(), args);
        QVERIFY(p.waitForStarted(10000));
        QStringList lines;
        // At least three lines are awaited before the signal, so there are changes to compare.
        while (lines.size() < 3 && p.waitForReadyRead(10000)) {
            while (p.canReadLine())
                lines << QString::fromUtf8(p.readLine()).trimmed();
        }
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'\n')));
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Lines written before the exit but not yet read are added.
        lines += QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        int lastCount = -1;
        for (const QString &line : lines) {
            int count = -1;
            if (asJson) {
                const QJsonObject status = QJsonDocument::fromJson(line.toUtf8()).object();
                QCOMPARE(status.value(QStringLiteral("printActive")).toBool(), true);
                QCOMPARE(status.value(QStringLiteral("selectedFile")).toString(), QStringLiteral("DEMO"));
                count = status.value(QStringLiteral("printCount")).toInt(-1);
            } else {
                static const QRegularExpression shape(
                    QStringLiteral("^printActive=true selectedFile=DEMO printCount=(\\d+) time=9:05 date=4-3-2026$"));
                const QRegularExpressionMatch m = shape.match(line);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                count = m.captured(1).toInt();
            }
            // Each line is a change, so the print count rises strictly from line to line; a
            // repeated status would fail here.
            QVERIFY2(count > lastCount, qPrintable(lines.join(u'\n')));
            lastCount = count;
        }
        const QStringList requests = sim->requests();
        // The run begins with a UDP request, then the masked login and the first status read.
        QCOMPARE(requests.mid(0, 3),
                 QStringList({"udp REQ:MAC#", "tcp CMD:C;***#", "tcp REQ:status#"}));
        // The logout is last, and there is exactly one.
        QCOMPARE(requests.constLast(), QStringLiteral("tcp CMD:D#"));
        QCOMPARE(requests.count(QStringLiteral("tcp CMD:D#")), 1);
    }

    // Over a serial line there is no login and no logout: the probe, then the request.
    void serial()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("zt-serial"));
        // One simulator reached through the serial device at this path.
        Sim sim(1, link);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // No password is given, as a serial line needs none.
        const Run run = ztctl({"--serial", link, "--timeout", "2000", "files"}, environmentWith(QString()));
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(run.out, QStringLiteral("DEMO\nLABEL\nPALLET\n"));
        // The status request comes first as the probe, then the file list; neither login nor
        // logout appears.
        QCOMPARE(sim->requests(), QStringList({"serial REQ:status#", "serial REQ:dir#"}));
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("shown");

        // The general help names the commands, the password variable and the serial option.
        QTest::newRow("tool") << QStringList{"--help"}
                              << QStringList{"Usage: ztctl [options] COMMAND [ARGUMENTS]", "discover", "object set",
                                             "params get", "upload FILE", "watch", "ZTCTL_PASSWORD", "--serial <DEVICE>"};
        // help alone prints the general usage, as --help does.
        QTest::newRow("help command") << QStringList{"help"} << QStringList{"Usage: ztctl [options] COMMAND"};
        QTest::newRow("object set") << QStringList{"object", "set", "--help"}
                                    << QStringList{"Usage: ztctl [options] object set KIND NR FIELD=VALUE...",
                                                   "Count=500 Direction=false", "--json"};
        QTest::newRow("help select") << QStringList{"help", "select"}
                                     << QStringList{"Usage: ztctl [options] select NAME"};
        // The version is joined to the name at compile time from DRAVOLINK_VERSION.
        QTest::newRow("version") << QStringList{"--version"} << QStringList{"ztctl " DRAVOLINK_VERSION "\n"};
        // -h before a command gives that command's help.
        QTest::newRow("watch") << QStringList{"-h", "watch"} << QStringList{"Usage: ztctl [options] watch", "SIGTERM"};
    }

    // A German locale changes nothing that ztctl prints: not the numbers, not the words, not
    // the JSON. The locale is made here, in a folder of the test's own; the run first makes
    // sure that the system really takes it (its decimal point is a comma).
    void sameInEveryLocale_data()
    {
        QTest::addColumn<QString>("command");
        // Every row asks for JSON, where a locale could change numbers; the refused value row
        // fails with an error.
        QTest::newRow("status") << "status --json";
        QTest::newRow("params") << "params get --json";
        QTest::newRow("version") << "version --json";
        QTest::newRow("object") << "object get counter 1 --json";
        QTest::newRow("refused value") << "params set Endless=maybe --json";
    }

    void sameInEveryLocale()
    {
        QFETCH(QString, command);
        // Static, so all rows share one folder and the locale is built only once.
        static QTemporaryDir locales;
        // Runs once, at the first row; localedef builds de_DE with UTF-8 into the folder, which
        // may take up to two minutes.
        static const bool made = [] {
            QProcess def;
            def.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                    QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
            return def.waitForFinished(120000) && def.exitStatus() == QProcess::NormalExit && def.exitCode() == 0;
        }();
        // Without the locale the German run would not differ from the C one, so a failed build
        // fails each row.
        QVERIFY2(made, "localedef could not make de_DE.UTF-8 (the locales package is missing?)");

        QProcessEnvironment german = environmentWith(QLatin1String(Password));
        // LOCPATH makes the C library look for the locale in the test's folder.
        german.insert(QStringLiteral("LOCPATH"), locales.path());
        german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        german.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        QProcessEnvironment plain = environmentWith(QLatin1String(Password));
        // The plain run uses the C locale and no LANGUAGE, as a base for comparison.
        plain.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        plain.remove(QStringLiteral("LANGUAGE"));

        // The locale tool, run with the German environment, must report a comma as the decimal
        // point and nothing on stderr.
        QProcess probe;
        probe.setProcessEnvironment(german);
        probe.start(QStringLiteral("locale"), {QStringLiteral("decimal_point")});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral(","));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardError()), QString());

        Sim sim;
        QVERIFY(sim.ok());
        const QStringList args = sim.at() + command.split(u' ');
        const Run inC = ztctl(args, plain);
        const Run inGerman = ztctl(args, german);
        // The C run must print something, so the comparison is not between two empty outputs.
        QVERIFY2(inC.finished && !(inC.out + inC.err).isEmpty(), qPrintable(describe(inC)));
        // Exit code, stdout and stderr must be identical in both locales.
        QCOMPARE(inGerman.code, inC.code);
        QCOMPARE(inGerman.out, inC.out);
        QCOMPARE(inGerman.err, inC.err);
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, shown);
        // Help needs no password.
        const Run run = ztctl(args, environmentWith(QString()));
        QVERIFY2(run.finished && run.code == 0, qPrintable(describe(run)));
        QCOMPARE(run.err, QString());
        // Each expected piece is looked for as a substring of stdout.
        for (const QString &text : shown)
            QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in:\n") + run.out));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestZtctl>(argc, argv);
}

#include "test_ztctl.moc"
