// Serial devices offered after COM1 to COM7: which are listed, how an entry reads, opening a
// listed device, and what the operator is told about a device the user may not open.
#include "devices/serial_devices.h"
#include "devices/zt.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using Devices::SerialDevice;
using Devices::ZT;
using TestSupport::RecordingReporter;
using TestSupport::ScriptedPeer;

namespace {

constexpr int FirstListed = Devices::Protocol::SerialPortCount; // the entry after COM7

Devices::SerialDeviceLister offering(const QList<SerialDevice> &devices)
{
    return [devices] { return devices; };
}

QString groupOf(const QString &device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    const group *owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

// Opens `device`, which the user may not use, through the port list; checks what is told.
// `group`: the group the text must name, or empty where the user cannot be kept out of it.
void expectDenied(const QString &device, const QString &group)
{
    ZT link;
    TestSupport::useShortTimeouts(link);
    RecordingReporter reporter;
    reporter.install(link);
    link.setSerialDeviceLister(offering({{device, QStringLiteral("USB adapter")}}));
    QCOMPARE(link.listSerialDevices().size(), 1);

    QCOMPARE(link.Connect(false, QString(), FirstListed, QString()), -1);

    QCOMPARE(reporter.reports.size(), 1);
    const TestSupport::Report told = reporter.reports.constFirst();
    QCOMPARE(told.kind, Devices::LinkError::Kind::DeviceDenied);
    QVERIFY2(told.text.startsWith(QStringLiteral("No permission to use %1.").arg(device)), qPrintable(told.text));
    if (!group.isEmpty()) {
        QVERIFY2(told.text.contains(QStringLiteral("group \"%1\"").arg(group)), qPrintable(told.text));
        QVERIFY2(told.text.contains(QStringLiteral("log in again")), qPrintable(told.text));
    }
    QVERIFY(!link.isOpen());
}

} // namespace

Q_DECLARE_METATYPE(Devices::SerialDevice)

class TestSerialDevices : public QObject
{
    Q_OBJECT

private slots:
    void entryText_data()
    {
        QTest::addColumn<SerialDevice>("device");
        QTest::addColumn<QString>("entry");
        QTest::newRow("with description") << SerialDevice{"/dev/ttyUSB0", "FT232R USB UART"}
                                          << QStringLiteral("/dev/ttyUSB0 (FT232R USB UART)");
        QTest::newRow("without description") << SerialDevice{"/dev/ttyACM0", ""} << QStringLiteral("/dev/ttyACM0");
        QTest::newRow("blank description") << SerialDevice{"/dev/ttyACM1", " \t"} << QStringLiteral("/dev/ttyACM1");
        QTest::newRow("description over lines") << SerialDevice{"/dev/ttyUSB1", "Dual\n  RS232 "}
                                                << QStringLiteral("/dev/ttyUSB1 (Dual RS232)");
    }

    void entryText()
    {
        QFETCH(SerialDevice, device);
        QFETCH(QString, entry);
        QCOMPARE(Devices::serialDeviceEntry(device), entry);
    }

    // A device that COM1 to COM7 already stand for is not offered a second time, also when
    // COMn names it through a link.
    void listLeavesOutNumberedPorts()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString adapter = dir.filePath(QStringLiteral("ttyUSB0"));
        const QString byId = dir.filePath(QStringLiteral("usb-FTDI-if00"));
        QFile file(adapter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(adapter, byId));
        TestSupport::mapSerialPort(2, byId);
        qunsetenv("DRAVOLINK_COM1");

        ZT link;
        const SerialDevice acm{QStringLiteral("/dev/ttyACM0"), QStringLiteral("Modem")};
        const SerialDevice high{QStringLiteral("/dev/ttyS9"), QString()};
        link.setSerialDeviceLister(offering({{QStringLiteral("/dev/ttyS0"), QString()}, acm,
                                            {adapter, QStringLiteral("FT232R")}, high}));

        QCOMPARE(link.listSerialDevices(), (QList<SerialDevice>{acm, high}));
        QCOMPARE(link.serialDevices(), (QList<SerialDevice>{acm, high}));

        // Listing again follows the system: a device gone is no longer offered.
        link.setSerialDeviceLister(offering({high}));
        QCOMPARE(link.listSerialDevices(), QList<SerialDevice>{high});
        link.setSerialDeviceLister(nullptr);
        QVERIFY(link.listSerialDevices().isEmpty());
    }

    // The entries after COM7 open the listed devices; one past them names no port.
    void connectListedDevice()
    {
        ScriptedPeer peer(ScriptedPeer::Transport::Pty);
        peer.expect(QByteArray("REQ:status#")).send("status;1;LABEL1;7#RES:0#")
            .expect(QByteArray("REQ:version#")).send("RES:0#");
        peer.start();

        ZT link;
        TestSupport::useShortTimeouts(link);
        RecordingReporter reporter;
        reporter.install(link);
        link.setSerialDeviceLister(offering({{QStringLiteral("/dev/ttyS9"), QString()},
                                            {peer.devicePath(), QStringLiteral("ZT adapter")}}));
        QCOMPARE(link.listSerialDevices().size(), 2);

        QCOMPARE(link.Connect(false, QString(), FirstListed + 2, QString()), -1);
        QCOMPARE(reporter.texts(), QStringList{QStringLiteral("Com port not available")});

        QCOMPARE(link.Connect(false, QString(), FirstListed + 1, QString()), 0);
        QVERIFY(link.isOpen());
        QVERIFY(!link.overTcp());
        QCOMPARE(link.exchange(QStringLiteral("REQ:version#"), link.replyBound()).value().code, 0);
        QVERIFY(peer.finish());
        QCOMPARE(peer.received(), QByteArray("REQ:status#REQ:version#"));
        QCOMPARE(reporter.reports.size(), 1);
        link.Disconnect();
    }

    // A device only its group may use: the operator is told so, with the group's name.
    void permissionDenied()
    {
        ScriptedPeer peer(ScriptedPeer::Transport::Pty);
        const QString device = peer.devicePath();
        const QByteArray path = QFile::encodeName(device);
        // As on Debian, where serial devices belong to "dialout".
        const group *dialout = ::geteuid() == 0 ? ::getgrnam("dialout") : nullptr;
        if (dialout)
            QCOMPARE(::chown(path.constData(), uid_t(-1), dialout->gr_gid), 0);
        QCOMPARE(::chmod(path.constData(), 0060), 0);
        const QString group = groupOf(device);
        QVERIFY(!group.isEmpty());

        if (::geteuid() != 0) {
            // The owner is kept out by the mode; which groups this user is in is not ours
            // to choose, so the group the text names is not checked.
            expectDenied(device, QString());
            return;
        }
        // Root opens every device: the same check runs as "nobody", in a process of its own.
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root, and there is no user \"nobody\" to run the check as");
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRAVOLINK_DENIED_DEVICE"), device);
        env.insert(QStringLiteral("DRAVOLINK_DENIED_GROUP"), group);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.setChildProcessModifier([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
        });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("deniedToAnotherUser")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TestSerialDevices::deniedToAnotherUser()"), output.constData());
    }

    // The unprivileged half of permissionDenied, started by it.
    void deniedToAnotherUser()
    {
        const QString device = qEnvironmentVariable("DRAVOLINK_DENIED_DEVICE");
        if (device.isEmpty())
            QSKIP("started by permissionDenied only");
        QVERIFY(::geteuid() != 0);
        expectDenied(device, qEnvironmentVariable("DRAVOLINK_DENIED_GROUP"));
    }
};

int main(int argc, char **argv)
{
    return TestSupport::run<TestSerialDevices>(argc, argv);
}

#include "test_serial_devices.moc"
