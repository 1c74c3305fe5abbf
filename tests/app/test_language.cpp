// The window in the language of the desktop: German where it is German, English elsewhere;
// the traffic file the same in either.
#include "app/main_window/dravolink1.h"
#include "app/language.h"
#include "app/line/line_overview.h"
#include "app/traffic/traffic_file.h"
#include "app/traffic/traffic_model.h"
#include "tests/common/test_main.h"
#include "tests/object_edit/editor_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace EditorTest;

namespace {

// As main() does it: the desktop's languages, here LANGUAGE=de (set before the application
// is made: Qt reads the system's languages once).
QString germanDesktop()
{
    // Returns the language whose translation was installed, as the tests compare it: "de" for
    // German and an empty string when the program stays in English.
    return Dravolink::installTranslations(*QCoreApplication::instance());
}

// The languages given, in the order of preference that QLocale::uiLanguages() reports.
QString speak(const QStringList &languages)
{
    // The list takes the place of the desktop's languages. The first entry that is English or has
    // a translation decides, as the languageChosen rows show: {"xx", "C", "de"} gives "de", while
    // {"en-GB", "de"} gives an empty string.
    return Dravolink::installTranslations(*QCoreApplication::instance(), languages);
}

// Every text a person sees or hears in `root`, keyed by the widget's place among the visible
// widgets (the same in two windows built alike) and what the text is.
QMap<QString, QString> shownTexts(QWidget *root)
{
    // Keys are the place, padded to three digits, then the kind of text, as in "003 button".
    // Because the map sorts its keys, the padding keeps them in widget order.
    QMap<QString, QString> texts;
    // The root comes first, so its place is 1. That is why mainWindowInGerman looks for its title
    // under "001 title".
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    int place = 0;
    const auto add = [&texts, &place](const char *what, const QString &text) {
        if (!text.isEmpty())
            texts.insert(QStringLiteral("%1 %2").arg(place, 3, 10, QLatin1Char('0')).arg(QLatin1String(what)), text);
    };
    for (QWidget *w : widgets) {
        // A hidden widget is skipped before the place is counted, so places count visible widgets
        // only. The root is counted even before it is shown.
        if (!w->isVisibleTo(root) && w != root)
            continue;
        ++place;
        // Only a top-level window's title is shown to the person, so child widgets give none.
        add("title", w->isWindow() ? w->windowTitle() : QString());
        add("tooltip", w->toolTip());
        add("accessible name", w->accessibleName());
        add("accessible description", w->accessibleDescription());
        if (auto *label = qobject_cast<QLabel *>(w))
            add("label", label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add("button", button->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add("group", group->title());
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // The current text and every entry are both taken, so an untranslated entry is caught
            // even when it is not selected.
            add("shown", combo->currentText());
            for (int i = 0; i < combo->count(); ++i)
                add(qPrintable(QStringLiteral("entry %1").arg(i)), combo->itemText(i));
        }
        if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(qPrintable(QStringLiteral("line %1").arg(i)), list->item(i)->text());
        }
        // Actions attached to a widget, such as toolbar actions, add their text and their tooltip
        // under the widget's place.
        for (QAction *action : w->actions()) {
            add("action", action->text());
            add("action tooltip", action->toolTip());
        }
    }
    // Any widget that does not match one of the casts above still contributes its tooltip and its
    // accessible texts.
    return texts;
}

// Texts that are the same in every language: names, protocol words, figures.
bool sameInEveryLanguage(const QString &text)
{
    // Names must match as a whole. "COM3" and "TCP" are exempt, but "COM port" is not.
    static const QRegularExpression name(QStringLiteral("^(ZTlink|TCP|RS232|COM\\d+)$"));
    // \p{L} matches any Unicode letter. A text without one, such as "1500" or "0", counts as the
    // same in every language.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    // Any text that is not exempt here must differ between the English and German windows.
    return name.match(text).hasMatch() || !letter.match(text).hasMatch();
}

// The keyboard accelerators ("&Add") of the labels and buttons in `root`, lower case.
QStringList accelerators(QWidget *root)
{
    // The capture is the first character after an ampersand, so "&Add" gives "a". Only the first
    // match in each text is used.
    static const QRegularExpression marked(QStringLiteral("&([^&])"));
    QStringList keys;
    // The root itself is not searched, and hidden children count too, because nothing here checks
    // visibility.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        // Texts without a marked character add nothing. The list size is the number of marked
        // labels and buttons, not the number of widgets.
        if (const QRegularExpressionMatch m = marked.match(text); m.hasMatch())
            keys << m.captured(1).toLower();
    }
    // Duplicates are kept in the list, so a caller can detect a key that was given twice.
    return keys;
}

// Labels, buttons and group titles get at least the room their text asks for.
void expectNothingCut(QWidget *root)
{
    // Only visible labels, buttons and group boxes are measured, because their texts grow when
    // they are translated.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)
                                       || qobject_cast<QGroupBox *>(w)))
            continue;
        // Panels that hold values have fixed sizes; their values are checked on their own.
        if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed && qobject_cast<QLabel *>(w))
            continue;
        // The failure message names the widget, joins its shown texts and gives both widths, so a
        // cut text can be found from the log alone.
        QVERIFY2(w->width() >= w->minimumSizeHint().width(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3 wide, needs %4")
                                .arg(w->objectName(), shownTexts(w).values().join(u'/'))
                                .arg(w->width())
                                .arg(w->minimumSizeHint().width())));
    }
}

// Builds an entry stamped with the current time. Failure text and discarded count default to none
// and zero.
Devices::TrafficEntry entry(Devices::TrafficEntry::Direction direction, Devices::TrafficEntry::Transport transport,
                            const QString &text, const QString &failure = QString(), qsizetype discarded = 0)
{
    Devices::TrafficEntry e;
    // Entries are stamped once, when they are built; trafficFileStaysEnglish builds its list once
    // and writes it twice.
    e.when = std::chrono::steady_clock::now();
    e.direction = direction;
    e.transport = transport;
    e.text = text;
    e.failure = failure;
    e.discarded = discarded;
    return e;
}

} // namespace

// Each slot installs the language it needs, either German from the desktop or an explicit list,
// and cleanup returns to English afterwards.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so German installed by one test never reaches the next test
    // that builds a window.
    void cleanup() { speak({QStringLiteral("en")}); }

    // German on a German desktop: the words, and no text of the window left as it is in
    // English, compared with the same window built without the translation.
    void mainWindowInGerman()
    {
        // An empty result means no translation was installed, so this window is the English
        // reference.
        QCOMPARE(speak({QStringLiteral("en")}), QString());
        Dravolink::Dravolink1 english(loopbackSettings());
        QVERIFY(settle(english));
        english.show();
        // The English texts are read before German is installed, because the two windows are
        // compared key by key.
        const QMap<QString, QString> inEnglish = shownTexts(&english);
        // "ZTlink" is one of the names that sameInEveryLanguage exempts, so the title may stay the
        // same in both windows.
        QCOMPARE(inEnglish.value(QStringLiteral("001 title")), QStringLiteral("ZTlink"));

        // main set LANGUAGE=de before the application was made, so reading the desktop's languages
        // gives German.
        QCOMPARE(germanDesktop(), QStringLiteral("de"));
        Dravolink::Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        w.show();
        // The test waits until the window is exposed, so the grab shows a painted window.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grab().save(TestSupport::screenshotPath(QStringLiteral("dravolink_de.png")));

        QCOMPARE(child<QGroupBox>(w, "ConnectGroup")->title(), QStringLiteral("Verbindung"));
        QCOMPARE(child<QPushButton>(w, "Connect")->text(), QStringLiteral("Verbinden"));
        QCOMPARE(child<QPushButton>(w, "ParmsBut")->text(), QStringLiteral("Druckparameter..."));
        QCOMPARE(child<QLabel>(w, "label6")->text(), QStringLiteral("Druckdateien:"));
        QCOMPARE(child<QComboBox>(w, "IPNr")->currentText(), QStringLiteral("Keine Geräte gefunden"));
        QCOMPARE(panel(w, "ConnectStat"), QStringLiteral("Getrennt"));
        QCOMPARE(child<QComboBox>(w, "CmdBox")->itemText(1), QStringLiteral("Druck starten"));
        QCOMPARE(child<QLabel>(w, "PrintCounter")->accessibleName(), QStringLiteral("Druckzähler"));
        QCOMPARE(child<QToolButton>(w, "TrafficBut")->toolTip(),
                 QStringLiteral("Nachrichten an die Steuerung und von ihr anzeigen (Strg+T)"));

        const QMap<QString, QString> inGerman = shownTexts(&w);
        // The same keys prove that both windows show texts in the same places. A text that appears
        // in only one language makes this comparison fail.
        QCOMPARE(inGerman.keys(), inEnglish.keys());
        QStringList leftInEnglish;
        for (auto it = inEnglish.cbegin(); it != inEnglish.cend(); ++it) {
            // A text counts as left in English when it is not exempt and is identical at the same
            // place. All such texts are collected, so one failure lists every one.
            if (!sameInEveryLanguage(it.value()) && inGerman.value(it.key()) == it.value())
                leftInEnglish << it.key() + QStringLiteral(": ") + it.value();
        }
        QVERIFY2(leftInEnglish.isEmpty(), qPrintable(leftInEnglish.join(u'\n')));

        // The window's fixed size comes from its German texts; the fixed status panel takes
        // either printer state.
        expectNothingCut(&w);
        // Every state each panel can show is checked here against the label's content width.
        // expectNothingCut skips these fixed-size labels.
        const QList<QPair<const char *, QStringList>> panels{
            {"PrinterStatus", {"Drucker aktiv", "Drucker inaktiv"}},
            {"ConnectStat", {"Getrennt", "Verbindungsaufbau...", "Verbunden", "Sende Datei...", "Vorführung läuft..."}}};
        for (const auto &[name, states] : panels) {
            auto *label = child<QLabel>(w, name);
            for (const QString &text : states)
                QVERIFY2(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(text), qPrintable(text));
        }
    }

    // English wherever the program has no translation or English comes first.
    void languageChosen_data()
    {
        // The columns are the language list passed in, the language expected to be installed (""
        // for English), the Connect button's text and the state panel's text.
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("connect");
        QTest::addColumn<QString>("state");
        QTest::newRow("German") << QStringList{"de", "de-Latn-DE", "de-DE"} << "de" << "Verbinden" << "Getrennt";
        // A regional German such as de-AT still installs the plain "de" translation.
        QTest::newRow("Austrian German") << QStringList{"de-AT", "de-Latn-AT"} << "de" << "Verbinden" << "Getrennt";
        // Neither "xx" nor "C" is a translated language, so the program falls back to English.
        QTest::newRow("unknown") << QStringList{"xx", "C"} << "" << "Connect" << "Disconnected";
        QTest::newRow("unknown, then German") << QStringList{"xx", "C", "de"} << "de" << "Verbinden" << "Getrennt";
        // English comes first, so it wins even though German follows.
        QTest::newRow("English, then German") << QStringList{"en-GB", "de"} << "" << "Connect" << "Disconnected";
        QTest::newRow("French, no translation") << QStringList{"fr", "fr-FR"} << "" << "Connect" << "Disconnected";
        // An empty list gives English.
        QTest::newRow("none") << QStringList() << "" << "Connect" << "Disconnected";
    }

    void languageChosen()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, installed);
        QFETCH(QString, connect);
        QFETCH(QString, state);
        // The window is built only after the language is installed, because its texts are set as
        // it is built.
        QCOMPARE(speak(languages), installed);
        Dravolink::Dravolink1 w(loopbackSettings());
        QVERIFY(settle(w));
        QCOMPARE(child<QPushButton>(w, "Connect")->text(), connect);
        QCOMPARE(panel(w, "ConnectStat"), state);
    }

    // An object editor and the box that refuses an entry, in German.
    void editorAndMessageInGerman()
    {
        // German is installed before the session opens, so the editor and the message box are both
        // built in German.
        QCOMPARE(germanDesktop(), QStringLiteral("de"));
        QMap<QString, QString> editorTexts;
        QString title;
        // Each handler runs when a dialog of its kind opens. The CounterEdit handler reads and
        // tests the editor; the "box" handler saves and dismisses the message box.
        Session s({ModalDriver::on(QStringLiteral("CounterEdit"),
                                   [&](QWidget *dialog) {
                                       title = dialog->windowTitle();
                                       editorTexts = shownTexts(dialog);
                                       dialog->grab().save(TestSupport::screenshotPath(QStringLiteral("counter_edit_de.png")));
                                       expectNothingCut(dialog);
                                       child<QLineEdit>(*dialog, "CounterValue")->setText(QStringLiteral("viele"));
                                       child<QPushButton>(*dialog, "CounterOK")->click();
                                       // A refused entry leaves the editor open. Cancel then
                                       // closes it, so the session can go on.
                                       if (dialog->isVisible())
                                           child<QPushButton>(*dialog, "CounterCancel")->click();
                                   }),
                   {QStringLiteral("box"), [](QWidget *box) {
                        box->grab().save(TestSupport::screenshotPath(QStringLiteral("message_de.png")));
                        ModalDriver::dismiss().act(box);
                    }}});
        QVERIFY2(s.sim.ok(), qPrintable(s.sim.error()));
        QVERIFY(s.logIn());
        s.edit(QStringLiteral("Serial"));

        QCOMPARE(title, QStringLiteral("Serial bearbeiten"));
        const QStringList shown = editorTexts.values();
        // Each German text must appear somewhere among the editor's shown texts. The failure
        // message lists all of them, separated by "|".
        for (const char *text : {"Objekt aktiv", "Wert:", "Wiederholungen:", "Zählrichtung", "Aufwärts", "Auffüllen mit",
                                 "Abbrechen"})
            QVERIFY2(shown.contains(QString::fromUtf8(text)), qPrintable(shown.join(u'|')));
        const QList<Seen> boxes = s.driver.boxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).title, QStringLiteral("Serial bearbeiten"));
        // The limits are the full range of a 32-bit signed integer, from -2147483648 to
        // 2147483647.
        QCOMPARE(boxes.at(0).text, QStringLiteral("„Wert“ muss eine ganze Zahl von -2147483648 bis 2147483647 sein. "
                                                  "Es wurde nichts gesendet."));
    }

    // The line overview in German: its keys stay unique.
    void lineOverviewInGerman()
    {
        QCOMPARE(germanDesktop(), QStringLiteral("de"));
        Dravolink::LineSettings settings;
        settings.endpoints = loopbackEndpoints(SilentUdpPort, 1500);
        Dravolink::LineOverview overview(settings);
        QCOMPARE(overview.windowTitle(), QStringLiteral("Linienübersicht"));
        QCOMPARE(overview.rows().headerData(Dravolink::LineModel::ErrorColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Letzter Fehler"));
        const QStringList keys = accelerators(&overview);
        // The overview has seven marked labels and buttons in German.
        QCOMPARE(keys.size(), 7);
        // Turning the list into a set drops duplicates. Equal sizes mean that no two of the seven
        // share a key.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }

    // The program chooses by LANGUAGE, LC_ALL and LANG, in that order: --help shows it, its
    // own lines and Qt's.
    void helpInDesktopLanguage_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("german");
        // LANGUAGE decides ahead of LANG, which is set to C here.
        QTest::newRow("LANGUAGE=de") << QStringList{"LANGUAGE=de", "LANG=C.UTF-8"} << true;
        QTest::newRow("LC_ALL=de_DE") << QStringList{"LC_ALL=de_DE.UTF-8", "LANG=C.UTF-8"} << true;
        QTest::newRow("LANG=de_AT") << QStringList{"LANG=de_AT.UTF-8"} << true;
        QTest::newRow("LANGUAGE=xx") << QStringList{"LANGUAGE=xx", "LANG=C.UTF-8"} << false;
        // English in LANGUAGE outranks German in LANG.
        QTest::newRow("LANGUAGE=en over LANG=de") << QStringList{"LANGUAGE=en_US", "LANG=de_DE.UTF-8"} << false;
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << false;
    }

    void helpInDesktopLanguage()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, german);
        const QString bin = qEnvironmentVariable("DRAVOLINK_BIN");
        // The program's path comes from the environment, so the test is skipped when the path is
        // not known.
        if (bin.isEmpty())
            QSKIP("DRAVOLINK_BIN is not set (run through ctest)");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All four variables are removed first, so the program sees only the settings of the row.
        // LC_MESSAGES is removed as well, although no row sets it.
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            env.remove(QLatin1String(name));
        for (const QString &setting : environment)
            env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        p.setProcessEnvironment(env);
        p.start(bin, {QStringLiteral("--help")});
        // The wait allows up to 30000 ms for --help to print and exit.
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        // The first and last lines are the program's own; the two in between come from Qt's
        // command-line parser, so both translations are checked.
        const QStringList germanLines{QStringLiteral("Bedient eine ZT-Drucksteuerung über TCP oder RS232."),
                                      QStringLiteral("Optionen:"),
                                      QStringLiteral("Zeigt Hilfe zu den Kommandozeilenoptionen an."),
                                      QStringLiteral("TCP-Port der Steuerungen (Vorgabe 1500).")};
        const QStringList englishLines{QStringLiteral("Runs one ZT print controller over TCP or RS232."),
                                       QStringLiteral("Options:"),
                                       QStringLiteral("Displays help on commandline options."),
                                       QStringLiteral("TCP port of the controllers (default 1500).")};
        // Both directions are checked: the expected language's lines must be present and the other
        // language's lines absent, so mixed output fails.
        for (const QString &line : german ? germanLines : englishLines)
            QVERIFY2(out.contains(line), qPrintable(out));
        for (const QString &line : german ? englishLines : germanLines)
            QVERIFY2(!out.contains(line), qPrintable(out));
    }

    // The --log file is written in the same words whatever the window speaks, while the
    // traffic window shows the same entries in German.
    void trafficFileStaysEnglish()
    {
        using Direction = Devices::TrafficEntry::Direction;
        using Transport = Devices::TrafficEntry::Transport;
        // The entries are built once and written twice, so both files carry the same times. The
        // difference between them can only come from the language.
        const QList<Devices::TrafficEntry> entries{
            entry(Direction::Sent, Transport::Tcp, QStringLiteral("REQ:status#")),
            entry(Direction::Received, Transport::Tcp, QString(), QStringLiteral("timeout")),
            entry(Direction::Received, Transport::Serial, QStringLiteral("RES:0"),
                  QStringLiteral("late, 12 bytes discarded"), 12),
            entry(Direction::Sent, Transport::Serial, QStringLiteral("[5 of 9 bytes of file data]"),
                  QStringLiteral("stopped")),
        };
        QTemporaryDir dir;
        const auto write = [&](const QString &language) {
            // The language is switched before the file is opened and written.
            speak({language});
            const QString path = dir.filePath(language + QStringLiteral(".log"));
            Dravolink::TrafficFile file;
            if (!file.open(path))
                return QByteArray();
            for (const Devices::TrafficEntry &e : entries)
                file.write(e);
            QFile written(path);
            return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        };
        const QByteArray english = write(QStringLiteral("en"));
        const QByteArray german = write(QStringLiteral("de"));
        // The file must be identical byte for byte whichever language is installed.
        QCOMPARE(german, english);
        const QList<QByteArray> lines = german.split('\n');
        // Four entries end in newlines, so splitting gives four lines and an empty fifth.
        QCOMPARE(lines.size(), 5);
        // Each entry's direction, link and message, in English. A failure is shown in brackets
        // before the text.
        const QList<QList<QByteArray>> words{{"sent", "TCP", "REQ:status#"},
                                             {"received (failed)", "TCP", "[timeout]"},
                                             {"received (failed)", "serial", "[late, 12 bytes discarded] RES:0"},
                                             {"sent (failed)", "serial", "[stopped] [5 of 9 bytes of file data]"}};
        for (int i = 0; i < words.size(); ++i) {
            for (const QByteArray &word : words.at(i))
                QVERIFY2(lines.at(i).contains("  " + word), lines.at(i).constData());
        }

        Dravolink::TrafficModel model;
        for (const Devices::TrafficEntry &e : entries)
            model.append(e);
        // Nothing is hidden as a poll, so all four entries become rows.
        model.setHidePolls(false);
        model.flush();
        QCOMPARE(model.rowCount(), 4);
        const auto cell = [&model](int row, int column) { return model.index(row, column).data().toString(); };
        // The model's header and cells are in German while the file stays in English.
        QCOMPARE(model.headerData(Dravolink::TrafficModel::Direction, Qt::Horizontal).toString(), QStringLiteral("Richtung"));
        QCOMPARE(cell(0, Dravolink::TrafficModel::Direction), QStringLiteral("gesendet"));
        QCOMPARE(cell(1, Dravolink::TrafficModel::Direction), QStringLiteral("empfangen (fehlgeschlagen)"));
        QCOMPARE(cell(1, Dravolink::TrafficModel::Message), QStringLiteral("[Zeitüberschreitung]"));
        QCOMPARE(cell(2, Dravolink::TrafficModel::Link), QStringLiteral("seriell"));
        QCOMPARE(cell(2, Dravolink::TrafficModel::Message), QStringLiteral("[verspätet, 12 Bytes verworfen] RES:0"));
        // Only the failure is translated. The placeholder for file data stays as written.
        QCOMPARE(cell(3, Dravolink::TrafficModel::Message), QStringLiteral("[abgebrochen] [5 of 9 bytes of file data]"));
        // What the window copies is the log's line.
        QCOMPARE(model.allLines().toUtf8(), english);
    }
};

// LANGUAGE is set here, before the application is made, because germanDesktop depends on Qt
// reading it at start-up.
int main(int argc, char **argv)
{
    // A German desktop; the program's choice by the other settings is checked on --help.
    qputenv("LANGUAGE", "de");
    // Other variables such as LC_ALL and LANG are checked only through a separate process, in
    // helpInDesktopLanguage.
    return TestSupport::run<TestLanguage>(argc, argv);
}

#include "test_language.moc"
