// What the program remembers from one start to the next: the operator's controller, transport
// and port, the windows' places and the views' choices; and what it does with a settings file
// it cannot use.
#include "app/line/line_model.h"
#include "app/line/line_overview.h"
#include "app/remembered.h"
#include "app/traffic/traffic_model.h"
#include "app/traffic/traffic_view.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>

using namespace WindowTest;
using Dravolink::Dravolink1;
namespace Remembered = Dravolink::Remembered;

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The operator picks an entry of a box, as a click on it does.
void choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestRemembered : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString path = Remembered::fileName();
        QFile::remove(path);
        QDir(path).removeRecursively();
        QCOMPARE(Remembered::check(), Remembered::FileState::Usable);
    }

    void secondStartChoosesTheSameController();
    void transportAndViewsRemembered();
    void unusableFileGivesDefaults_data();
    void unusableFileGivesDefaults();
    void programWarnsAndResets();
};

// A start after a connection to the third controller of the line (not the first, which a
// start chooses otherwise) selects it and the COM port again, and connects nowhere by itself.
void TestRemembered::secondStartChoosesTheSameController()
{
    Sim sim(3);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    {
        Dravolink1 w(sim.settings());
        QVERIFY(settle(w));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QRadioButton>(w, "RS232But")->click();
        choose(child<QComboBox>(w, "COMPortLst"), 2);
        child<QRadioButton>(w, "EthernetBut")->click();
        QVERIFY(settle(w));
        auto *ipNr = child<QComboBox>(w, "IPNr");
        QCOMPARE(ipNr->currentIndex(), 0);
        ipNr->setCurrentIndex(2);
        ModalDriver driver({ModalDriver::login(QStringLiteral("zt"))});
        child<QPushButton>(w, "Connect")->click();
        QVERIFY(settle(w));
        QVERIFY(w.isConnected());
        QCOMPARE(w.windowTitle(), QStringLiteral("ZTlink - ZT-Sim-3"));
        child<QPushButton>(w, "Connect")->click();
        QVERIFY(settle(w));
        QVERIFY(!w.isConnected());
        w.close();
    }
    QVERIFY(!readFile(Remembered::fileName()).contains("zt")); // no password, in any form

    ModalDriver driver;
    Dravolink1 again(sim.settings());
    QVERIFY(settle(again));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(child<QComboBox>(again, "IPNr")->currentText(), QStringLiteral("ZT-Sim-3127.0.0.3"));
    QCOMPARE(child<QComboBox>(again, "COMPortLst")->currentText(), QStringLiteral("COM3"));
    QVERIFY(child<QRadioButton>(again, "EthernetBut")->isChecked());
    QTest::qWait(100);
    QVERIFY(!again.isConnected());
    QVERIFY(driver.seen.isEmpty());

    // The name counts before the address (a controller's address may change), the address
    // when the name is not found; neither found, the first.
    const struct {
        const char *name;
        const char *address;
        const char *chosen;
    } cases[] = {
        {"ZT-Sim-2", "127.0.0.9", "ZT-Sim-2127.0.0.2"},
        {"ZT-Sim-2", "127.0.0.3", "ZT-Sim-2127.0.0.2"},
        {"Gone", "127.0.0.3", "ZT-Sim-3127.0.0.3"},
        {"Gone", "127.0.0.9", "ZT-Sim127.0.0.1"},
    };
    for (const auto &c : cases) {
        Remembered::setValue(QStringLiteral("MainWindow/controllerName"), QString::fromLatin1(c.name));
        Remembered::setValue(QStringLiteral("MainWindow/controllerAddress"), QString::fromLatin1(c.address));
        Dravolink1 w(sim.settings());
        QVERIFY(settle(w));
        QCOMPARE(child<QComboBox>(w, "IPNr")->currentText(), QString::fromLatin1(c.chosen));
    }
}

// The transport and port chosen without a connection, the place of the windows, the traffic
// window's choice and the line overview's interval, columns and sort.
void TestRemembered::transportAndViewsRemembered()
{
    const QPoint place(123, 77);
    const QSize trafficSize(700, 420);
    const bool pollsHiddenAtFirst = Dravolink::TrafficModel().hidePolls();
    {
        Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(place);
        child<QRadioButton>(w, "RS232But")->click();
        choose(child<QComboBox>(w, "COMPortLst"), 4);
        w.showTraffic();
        auto *traffic = w.findChild<Dravolink::TrafficView *>();
        QVERIFY(traffic);
        QVERIFY(QTest::qWaitForWindowExposed(traffic));
        traffic->resize(trafficSize);
        traffic->findChild<QCheckBox *>(QStringLiteral("HidePolls"))->click();
        w.close();
    }
    {
        Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        QVERIFY(child<QRadioButton>(w, "RS232But")->isChecked());
        QCOMPARE(child<QComboBox>(w, "COMPortLst")->currentText(), QStringLiteral("COM5"));
        QVERIFY(child<QComboBox>(w, "COMPortLst")->isEnabled());
        QVERIFY(!child<QComboBox>(w, "IPNr")->isEnabled());
        QVERIFY(!w.isConnected());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.pos(), place);
        QCOMPARE(w.traffic().hidePolls(), !pollsHiddenAtFirst);
        w.showTraffic();
        auto *traffic = w.findChild<Dravolink::TrafficView *>();
        QVERIFY(QTest::qWaitForWindowExposed(traffic));
        QCOMPARE(traffic->size(), trafficSize);
        QCOMPARE(traffic->findChild<QCheckBox *>(QStringLiteral("HidePolls"))->isChecked(), !pollsHiddenAtFirst);
        // Back to TCP by the operator's hand: the next start is on TCP again.
        child<QRadioButton>(w, "EthernetBut")->click();
    }
    {
        Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        QVERIFY(child<QRadioButton>(w, "EthernetBut")->isChecked());
        QCOMPARE(child<QComboBox>(w, "COMPortLst")->currentText(), QStringLiteral("COM5"));
    }

    using Dravolink::LineModel;
    Dravolink::LineSettings line;
    line.endpoints = loopbackEndpoints(SilentUdpPort, 1500);
    {
        Dravolink::LineOverview overview(line);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        overview.findChild<QSpinBox *>()->setValue(1250);
        QHeaderView *header = overview.table()->horizontalHeader();
        header->moveSection(header->visualIndex(LineModel::ErrorColumn), 0);
        header->resizeSection(LineModel::FileColumn, 211);
        overview.table()->sortByColumn(LineModel::CountColumn, Qt::DescendingOrder);
        overview.close();
    }
    Dravolink::LineOverview overview(line);
    QCOMPARE(overview.interval(), 1250);
    QHeaderView *header = overview.table()->horizontalHeader();
    QCOMPARE(header->visualIndex(LineModel::ErrorColumn), 0);
    QCOMPARE(header->sectionSize(LineModel::FileColumn), 211);
    QCOMPARE(header->sortIndicatorSection(), int(LineModel::CountColumn));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

void TestRemembered::unusableFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder stands where the file belongs
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("why");
    const QByteArray rs232 = "[MainWindow]\ntransport=rs232\nport=COM6\n";
    QTest::newRow("usable") << rs232 << int(Remembered::FileState::Usable) << QString();
    QTest::newRow("earlier, without a version") << QByteArray("[LineOverview]\ninterval=900\n")
                                                << int(Remembered::FileState::Usable) << QString();
    QTest::newRow("damaged") << QByteArray("\xff\xfe\xfd\n") + rs232 << int(Remembered::FileState::Corrupt)
                             << QStringLiteral("is damaged");
    QTest::newRow("damaged section") << QByteArray("[MainWindow\ntransport=rs232\n")
                                     << int(Remembered::FileState::Corrupt) << QStringLiteral("is damaged");
    QTest::newRow("newer") << QByteArray("[Dravolink]\nsettingsVersion=2\n") + rs232
                           << int(Remembered::FileState::Newer)
                           << QStringLiteral("is from a newer version of dravolink");
    QTest::newRow("unreadable") << QByteArray() << int(Remembered::FileState::Unreadable)
                                << QStringLiteral("cannot be read");
}

// A file the program cannot use gives the defaults and one warning naming it, and stays as it
// is whatever the operator does; a usable one is taken.
void TestRemembered::unusableFileGivesDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, state);
    QFETCH(QString, why);
    const QString path = Remembered::fileName();
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(writeFile(path, content));

    QCOMPARE(int(Remembered::check()), state);
    const QString warning = Remembered::warning(Remembered::state());
    if (why.isEmpty()) {
        QCOMPARE(warning, QString());
    } else {
        QCOMPARE(warning, QStringLiteral("dravolink: the settings file %1 %2; starting from the defaults and leaving "
                                         "it as it is (--reset-settings clears it)")
                              .arg(path, why));
        QVERIFY(!warning.contains(u'\n'));
    }

    const bool usable = why.isEmpty();
    {
        Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        QCOMPARE(child<QRadioButton>(w, "RS232But")->isChecked(), usable && content.contains("rs232"));
        if (usable && content.contains("rs232"))
            QCOMPARE(child<QComboBox>(w, "COMPortLst")->currentText(), QStringLiteral("COM6"));
        // The operator's choices hold for this run, and go nowhere when the file is not used.
        child<QRadioButton>(w, "EthernetBut")->click();
        choose(child<QComboBox>(w, "COMPortLst"), 1);
        w.close();
    }
    QCOMPARE(Remembered::value(QStringLiteral("MainWindow/port")).toString(), QStringLiteral("COM2"));
    if (!usable) {
        if (content.isEmpty())
            QVERIFY(QFileInfo(path).isDir());
        else
            QCOMPARE(readFile(path), content);
    }

    // Cleared, the program starts from the defaults; a folder is no file to clear.
    QString reason;
    QCOMPARE(Remembered::reset(&reason), !content.isEmpty());
    QCOMPARE(QFileInfo::exists(path), content.isEmpty());
    if (content.isEmpty())
        QVERIFY(!reason.isEmpty());
    else
        QCOMPARE(Remembered::value(QStringLiteral("MainWindow/port")), QVariant());
}

// The program itself: one line on standard error for a damaged file, and it runs on; asked to
// reset, it names the file it cleared.
void TestRemembered::programWarnsAndResets()
{
    const QString program = qEnvironmentVariable("DRAVOLINK_BIN");
    if (program.isEmpty())
        QSKIP("DRAVOLINK_BIN is not set (run through ctest)");
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("config/dravolink/dravolink.conf"));
    const QByteArray damaged = "\xff\xfe[MainWindow\ntransport=rs232\n";
    QVERIFY(writeFile(path, damaged));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("runtime"))));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const auto run = [&](const QStringList &extra, QString *out, QString *err) {
        const QString log = home.filePath(QStringLiteral("traffic.log"));
        QFile::remove(log);
        QProcess dravolink;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en")); // the texts below are the English ones
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        dravolink.setProcessEnvironment(env);
        dravolink.start(program, QStringList{QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                                             QStringLiteral("--discovery-port"), QString::number(SilentUdpPort),
                                             QStringLiteral("--log"), log}
                                     + extra);
        if (!dravolink.waitForStarted(5000))
            return false;
        // Its start-up search in the log: the window is up, past the settings.
        const bool up = QTest::qWaitFor([&] { return readFile(log).contains("PNG:ZT#"); }, 10000);
        const bool running = dravolink.state() == QProcess::Running;
        dravolink.terminate();
        if (!dravolink.waitForFinished(5000)) {
            dravolink.kill();
            dravolink.waitForFinished(5000);
        }
        *out = QString::fromLocal8Bit(dravolink.readAllStandardOutput());
        // Only the program's own lines: Qt may add notes of its own.
        const QStringList lines = QString::fromLocal8Bit(dravolink.readAllStandardError()).split(u'\n');
        *err = lines.filter(QRegularExpression(QStringLiteral("^dravolink:"))).join(u'\n');
        return up && running;
    };

    QString out;
    QString err;
    QVERIFY(run({}, &out, &err));
    QCOMPARE(err, QStringLiteral("dravolink: the settings file %1 is damaged; starting from the defaults and leaving "
                                 "it as it is (--reset-settings clears it)")
                      .arg(path));
    QCOMPARE(out, QString());
    QCOMPARE(readFile(path), damaged);

    QVERIFY(run({QStringLiteral("--reset-settings")}, &out, &err));
    QCOMPARE(out, QStringLiteral("dravolink: cleared the settings file %1\n").arg(path));
    QCOMPARE(err, QString());
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(run({QStringLiteral("--reset-settings")}, &out, &err));
    QCOMPARE(out, QStringLiteral("dravolink: no settings file %1 to clear\n").arg(path));
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestRemembered>(argc, argv);
}

#include "test_remembered.moc"
