// Print files and commands through the main window against ztsim: uploads of a print file
// with its font file, the ways an upload fails, selecting stored files, the command box,
// and a controller lost in the middle of these exchanges. The open-file dialog is replaced
// by a function that answers at once; message boxes are answered by the modal driver.
#include "app/main_window/dravolink1.h"
#include "app/main_window/upload_progress.h"
#include "tests/app/window_fixture.h"
#include "tests/common/link_fixture.h"
#include "tests/common/test_main.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace WindowTest;
using Dravolink::Dravolink1;

namespace {

const QString NewFile = QStringLiteral("New file...");
const QString Poll = QStringLiteral("tcp REQ:status#");
// Every print file of the simulator, an uploaded one too, starts with text object 1.
const QString FirstObjectData = QStringLiteral("tcp REQ:object data;0;1#");

// Bytes of every value, the protocol's separators among them: the data must reach the
// controller exactly as it is on disk.
QByteArray fileData(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + seed) & 0xff);
    return data;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The file list as SetFileList fills it from the simulator's files.
QStringList listedFiles(Sim &sim)
{
    return sim->files() << NewFile;
}

// The open-file dialog answering `path`; notes the status panel and parent it met.
struct FileChooser {
    explicit FileChooser(QString answer = QString()) : path(std::move(answer)) { }
    QString path;
    int calls = 0;
    QString statusSeen;
    QWidget *parentSeen = nullptr;

    void install(Dravolink1 &w)
    {
        w.openFileDialog1 = [this, &w](QWidget *parent) {
            ++calls;
            statusSeen = panel(w, "ConnectStat");
            parentSeen = parent;
            return path;
        };
    }
};

// ztsim and the window on it, message boxes answered by `driver` and the open-file dialog by
// `chooser`. The test checks that the simulator is up, then logs in with logIn().
struct Session {
    explicit Session(const QList<ModalDriver::Action> &afterLogin = {})
        : w(sim.ok() ? sim.settings() : loopbackSettings()),
          driver(QList<ModalDriver::Action>{ModalDriver::login(QStringLiteral("zt"))} + afterLogin)
    {
    }
    // Connects, the login being the driver's first action; from then on the chooser
    // answers `path` (an empty one is a cancelled dialog).
    bool logIn(const QString &path = QString())
    {
        chooser.path = path;
        chooser.install(w);
        settle(w);
        child<QPushButton>(w, "Connect")->click();
        return settle(w) && w.isConnected();
    }

    Sim sim;
    Dravolink1 w;
    ModalDriver driver;
    FileChooser chooser;
};

// The requests an exchange made, with the status polls that fell between left out (the
// command box does not hold the polling timer).
QStringList withoutPolls(QStringList requests)
{
    requests.removeAll(Poll);
    return requests;
}

} // namespace

// ztsim with its serial side as COM5, a print file of 192 KiB and its font file, and the
// window connected over RS232, its progress dialog up from the first block on, so that its
// showing does not hang on the line's speed. Over the serial line every byte is its own
// write, so the upload takes long enough to be seen.
struct SerialUpload {
    SerialUpload(const char *name, int seed)
        : printData(fileData(192 * 1024 + 5, seed))
        , fontData(fileData(700, seed + 1))
        , sim(1, QDir::temp().filePath(QStringLiteral("dravolink-%1-%2-com").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid())))
        , chooser(dir.filePath(QStringLiteral("Big.zt")))
    {
    }
    bool connect()
    {
        if (!dir.isValid() || !sim.ok() || !writeFile(dir.filePath(QStringLiteral("Big.zt")), printData)
            || !writeFile(dir.filePath(QStringLiteral("Big.fnt")), fontData))
            return false;
        TestSupport::mapSerialPort(4, sim->serialDevice());
        Dravolink::Settings settings = sim.settings();
        settings.uploadProgressAfterMs = 0;
        w = std::make_unique<Dravolink1>(settings);
        settle(*w);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return false;
        child<QRadioButton>(*w, "RS232But")->click();
        child<QComboBox>(*w, "COMPortLst")->setCurrentIndex(4);
        child<QPushButton>(*w, "Connect")->click();
        chooser.install(*w);
        return settle(*w) && w->isConnected();
    }

    QTemporaryDir dir;
    const QByteArray printData;
    const QByteArray fontData;
    Sim sim;
    ModalDriver driver;
    std::unique_ptr<Dravolink1> w;
    FileChooser chooser;
};

class TestPrintFiles : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::startFromDefaults(); }
    void uploadWithFontFile_data();
    void uploadWithFontFile();
    void fontFileMissing();
    void controllerRefusesUpload_data();
    void controllerRefusesUpload();
    void linkRefusesFile_data();
    void linkRefusesFile();
    void uploadedFileNotSelectable();
    void controllerLostWhileListsRefresh();
    void cancelledDialogThenCurrentFile();
    void storedFile_data();
    void storedFile();
    void commands_data();
    void commands();
    void commandRejected();
    void selectCommandSendsNothing();
    void controllerLost_data();
    void controllerLost();
    void progressDialogDuringLargeUpload();
    void uploadCancelled();
    void progressDialogShortensLongName();
};

void TestPrintFiles::uploadWithFontFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("objects");
    // The font file replaces the last extension; the stored name ends at the first ".".
    QTest::newRow("new file") << "Crate.old.zt" << "Crate.old.fnt" << "CRATE" << QStringList{"Text"};
    QTest::newRow("stored file again") << "label.old.zt" << "label.old.fnt" << "LABEL"
                                       << QStringList{"Address", "Packed"};
}

void TestPrintFiles::uploadWithFontFile()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fontName);
    QFETCH(QString, stored);
    QFETCH(QStringList, objects);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray printData = fileData(3000, 1);
    const QByteArray fontData = fileData(1500, 2);
    QVERIFY(writeFile(dir.filePath(fileName), printData));
    QVERIFY(writeFile(dir.filePath(fontName), fontData));
    // Would be taken if the font file were found by cutting at the first ".".
    QVERIFY(writeFile(dir.filePath(fileName.section(u'.', 0, 0) + QStringLiteral(".fnt")), "decoy"));

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(fileName)));
    auto *files = child<QComboBox>(s.w, "PrintFiles");

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    QCOMPARE(s.chooser.calls, 1);
    QCOMPARE(s.chooser.parentSeen, &s.w);
    QCOMPARE(s.chooser.statusSeen, QStringLiteral("Sending file..."));
    QCOMPARE(s.sim.requestsFrom(before),
             (QStringList{Poll, "tcp FIL:N;" + stored + ";ZT;3000#", "tcp FIL:N;" + stored + ";FNT;1500#",
                          "tcp CMD:F;" + stored + "#", "tcp REQ:dir#", Poll, Poll, "tcp REQ:object list#",
                          FirstObjectData}));
    QCOMPARE(s.sim->storedFile(stored + QStringLiteral(".ZT")), printData);
    QCOMPARE(s.sim->storedFile(stored + QStringLiteral(".FNT")), fontData);
    QCOMPARE(s.sim->selectedFile(), stored);
    QCOMPARE(entries(files), listedFiles(s.sim));
    QCOMPARE(files->currentText(), stored);
    QCOMPARE(entries(child<QComboBox>(s.w, "ObjectsList")), objects);
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.driver.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::fontFileMissing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Crate.old.zt")), fileData(100, 1)));
    // Same name up to the first ".", but not the chosen file with its extension replaced.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Crate.fnt")), fileData(100, 2)));

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(QStringLiteral("Crate.old.zt"))));
    auto *files = child<QComboBox>(s.w, "PrintFiles");
    const QStringList listed = entries(files);

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    QCOMPARE(s.sim.requestsFrom(before), QStringList{Poll});
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).text, QStringLiteral("ZT font file (*.fnt) not found"));
    QCOMPARE(s.driver.boxes().at(0).title, QString());
    QVERIFY(s.sim->storedFile(QStringLiteral("CRATE.ZT")).isNull());
    QCOMPARE(entries(files), listed);
    QCOMPARE(files->currentText(), NewFile);
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::controllerRefusesUpload_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<qint64>("fontSize");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("keptOnController");

    // The controller takes names of at most 32 characters.
    const QString longName = QString(40, u'A');
    QTest::newRow("print file refused") << longName + ".zt" << longName + ".fnt" << qint64(10)
                                        << QStringList{"tcp FIL:N;" + longName + ";ZT;100#"} << QString();
    // Larger than the controller stores; sparse on disk, and never read.
    const qint64 huge = 17 * 1024 * 1024;
    QTest::newRow("font file refused after the print file")
        << "Crate.zt" << "Crate.fnt" << huge
        << QStringList{"tcp FIL:N;CRATE;ZT;100#", "tcp FIL:N;CRATE;FNT;" + QString::number(huge) + "#"}
        << "CRATE.ZT";
}

void TestPrintFiles::controllerRefusesUpload()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fontName);
    QFETCH(qint64, fontSize);
    QFETCH(QStringList, sent);
    QFETCH(QString, keptOnController);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray printData = fileData(100, 3);
    QVERIFY(writeFile(dir.filePath(fileName), printData));
    {
        QFile font(dir.filePath(fontName));
        QVERIFY(font.open(QIODevice::WriteOnly));
        QVERIFY(font.resize(fontSize));
    }

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(fileName)));
    auto *files = child<QComboBox>(s.w, "PrintFiles");
    const QStringList listed = entries(files);
    const QString selected = s.sim->selectedFile();

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    // No go-ahead: the controller's answer and its code under the upload's caption; no
    // selection follows and the lists stay as they were.
    QCOMPARE(s.sim.requestsFrom(before), QStringList{Poll} << sent);
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).text,
             QStringLiteral("The controller refused \"%1\": it answered \"RES:2#\" (code 2).")
                 .arg(sent.constLast().mid(4)));
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("File transmission error"));
    if (!keptOnController.isEmpty())
        QCOMPARE(s.sim->storedFile(keptOnController), printData);
    QCOMPARE(s.sim->selectedFile(), selected);
    QCOMPARE(entries(files), listed);
    QCOMPARE(files->currentText(), NewFile);
    QVERIFY(s.w.isConnected());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::linkRefusesFile_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("why");
    // A ";" would end the announcement's name field early.
    QTest::newRow("separator in the name") << "Crate;1.zt" << false << "\";\"";
    QTest::newRow("folder") << "Crate.zt" << true << "not a regular file";
}

// A file the link will not send is told once, in the link's words, under the upload's
// caption; the link is fine, so the window stays connected.
void TestPrintFiles::linkRefusesFile()
{
    QFETCH(QString, fileName);
    QFETCH(bool, isFolder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (isFolder)
        QVERIFY(QDir(dir.path()).mkdir(fileName));
    else
        QVERIFY(writeFile(dir.filePath(fileName), fileData(50, 4)));
    QVERIFY(writeFile(dir.filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".fnt")), "font"));

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(fileName)));
    auto *files = child<QComboBox>(s.w, "PrintFiles");

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    QCOMPARE(s.sim.requestsFrom(before), QStringList{Poll});
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("File transmission error"));
    QVERIFY2(s.driver.boxes().at(0).text.contains(why), qPrintable(s.driver.boxes().at(0).text));
    QVERIFY(s.driver.boxes().at(0).text.contains(fileName));
    QVERIFY(s.w.isConnected());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.w.pollingActive());

    // Still in working order: the polls go on and get their answers.
    const qsizetype after = s.sim->requests().size();
    QTRY_VERIFY(s.sim->requests().size() >= after + 3);
    QCOMPARE(s.driver.boxes().size(), 1);
    QVERIFY(s.w.isConnected());
}

void TestPrintFiles::uploadedFileNotSelectable()
{
    // Uploaded fine, but not a print file: the controller will not print it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), fileData(20, 5)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.fnt")), fileData(30, 6)));

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(QStringLiteral("notes.txt"))));
    auto *files = child<QComboBox>(s.w, "PrintFiles");
    auto *objects = child<QComboBox>(s.w, "ObjectsList");
    const QString selected = s.sim->selectedFile();
    // The object list is read again: mark what it shows now.
    objects->addItem(QStringLiteral("marker"));

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).text, QStringLiteral("Filename error"));
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("File error"));
    // The lists are refreshed all the same.
    QCOMPARE(s.sim.requestsFrom(before),
             (QStringList{Poll, "tcp FIL:N;NOTES;TXT;20#", "tcp FIL:N;NOTES;FNT;30#", "tcp CMD:F;NOTES#",
                          "tcp REQ:dir#", Poll, Poll, "tcp REQ:object list#", FirstObjectData}));
    QCOMPARE(s.sim->storedFile(QStringLiteral("NOTES.TXT")), fileData(20, 5));
    QCOMPARE(entries(files), listedFiles(s.sim));
    QCOMPARE(files->currentText(), selected);
    QVERIFY(!entries(objects).contains(QStringLiteral("marker")));
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.w.pollingActive());
}

// The controller drops the connection while the lists are read after an upload: one box
// for that, and the window does not claim to be connected.
void TestPrintFiles::controllerLostWhileListsRefresh()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), fileData(20, 5)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.fnt")), fileData(30, 6)));

    // The next status request, the file list's, is answered by a closed connection.
    Session s({ModalDriver::dismissAfter([&s] { s.sim->setFault(QStringLiteral("close")); })});
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn(dir.filePath(QStringLiteral("notes.txt"))));
    auto *files = child<QComboBox>(s.w, "PrintFiles");

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));

    QCOMPARE(s.sim.requestsFrom(before),
             (QStringList{Poll, "tcp FIL:N;NOTES;TXT;20#", "tcp FIL:N;NOTES;FNT;30#", "tcp CMD:F;NOTES#",
                          "tcp REQ:dir#", Poll}));
    QCOMPARE(s.driver.boxes().size(), 2);
    QCOMPARE(s.driver.boxes().at(0).text, QStringLiteral("Filename error"));
    QCOMPARE(s.driver.boxes().at(1).title, QStringLiteral("Connection lost"));
    QVERIFY(!s.w.isConnected());
    QVERIFY(!s.w.pollingActive());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Disconnected"));
    QTest::qWait(200);
    QCOMPARE(s.driver.boxes().size(), 2);
    QVERIFY(!s.sim->requests().contains(QStringLiteral("tcp CMD:D#")));
}

void TestPrintFiles::cancelledDialogThenCurrentFile()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn()); // the file dialog confirms nothing
    auto *files = child<QComboBox>(s.w, "PrintFiles");
    const QStringList listed = entries(files);
    const QString current = s.sim->selectedFile();
    QCOMPARE(files->currentText(), current);

    qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(s.w));
    QCOMPARE(s.chooser.calls, 1);
    QCOMPARE(s.chooser.statusSeen, QStringLiteral("Sending file..."));
    QCOMPARE(s.sim.requestsFrom(before), QStringList{Poll});
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QCOMPARE(files->currentText(), NewFile);
    QVERIFY(s.w.pollingActive());

    // Back to the file the controller uses: it is asked which one that is, nothing more.
    before = s.sim->requests().size();
    files->setCurrentIndex(files->findText(current));
    QVERIFY(settle(s.w));
    QCOMPARE(s.sim.requestsFrom(before), QStringList{Poll});
    QCOMPARE(entries(files), listed);
    QCOMPARE(s.sim->selectedFile(), current);
    QCOMPARE(s.chooser.calls, 1);
    QVERIFY(s.driver.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::storedFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("onController");
    QTest::newRow("stored file") << "PALLET" << true;
    // Gone from the controller since the list was read: refused, and no box for it.
    QTest::newRow("file no longer stored") << "GONE" << false;
}

void TestPrintFiles::storedFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, onController);
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    auto *files = child<QComboBox>(s.w, "PrintFiles");
    auto *objects = child<QComboBox>(s.w, "ObjectsList");
    if (!onController) {
        const QSignalBlocker blocker(files);
        files->insertItem(files->count() - 1, entry);
    }
    const QStringList listed = entries(files);
    const QString selected = s.sim->selectedFile();
    objects->addItem(QStringLiteral("marker"));

    // Printing is on; choosing a file stops it.
    SideLink side(s.sim);
    QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    QVERIFY(s.sim->printing());

    const qsizetype before = s.sim->requests().size();
    files->setCurrentIndex(files->findText(entry));
    QVERIFY(settle(s.w));

    QCOMPARE(s.sim.requestsFrom(before), (QStringList{Poll, "tcp CMD:S#", "tcp CMD:F;" + entry + "#",
                                                      "tcp REQ:object list#", FirstObjectData}));
    QVERIFY(!s.sim->printing());
    QCOMPARE(s.sim->selectedFile(), onController ? entry : selected);
    // The file list is not read again; the object list is.
    QCOMPARE(entries(files), listed);
    QCOMPARE(files->currentText(), entry);
    if (onController)
        QCOMPARE(entries(objects), (QStringList{"Pallet id", "Count", "Pallet code"}));
    else
        QVERIFY(!entries(objects).contains(QStringLiteral("marker")));
    QCOMPARE(s.chooser.calls, 0);
    QVERIFY(s.driver.boxes().isEmpty());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Connected"));
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::commands_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("printingAfter");
    QTest::newRow("Start print") << 1 << "CMD:R#" << true;
    QTest::newRow("Stop print") << 2 << "CMD:S#" << false;
    QTest::newRow("Update print buffer") << 3 << "CMD:U#" << true;
    QTest::newRow("Purge") << 4 << "CMD:P#" << true;
}

void TestPrintFiles::commands()
{
    QFETCH(int, position);
    QFETCH(QString, message);
    QFETCH(bool, printingAfter);
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    auto *cmdBox = child<QComboBox>(s.w, "CmdBox");
    if (position != 1) {
        SideLink side(s.sim);
        QCOMPARE(side.send(QStringLiteral("CMD:R#")), 0);
    }

    const qsizetype before = s.sim->requests().size();
    cmdBox->setCurrentIndex(position);
    QVERIFY(settle(s.w));

    QCOMPARE(s.sim.requestsFrom(before), QStringList{"tcp " + message});
    QCOMPARE(cmdBox->currentIndex(), 0);
    QCOMPARE(cmdBox->currentText(), QStringLiteral("Select command..."));
    QCOMPARE(s.sim->printing(), printingAfter);
    if (printingAfter) {
        // The controller prints, and the status bar follows it.
        QTRY_COMPARE(panel(s.w, "PrinterStatus"), QStringLiteral("printer active"));
    }
    QVERIFY(s.driver.boxes().isEmpty());
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::commandRejected()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    auto *cmdBox = child<QComboBox>(s.w, "CmdBox");
    // The message comes from the command table: one this controller does not know (its
    // code 1) stands in for a refusal.
    child<QComboBox>(s.w, "CmdListBox")->setItemText(4, QStringLiteral("CMD:X#"));

    const qsizetype before = s.sim->requests().size();
    cmdBox->setCurrentIndex(4);
    QVERIFY(settle(s.w));

    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).text, QStringLiteral("1"));
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("Error response"));
    // Polls may fall in while the box is open.
    const QStringList sent = s.sim.requestsFrom(before);
    QCOMPARE(sent.value(0), QStringLiteral("tcp CMD:X#"));
    QCOMPARE(withoutPolls(sent), QStringList{"tcp CMD:X#"});
    QCOMPARE(cmdBox->currentText(), QStringLiteral("Select command..."));
    QVERIFY(s.w.isConnected());
    QVERIFY(s.w.pollingActive());
}

void TestPrintFiles::selectCommandSendsNothing()
{
    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    auto *cmdBox = child<QComboBox>(s.w, "CmdBox");
    {
        const QSignalBlocker blocker(cmdBox);
        cmdBox->setCurrentIndex(2);
    }
    const qsizetype before = s.sim->requests().size();
    cmdBox->setCurrentIndex(0);
    QVERIFY(settle(s.w));
    QCOMPARE(s.sim->requests().size(), before);
    // No selection at all (text typed into the box) sends nothing either.
    cmdBox->setCurrentIndex(-1);
    QVERIFY(settle(s.w));
    QCOMPARE(s.sim->requests().size(), before);
    QVERIFY(s.driver.boxes().isEmpty());
}

void TestPrintFiles::controllerLost_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("during an upload") << true;
    QTest::newRow("during a command") << false;
}

// A controller that stops answering: one box, back to disconnected, nothing more sent to
// it; the -1 of the failed exchange is not shown as well.
void TestPrintFiles::controllerLost()
{
    QFETCH(bool, upload);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Crate.zt")), fileData(100, 7)));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Crate.fnt")), fileData(100, 8)));

    Session s;
    QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
    QVERIFY(s.logIn());
    // The controller falls silent once the file is chosen, after the status was read.
    s.w.openFileDialog1 = [&](QWidget *) {
        s.sim->setFault(QStringLiteral("silent"));
        return dir.filePath(QStringLiteral("Crate.zt"));
    };

    const qsizetype before = s.sim->requests().size();
    if (upload) {
        auto *files = child<QComboBox>(s.w, "PrintFiles");
        files->setCurrentIndex(files->count() - 1);
    } else {
        s.sim->setFault(QStringLiteral("silent"));
        child<QComboBox>(s.w, "CmdBox")->setCurrentIndex(1);
    }
    QVERIFY(settle(s.w));

    const QStringList expected = upload ? QStringList{Poll, "tcp FIL:N;CRATE;ZT;100#"} : QStringList{"tcp CMD:R#"};
    QCOMPARE(s.sim.requestsFrom(before), expected);
    QCOMPARE(s.driver.boxes().size(), 1);
    QCOMPARE(s.driver.boxes().at(0).title, QStringLiteral("Connection lost"));
    QVERIFY(!s.w.isConnected());
    // The session closes the link on its own thread once told to.
    QTRY_VERIFY(!s.w.isLinkOpen());
    QVERIFY(!s.w.pollingActive());
    QCOMPARE(panel(s.w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(child<QPushButton>(s.w, "Connect")->text(), QStringLiteral("Connect"));
    QCOMPARE(child<QComboBox>(s.w, "CmdBox")->currentText(), QStringLiteral("Select command..."));
    QTest::qWait(200);
    QCOMPARE(s.driver.boxes().size(), 1);
    QVERIFY(!s.sim->requests().contains(QStringLiteral("tcp CMD:D#")));
}

// Over the serial line every byte is its own write, so a file of some size takes long
// enough for the progress dialog to come up.
void TestPrintFiles::progressDialogDuringLargeUpload()
{
    SerialUpload u("upload", 9);
    QVERIFY2(u.connect(), qPrintable(u.sim.error()));
    Sim &sim = u.sim;
    Dravolink1 &w = *u.w;
    ModalDriver &driver = u.driver;
    const QByteArray &printData = u.printData;
    const QByteArray &fontData = u.fontData;

    struct Shown {
        QString title, file, bytes;
        bool pollingHeld = true;
        bool mainBlocked = true;
    };
    QList<Shown> shown;
    driver.onProgress = [&](Dravolink::UploadProgress *dialog) {
        const Shown s{dialog->windowTitle(), dialog->findChild<QLabel *>(QStringLiteral("UploadFile"))->text(),
                      dialog->findChild<QLabel *>(QStringLiteral("UploadBytes"))->text(), !w.pollingActive(),
                      QApplication::activeModalWidget() == dialog && dialog->isModal()};
        if (shown.isEmpty())
            dialog->grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_upload.png")));
        shown << s;
    };

    auto *files = child<QComboBox>(w, "PrintFiles");
    const qsizetype before = sim->requests().size();
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(w));

    const QStringList sent = sim.requestsFrom(before);
    const QString announced = "serial FIL:N;BIG;ZT;" + QString::number(printData.size()) + "#";
    QCOMPARE(sent.mid(0, 4),
             (QStringList{"serial REQ:status#", announced, "serial FIL:N;BIG;FNT;700#", "serial CMD:F;BIG#"}));
    // Exactly the bytes on disk, nothing added.
    QCOMPARE(sim->storedFile(QStringLiteral("BIG.ZT")), printData);
    QCOMPARE(sim->storedFile(QStringLiteral("BIG.FNT")), fontData);
    QCOMPARE(sim->selectedFile(), QStringLiteral("BIG"));
    QVERIFY(driver.boxes().isEmpty());
    auto *progress = w.findChild<Dravolink::UploadProgress *>();
    QVERIFY(!progress || !progress->isVisible());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Connected"));

    // The dialog named the file and counted its bytes, and nothing else could run meanwhile.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.constFirst().file, QStringLiteral("Sending Big.zt"));
    for (const Shown &s : std::as_const(shown)) {
        QCOMPARE(s.title, QStringLiteral("Sending file..."));
        QVERIFY2(s.file == QStringLiteral("Sending Big.zt") || s.file == QStringLiteral("Sending Big.fnt"),
                 qPrintable(s.file));
        QVERIFY2(s.bytes.endsWith(QStringLiteral(" bytes")), qPrintable(s.bytes));
        QVERIFY(s.pollingHeld);
        QVERIFY(s.mainBlocked);
    }
}

// Cancel in the progress dialog ends the upload between two blocks and the link with it: the
// file is neither kept whole nor selected, and the operator is told once.
void TestPrintFiles::uploadCancelled()
{
    SerialUpload u("cancel", 11);
    QVERIFY2(u.connect(), qPrintable(u.sim.error()));
    Sim &sim = u.sim;
    Dravolink1 &w = *u.w;
    ModalDriver &driver = u.driver;

    int cancels = 0;
    driver.onProgress = [&](Dravolink::UploadProgress *dialog) {
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("UploadCancel"));
        if (cancel->isEnabled() && cancels++ == 0)
            cancel->click();
    };
    const qsizetype before = sim->requests().size();
    auto *files = child<QComboBox>(w, "PrintFiles");
    files->setCurrentIndex(files->count() - 1);
    QVERIFY(settle(w));

    QCOMPARE(cancels, 1);
    const QStringList sent = sim.requestsFrom(before);
    QCOMPARE(sent.value(1), QStringLiteral("serial FIL:N;BIG;ZT;196613#"));
    QVERIFY2(!sent.join(u' ').contains(QStringLiteral("FNT")), qPrintable(sent.join(u' ')));
    QVERIFY(!sent.contains(QStringLiteral("serial CMD:F;BIG#")));
    QVERIFY(sim->storedFile(QStringLiteral("BIG.ZT")).isEmpty());
    QVERIFY(sim->selectedFile() != QStringLiteral("BIG"));
    QVERIFY(!w.isConnected());
    QVERIFY(!w.pollingActive());
    QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Disconnected"));
    QCOMPARE(driver.boxes().size(), 1);
    QCOMPARE(driver.boxes().at(0).title, QStringLiteral("File transmission error"));
    QVERIFY2(driver.boxes().at(0).text.startsWith(QStringLiteral("The upload was cancelled")),
             qPrintable(driver.boxes().at(0).text));
    QTRY_VERIFY(!w.isLinkOpen());
    QTest::qWait(200);
    QCOMPARE(driver.boxes().size(), 1);
}

// A long name does not widen the dialog past its bar, and still tells print file from font.
void TestPrintFiles::progressDialogShortensLongName()
{
    Dravolink::UploadProgress dialog(nullptr, 0);
    const QString name = QString(120, u'L') + QStringLiteral(".fnt");
    dialog.begin(name, 1000);
    dialog.advance(10, 1000);
    QVERIFY(dialog.isVisible());
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("UploadFile"));
    auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("UploadBar"));
    QVERIFY2(label->text().startsWith(QStringLiteral("Sending LLL")), qPrintable(label->text()));
    QVERIFY2(label->text().endsWith(QStringLiteral("LLL.fnt")), qPrintable(label->text()));
    QVERIFY(label->text().size() < name.size());
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= bar->width());
    QCOMPARE(label->toolTip(), name);
    dialog.end();
    QVERIFY(!dialog.isVisible());
}

int main(int argc, char **argv)
{
    return TestSupport::run<TestPrintFiles>(argc, argv);
}

#include "test_print_files.moc"
