/*
 * Shows the changes recorded in the audit trail in a table. ChangesModel holds the rows,
 * readChanges builds them from the file, and ChangesWindow decides when to read. refresh runs
 * readChanges on a QThread with a copy of the current filter. When the thread finishes, the window
 * either starts over, if refresh was called meanwhile, or passes the result to readDone. readDone
 * swaps the rows into the model, keeps the operator's selection and scroll place, extends the
 * controller list and updates the summary. A file watcher and two single-shot timers pace the
 * readings, and the rows swapped out are freed by the next reading's thread.
 */
#include "app/changes/changes_window.h"
#include "app/remembered.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QThread>

#include <algorithm>
#include <climits>

namespace Dravolink {

// ---------------------------------------------------------------------------------
// The rows

ChangesModel::ChangesModel(QObject *parent) : QAbstractTableModel(parent) { }

int ChangesModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, so a view never looks for children.
    return parent.isValid() ? 0 : int(rows.size());
}

int ChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString ChangesModel::header(int column)
{
    switch (column) {
    case TimeColumn:
        return tr("Time");
    case UserColumn:
        return tr("User");
    case ControllerColumn:
        return tr("Controller");
    case OperationColumn:
        return tr("Operation");
    case TargetColumn:
        return tr("Target");
    case ChangeColumn:
        return tr("Before -> after");
    case ResultColumn:
        return tr("Result");
    case ReasonColumn:
        return tr("Reason");
    }
    // A column outside the enum gets an empty header instead of failing.
    return QString();
}

QString ChangesModel::text(int row, int column) const
{
    const Audit::EntryText &t = rows.at(std::size_t(row)).text;
    switch (column) {
    case TimeColumn:
        return t.timeText();
    case UserColumn:
        return t.user;
    case ControllerColumn:
        return t.controller;
    case OperationColumn:
        return t.operation;
    case TargetColumn:
        return t.target;
    case ChangeColumn:
        return t.change;
    case ResultColumn:
        return t.result;
    case ReasonColumn:
        return t.reason;
    }
    return QString();
}

QVariant ChangesModel::data(const QModelIndex &index, int role) const
{
    // A row past the end gives no data before text() can reach rows.at, which throws on it.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    // The tooltip holds what a narrow column cuts off.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return QVariant();
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return header(section);
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

std::vector<ChangesModel::Row> ChangesModel::setRows(std::vector<Row> fresh)
{
    // The reset makes every view drop its indexes before the swap. The old rows go back to the
    // caller, which decides on which thread they are freed.
    beginResetModel();
    std::swap(rows, fresh);
    endResetModel();
    return fresh;
}

QString ChangesModel::csv(const QList<int> &which) const
{
    QStringList headers;
    for (int c = 0; c < ColumnCount; ++c)
        headers << header(c);
    // The header row always comes first, so an empty list of rows still gives a file with headers.
    QList<QStringList> lines{headers};
    for (int i : which) {
        const Audit::EntryText &t = rows.at(std::size_t(i)).text;
        // What came from a controller or an operator may begin with anything: kept as text.
        lines << QStringList{isoWithOffset(t.time, Qt::ISODateWithMs),
                             csvCell(t.user, true),
                             csvCell(t.controller, true),
                             csvCell(t.operation, false),
                             csvCell(t.target, true),
                             csvCell(t.change, true),
                             csvCell(t.result, false),
                             csvCell(t.reason, true)};
    }
    return csvText(lines);
}

// ---------------------------------------------------------------------------------
// Reading

ChangesRead readChanges(const QString &path, const Audit::Filter &filter, qsizetype most, const std::atomic_bool &stop)
{
    ChangesRead read;
    // Without a file only missing is set, so the summary says nothing was recorded instead of
    // showing an error.
    if (!QFileInfo::exists(path)) {
        read.missing = true;
        return read;
    }
    Audit::Reader reader(path, filter);
    // Only the rows held are given their texts: a long trail costs its reading, not its texts.
    Audit::Listing listing(most);
    // The flag is tested between entries, so a stopped reading ends after the entry in hand.
    // Relaxed order is enough because the flag carries no data with it.
    while (!stop.load(std::memory_order_relaxed)) {
        std::optional<Audit::Reader::Entry> entry = reader.next();
        // No more entries: the loop ends, and whatever the reader met is taken from it below.
        if (!entry)
            break;
        listing.add(entry->line, std::move(entry->fields));
    }
    // Counts every entry that passed the filter, including those the listing has dropped for newer
    // ones; showSummary compares it with the rows held.
    read.matched = listing.count();
    read.skipped = reader.skipped();
    read.error = reader.error();
    read.rows = listing.rows();
    // A set, so a controller met on many rows is listed once.
    QSet<QString> controllers;
    for (const ChangesModel::Row &row : read.rows) {
        // The filter takes a name, an address or a serial device's text.
        const QJsonObject o = row.controller.toObject();
        // The controller field may be text or an object. An object gives an empty toString, text
        // gives an empty object, and empty names are skipped.
        for (const QString &name : {row.controller.toString(), o.value(QLatin1String("name")).toString(),
                                    o.value(QLatin1String("address")).toString()}) {
            if (!name.isEmpty())
                controllers.insert(name);
        }
    }
    // Sorted, so the filter's list keeps one order from reading to reading.
    read.controllers = controllers.values();
    read.controllers.sort();
    return read;
}

// ---------------------------------------------------------------------------------
// The window

ChangesWindow::ChangesWindow(const QString &trailPath, QWidget *parent)
    : QWidget(parent, Qt::Window), path(trailPath)
{
    setObjectName(QStringLiteral("ChangesWindow"));
    setWindowTitle(tr("Changes"));
    // Opened anew each time: a long trail's rows are not kept while nobody looks.
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this window never ends the program, even when it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    model = new ChangesModel(this);

    TrailLabel = new QLabel(tr("Trail: %1").arg(QDir::toNativeSeparators(path)), this);
    TrailLabel->setObjectName(QStringLiteral("TrailLabel"));
    TrailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    ControllerLabel = new QLabel(tr("C&ontroller:"), this);
    ControllerIn = new QComboBox(this);
    ControllerIn->setObjectName(QStringLiteral("ControllerIn"));
    // Editable so that any name can be typed; NoInsert keeps typed text out of the list, which
    // only readDone fills.
    ControllerIn->setEditable(true);
    ControllerIn->setInsertPolicy(QComboBox::NoInsert);
    ControllerIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ControllerIn->setMinimumContentsLength(24);
    ControllerIn->lineEdit()->setPlaceholderText(tr("all controllers"));
    // The empty first entry means no controller filter, the same as clearing the text.
    ControllerIn->addItem(QString());
    ControllerLabel->setBuddy(ControllerIn);

    SinceOn = new QCheckBox(tr("&Since:"), this);
    SinceOn->setObjectName(QStringLiteral("SinceOn"));
    // Starts at today's midnight but disabled: the time filter counts only once SinceOn is
    // checked.
    SinceIn = new QDateTimeEdit(QDateTime(QDate::currentDate(), QTime(0, 0)), this);
    SinceIn->setObjectName(QStringLiteral("SinceIn"));
    SinceIn->setAccessibleName(tr("Since"));
    SinceIn->setCalendarPopup(true);
    SinceIn->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    SinceIn->setEnabled(false);

    RefreshBut = new QPushButton(tr("&Refresh"), this);
    RefreshBut->setObjectName(QStringLiteral("RefreshBut"));
    RefreshBut->setToolTip(
        tr("Read the trail again (%1)").arg(QKeySequence(QKeySequence::Refresh).toString(QKeySequence::NativeText)));

    Entries = new QTableView(this);
    Entries->setObjectName(QStringLiteral("Entries"));
    Entries->setAccessibleName(tr("Changes"));
    Entries->setModel(model);
    Entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    Entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Entries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Entries->setTabKeyNavigation(false); // Tab leaves the table for the controls below
    Entries->setAlternatingRowColors(true);
    Entries->setWordWrap(false);
    Entries->verticalHeader()->hide();
    QHeaderView *header = Entries->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionsMovable(true);
    const QFontMetrics fm = Entries->fontMetrics();
    // The header margin on both sides plus one average character.
    const int pad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + fm.averageCharWidth();
    const auto width = [&](int column, const QString &widest) {
        // The wider of the sample and the header's own text, so a longer translated header is not
        // cut.
        const int text = std::max(fm.horizontalAdvance(widest), fm.horizontalAdvance(ChangesModel::header(column)));
        header->resizeSection(column, text + pad);
    };
    // Samples of wide usual values. The reason column has none because it is the last section and
    // stretches.
    width(ChangesModel::TimeColumn, QStringLiteral("0000-00-00 00:00:00"));
    width(ChangesModel::UserColumn, QStringLiteral("operator0"));
    width(ChangesModel::ControllerColumn, QStringLiteral("ZT-Controller-00 255.255.255.255"));
    width(ChangesModel::OperationColumn, QStringLiteral("writeObjectFields"));
    width(ChangesModel::TargetColumn, QStringLiteral("kind=counter number=00"));
    width(ChangesModel::ChangeColumn, QStringLiteral("Text=Lot 4711 -> Text=Lot 4712"));
    width(ChangesModel::ResultColumn, QStringLiteral("refused"));

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setWordWrap(true);
    CopyBut = new QPushButton(tr("&Copy"), this);
    CopyBut->setObjectName(QStringLiteral("CopyBut"));
    CopyBut->setToolTip(tr("Copy the selected changes, or all shown, as text"));
    SaveBut = new QPushButton(tr("Save as CS&V..."), this);
    SaveBut->setObjectName(QStringLiteral("SaveBut"));
    SaveBut->setToolTip(tr("Save the changes shown to a CSV file"));
    for (QPushButton *b : {RefreshBut, CopyBut, SaveBut})
        b->setAutoDefault(true); // Enter presses the focused button

    auto *filters = new QHBoxLayout;
    filters->addWidget(ControllerLabel);
    filters->addWidget(ControllerIn, 1);
    filters->addSpacing(fm.averageCharWidth() * 2);
    filters->addWidget(SinceOn);
    filters->addWidget(SinceIn);
    filters->addStretch(1);
    filters->addWidget(RefreshBut);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Summary, 1);
    bottom->addWidget(CopyBut);
    bottom->addWidget(SaveBut);
    auto *column = new QVBoxLayout(this);
    column->addWidget(TrailLabel);
    column->addLayout(filters);
    column->addWidget(Entries, 1);
    column->addLayout(bottom);

    // Window-wide shortcuts: they fire wherever the focus is inside this window.
    const auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &handler) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut(QKeySequence::Save, [this] { SaveBut_Click(); });
    shortcut(QKeySequence::Refresh, [this] { refresh(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Copy where the table has the focus; the filter's text keeps its own.
    auto *copy = new QAction(Entries);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ChangesWindow::CopyBut_Click);
    Entries->addAction(copy);

    // A filter being typed is read once it rests, not at every key.
    filterPause.setSingleShot(true);
    // Pauses 300 ms after the last change, so "ab" typed quickly starts one reading, not two.
    filterPause.setInterval(300);
    connect(&filterPause, &QTimer::timeout, this, &ChangesWindow::refresh);
    // Each change restarts the timer, so only the last change of a burst leads to a reading.
    connect(ControllerIn, &QComboBox::currentTextChanged, &filterPause, qOverload<>(&QTimer::start));
    connect(SinceIn, &QDateTimeEdit::dateTimeChanged, &filterPause, qOverload<>(&QTimer::start));
    // The check box reads at once with no pause, since one click is not a burst.
    connect(SinceOn, &QCheckBox::toggled, this, [this](bool on) {
        SinceIn->setEnabled(on);
        refresh();
    });
    follow.setSingleShot(true);
    connect(&follow, &QTimer::timeout, this, &ChangesWindow::refresh);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &ChangesWindow::trailChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ChangesWindow::trailChanged);
    connect(RefreshBut, &QPushButton::clicked, this, &ChangesWindow::refresh);
    connect(CopyBut, &QPushButton::clicked, this, &ChangesWindow::CopyBut_Click);
    connect(SaveBut, &QPushButton::clicked, this, &ChangesWindow::SaveBut_Click);

    // The default width covers every column but the stretching last one, plus about 30 characters
    // for it; the height is 30 lines.
    int columns = 0;
    for (int c = 0; c < ChangesModel::ReasonColumn; ++c)
        columns += header->sectionSize(c);
    resize(columns + fm.averageCharWidth() * 30, fm.height() * 30);
    // Restored after the default size, so a remembered geometry wins; an empty value leaves the
    // default.
    restoreGeometry(Remembered::value(GeometryKey).toByteArray());
    header->restoreState(Remembered::value(ColumnsKey).toByteArray());
}

ChangesWindow::~ChangesWindow()
{
    // A reading under way stops at its next entry; what it found has nowhere to go.
    if (worker) {
        // Disconnected first, so finished never reaches a window being destroyed.
        worker->disconnect(this);
        stopReading->store(true);
        // The thread is a child of this window and must not be destroyed while running, so the
        // destructor waits for it to return.
        worker->wait();
    }
}

Audit::Filter ChangesWindow::filter() const
{
    Audit::Filter f;
    // Trimmed, so blanks alone count as no controller filter, both here and in showSummary.
    f.controller = ControllerIn->currentText().trimmed();
    if (SinceOn->isChecked())
        f.since = SinceIn->dateTime();
    return f;
}

void ChangesWindow::refresh()
{
    filterPause.stop();
    follow.stop();
    if (worker) {
        // The reading under way is of what no longer holds: it stops, and another starts.
        stopReading->store(true);
        // The finished handler sees readAgain and calls refresh again, so the filter as it stands
        // by then is read and the stopped result is dropped.
        readAgain = true;
        return;
    }
    readAgain = false;
    // Only the first reading shows this; later ones keep the last summary until their own is
    // ready.
    if (Summary->text().isEmpty())
        Summary->setText(tr("Reading the trail..."));
    // Shared, because the lambda and the finished handler outlive this call and the result
    // outlives the thread.
    auto stop = std::make_shared<std::atomic_bool>(false);
    auto read = std::make_shared<ChangesRead>();
    stopReading = stop;
    // old takes over retired, so the rows shown before are freed on the worker thread. The path,
    // filter and limit are captured by value, so the thread reads no widget.
    worker = QThread::create([read, stop, old = std::exchange(retired, {}), trail = path, f = filter(), most = mostRows] {
        if (old)
            old->clear();
        *read = readChanges(trail, f, most, *stop);
    });
    worker->setObjectName(QStringLiteral("changes"));
    worker->setParent(this);
    // finished is emitted on the worker's thread; with this window as context, the handler runs on
    // the window's thread.
    connect(worker, &QThread::finished, this, [this, read] {
        worker->deleteLater();
        worker = nullptr;
        // Measured from readTime.start below, a stopped reading included; trailChanged scales its
        // pause by it.
        lastReadMs = readTime.elapsed();
        if (readAgain) {
            refresh();
            return;
        }
        // A stopped-and-restarted reading never gets here, so the table only ever shows a complete
        // result.
        readDone(std::move(*read));
        // What came while it was read is read next, after the pause.
        trailChanged();
    });
    // Started just before the thread so that lastReadMs covers only the reading.
    readTime.start();
    // The trail as it was when this reading began: a change after it is read again.
    readState = trailState();
    // Watched again at each reading, so a trail created since the last one has its file added.
    watchTrail();
    // Low priority, so a long trail gives way to the window's own thread.
    worker->start(QThread::LowPriority);
}

void ChangesWindow::readDone(ChangesRead read)
{
    // The operator's place: the rows chosen stay chosen, and a table at its end follows.
    QScrollBar *bar = Entries->verticalScrollBar();
    // Taken before the rows change. An empty table counts as at its end, so the first reading
    // opens on the newest rows.
    const bool atEnd = model->rowCount() == 0 || bar->value() == bar->maximum();
    // Rows are matched by their line in the file, not by their index, which can point at another
    // entry after a re-read.
    QSet<qint64> chosen;
    for (int r : selectedRows())
        chosen.insert(model->at(r).line);
    const int current = Entries->currentIndex().isValid() ? Entries->currentIndex().column() : 0;

    // The rows shown before are freed by the next reading, on its thread: a hundred thousand
    // of them take longer to free than a repaint may wait.
    retired = std::make_shared<std::vector<ChangesModel::Row>>(model->setRows(std::move(read.rows)));
    if (!chosen.isEmpty()) {
        // One range for each run of chosen rows: a whole table chosen is one range, not many.
        QItemSelection again;
        int first = -1;
        // r runs one past the end so a run that reaches the last row is closed; chosen rows 2, 3,
        // 4 and 7 give the ranges 2-4 and 7-7.
        for (int r = 0; r <= model->rowCount(); ++r) {
            const bool take = r < model->rowCount() && chosen.contains(model->at(r).line);
            if (take && first < 0)
                first = r;
            if (!take && first >= 0) {
                again.select(model->index(first, 0), model->index(r - 1, ChangesModel::ColumnCount - 1));
                first = -1;
            }
        }
        Entries->selectionModel()->select(again, QItemSelectionModel::Select);
        // The current index goes to the first chosen row, in the column the operator was in;
        // NoUpdate keeps the selection made above.
        if (!again.isEmpty())
            Entries->selectionModel()->setCurrentIndex(model->index(again.constFirst().top(), current),
                                                       QItemSelectionModel::NoUpdate);
    }
    if (atEnd)
        Entries->scrollToBottom();

    // The list only grows: a controller missing from this reading's rows stays offered.
    QStringList known = controllers;
    for (const QString &c : read.controllers) {
        if (!known.contains(c))
            known << c;
    }
    // Rebuilt only when new names came, so a reading without any leaves the box and its open popup
    // alone.
    if (known.size() != controllers.size()) {
        known.sort();
        controllers = known;
        const QString typed = ControllerIn->currentText();
        // Signals held: clearing the box changes its text, which would otherwise restart
        // filterPause and read again.
        const QSignalBlocker hold(ControllerIn);
        ControllerIn->clear();
        ControllerIn->addItem(QString());
        ControllerIn->addItems(controllers);
        // The text typed before comes back, even one that matches no item.
        ControllerIn->setEditText(typed);
    }
    showSummary(read);
    emit refreshed();
}

void ChangesWindow::showSummary(const ChangesRead &read)
{
    // Caps counts at INT_MAX because %Ln takes an int.
    const auto count = [](qint64 n) { return int(std::min<qint64>(n, INT_MAX)); };
    const Audit::Filter f = filter();
    // Whether any filter is on decides between "nothing recorded" and "nothing matches" when no
    // row passed.
    const bool filtered = !f.controller.isEmpty() || f.since.isValid();
    QString text;
    // The cases are tried in order: error, no trail or an empty unfiltered one, no match, more
    // matched than held, then one or many. For example, 250000 matched with 100000 rows held gives
    // "The newest 100,000 of 250,000 changes".
    if (!read.error.isEmpty())
        text = tr("The trail cannot be read: %1").arg(read.error);
    else if (read.missing || (read.matched == 0 && read.skipped == 0 && !filtered))
        text = tr("No changes have been recorded yet.");
    else if (read.matched == 0)
        text = tr("No changes match the filter.");
    else if (read.matched > model->rowCount())
        text = tr("The newest %L1 of %Ln changes; the filters reach the older ones.", nullptr, count(read.matched))
                   .arg(model->rowCount());
    else if (read.matched == 1)
        text = tr("1 change");
    else
        text = tr("%Ln changes", nullptr, count(read.matched));
    // The skipped-lines note is added to whichever text came above, even an error.
    if (read.skipped == 1)
        text += u' ' + tr("1 line of the trail is no entry (cut short or not JSON); ztctl audit verify names it.");
    else if (read.skipped > 1)
        text += u' '
            + tr("%Ln lines of the trail are no entries (cut short or not JSON); ztctl audit verify names them.",
                 nullptr, count(read.skipped));
    // A reading that finds the same leaves the label untouched.
    if (Summary->text() != text)
        Summary->setText(text);
}

void ChangesWindow::watchTrail()
{
    // The file where it is, and its folder, for a trail that comes or is put anew.
    const QFileInfo info(path);
    // The folder is watched even when the file is missing, so the trail's creation is seen; the
    // file joins once it exists.
    QStringList wanted{info.absolutePath()};
    if (info.exists())
        wanted << info.absoluteFilePath();
    for (const QString &p : wanted) {
        // Only paths that exist and are not yet watched are added, so repeated calls leave the
        // watcher as it is.
        if (!watcher.files().contains(p) && !watcher.directories().contains(p) && QFileInfo::exists(p))
            watcher.addPath(p);
    }
}

ChangesWindow::TrailState ChangesWindow::trailState() const
{
    const QFileInfo info(path);
    // Size and time are read only for an existing file. A missing trail gives false, -1 and an
    // invalid time, which equals a default TrailState.
    return {info.exists(), info.exists() ? info.size() : -1, info.exists() ? info.lastModified() : QDateTime()};
}

void ChangesWindow::trailChanged()
{
    // A change while the trail is read is seen when the reading ends; whatever else changes
    // in the trail's folder leaves the trail as it was read.
    if (!isVisible() || worker || follow.isActive() || trailState() == readState)
        return;
    // At least FollowDelayMs, or four times the last reading: a 2 s reading waits 8 s, a 100 ms
    // one waits 1 s.
    follow.start(int(std::max<qint64>(FollowDelayMs, 4 * lastReadMs)));
}

QList<int> ChangesWindow::selectedRows() const
{
    QList<int> chosen;
    for (const QModelIndex &index : Entries->selectionModel()->selectedRows())
        chosen << index.row();
    // Sorted, so copied rows come in table order whatever order the selection model gives them.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

QList<int> ChangesWindow::allRows() const
{
    QList<int> all;
    all.reserve(model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r)
        all << r;
    return all;
}

void ChangesWindow::CopyBut_Click()
{
    // Nothing chosen: every change shown.
    const QList<int> chosen = selectedRows();
    QGuiApplication::clipboard()->setText(tabText(*model, chosen.isEmpty() ? allRows() : chosen));
}

void ChangesWindow::SaveBut_Click()
{
    // An empty name means the choice was cancelled. Every row held is saved, whatever the
    // selection.
    const QString file = chooseSaveFile(this);
    if (!file.isEmpty())
        saveCsvFile(this, file, model->csv(allRows()));
}

void ChangesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing reads the trail anew, since hiding emptied the watcher and stopped following.
    refresh();
}

void ChangesWindow::hideEvent(QHideEvent *event)
{
    // Saved on hiding; a close hides the window before WA_DeleteOnClose deletes it, so the
    // geometry is saved then too.
    Remembered::setValue(GeometryKey, saveGeometry());
    Remembered::setValue(ColumnsKey, Entries->horizontalHeader()->saveState());
    // Nobody looks: the trail may change as it will.
    follow.stop();
    // The watcher stays empty until the next showing, when refresh adds the paths again through
    // watchTrail.
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    QWidget::hideEvent(event);
}

} // namespace Dravolink
