/*
 * A window that lists controllers in a sortable table, watches each one through a Devices::Line
 * entry and shows their state and jobs. start() obtains the password, reloads the remembered
 * hand-added addresses, watches every row and begins a background search; searchDone adds what it
 * found and drops rows that are neither added by hand, found again nor online. The watches and
 * addressOf maps keep address and Line id in step, so every watch is added through watch() and
 * removed through unwatch(). Closing logs every controller out and remembers the layout, while the
 * rows stay for the next start().
 */
#include "app/line/line_overview.h"
#include "app/remembered.h"
#include "app/widgets/table_export.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace Dravolink {

using Devices::ControllerState;

namespace {

QString title()
{
    return LineOverview::tr("Line overview");
}

// Remembered keys for the hand-added addresses, the poll interval, the window geometry, the header
// state and the toolbar state.
const QString AddressesKey = QStringLiteral("LineOverview/addresses");
const QString IntervalKey = QStringLiteral("LineOverview/interval");
const QString GeometryKey = QStringLiteral("LineOverview/geometry");
const QString ColumnsKey = QStringLiteral("LineOverview/columns");
const QString ToolBarsKey = QStringLiteral("LineOverview/toolbars");

// An IPv4 address in the form the rows use, or "" when the text is none.
QString normalAddress(const QString &text)
{
    const QHostAddress address(text.trimmed());
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return QString();
    return address.toString();
}

} // namespace

std::optional<QString> askLinePassword(QWidget *parent, const QString &label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title(), label, QLineEdit::Password, QString(), &ok);
    // Cancel gives nullopt; an accepted field, even an empty one, is returned as typed.
    if (!ok)
        return std::nullopt;
    return text;
}

LineOverview::LineOverview(const LineSettings &lineSettings, QWidget *parent)
    : QMainWindow(parent), settings(lineSettings)
{
    setObjectName(QStringLiteral("LineOverview"));
    setWindowTitle(title());
    // Closing this window alone does not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    model = new LineModel(this);
    line = new Devices::Line(this);
    connect(line, &Devices::Line::changed, this, &LineOverview::stateChanged);
    // What the controller held may have changed while it was away.
    connect(line, &Devices::Line::connected, this, [this](Devices::Line::Id id) { check(addressOf.value(id)); });
    buildControls();
    // Both builders run before the interval and the header are restored, since the restoring code
    // reads the widgets they create.
    buildJobControls();

    bool ok = false;
    const int remembered = Remembered::value(IntervalKey).toInt(&ok);
    // A remembered interval wins; if it is missing or not a number, toInt fails and the settings'
    // interval is used.
    IntervalIn->setValue(ok ? remembered : int(settings.interval.count()));
    QHeaderView *header = Controllers->horizontalHeader();
    // The operator's widths, order and sort; what does not fit this table is passed over.
    if (header->restoreState(Remembered::value(ColumnsKey).toByteArray()))
        Controllers->sortByColumn(header->sortIndicatorSection(), header->sortIndicatorOrder());
    restoreGeometry(Remembered::value(GeometryKey).toByteArray());
    restoreState(Remembered::value(ToolBarsKey).toByteArray());
    // Connected after the restored value is set, so restoring it neither calls setInterval nor
    // writes the value back.
    connect(IntervalIn, &QSpinBox::valueChanged, this, [this](int ms) { setInterval(ms); });
    restoreJobs();
    if (!settings.job.isEmpty())
        setLineJob(settings.job);
}

LineOverview::~LineOverview()
{
    // Every watch finishes the exchange it is in, logs out and ends on its own thread; the
    // overview waits for none of them.
    stopAll();
}

void LineOverview::buildControls()
{
    Controllers = new QTableView(this);
    Controllers->setObjectName(tr("Controllers"));
    Controllers->setAccessibleName(tr("Controllers"));
    sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model);
    // The proxy sorts by SortRole, so numbers and addresses sort by value instead of as text.
    sorted->setSortRole(LineModel::SortRole);
    Controllers->setModel(sorted);
    Controllers->setSortingEnabled(true);
    Controllers->sortByColumn(LineModel::AddressColumn, Qt::AscendingOrder);
    Controllers->setSelectionBehavior(QAbstractItemView::SelectRows);
    Controllers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Controllers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Controllers->setTabKeyNavigation(false); // Tab leaves the table for the controls below
    Controllers->setAlternatingRowColors(true);
    Controllers->verticalHeader()->hide();
    Controllers->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = Controllers->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSectionsMovable(true);
    const QFontMetrics fm = Controllers->fontMetrics();
    // Room for the margins and the sort mark beside the widest text a column holds.
    const int pad = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + style()->pixelMetric(QStyle::PM_HeaderMarkSize)
        + fm.averageCharWidth();
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Each column is as wide as the larger of a sample of its widest text and its header, plus
    // pad.
    const auto width = [&](int column, const QString &widest) {
        header->resizeSection(column, std::max(fm.horizontalAdvance(widest), fm.horizontalAdvance(LineModel::header(column))) + pad);
    };
    width(LineModel::ControllerColumn, QStringLiteral("ZT-Controller-00"));
    width(LineModel::AddressColumn, QStringLiteral("255.255.255.255"));
    const QString widestLink = LineModel::linkText(ControllerState::Link::Disconnected, true);
    // The Link column also needs room for the sign shown beside a link that is not online.
    header->resizeSection(LineModel::LinkColumn, fm.horizontalAdvance(widestLink) + icon + pad);
    width(LineModel::PrintingColumn, LineModel::tr("printing"));
    width(LineModel::FileColumn, QStringLiteral("FILENAME00"));
    width(LineModel::CountColumn, QStringLiteral("00000000"));
    width(LineModel::RateColumn, QStringLiteral("0000"));
    width(LineModel::ClockColumn, QStringLiteral("+0000 s"));
    width(LineModel::RoundTripColumn, QStringLiteral("0000 ms"));
    // A Differs mark with 100 differences gives the widest Job word, with a three-digit count; the
    // path only has to be non-empty for jobText to answer.
    LineModel::JobMark differs;
    differs.path = QStringLiteral("-");
    differs.state = LineModel::JobMark::State::Differs;
    differs.differences = QStringList(100, QString());
    width(LineModel::JobColumn, LineModel::jobText(differs));
    // Widened by one icon for the warning sign of a row that differs.
    header->resizeSection(LineModel::JobColumn, header->sectionSize(LineModel::JobColumn) + icon);
    // Beside the link: whether a controller is fit to print the right code is read with
    // whether it is there at all.
    header->moveSection(header->visualIndex(LineModel::JobColumn), header->visualIndex(LineModel::LinkColumn) + 1);

    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));

    auto *addressLabel = new QLabel(tr("&Address:"), this);
    AddressIn = new QLineEdit(this);
    AddressIn->setObjectName(QStringLiteral("AddressIn"));
    AddressIn->setPlaceholderText(QStringLiteral("192.168.1.20"));
    addressLabel->setBuddy(AddressIn);
    AddBut = new QPushButton(tr("A&dd"), this);
    AddBut->setObjectName(QStringLiteral("AddBut"));
    RemoveBut = new QPushButton(tr("&Remove"), this);
    RemoveBut->setObjectName(QStringLiteral("RemoveBut"));
    RemoveBut->setEnabled(false);

    auto *intervalLabel = new QLabel(tr("&Interval:"), this);
    IntervalIn = new QSpinBox(this);
    IntervalIn->setObjectName(QStringLiteral("IntervalIn"));
    // The spin box takes its bounds from Line, so a value it holds is always one Line accepts.
    IntervalIn->setRange(int(Devices::Line::LeastInterval.count()), int(Devices::Line::MostInterval.count()));
    IntervalIn->setSingleStep(25);
    IntervalIn->setSuffix(tr(" ms"));
    IntervalIn->setAccelerated(true);
    intervalLabel->setBuddy(IntervalIn);

    SearchBut = new QPushButton(tr("&Search again"), this);
    SearchBut->setObjectName(QStringLiteral("SearchBut"));
    CopyBut = new QPushButton(tr("&Copy"), this);
    CopyBut->setObjectName(QStringLiteral("CopyBut"));
    SaveBut = new QPushButton(tr("Save as CS&V..."), this);
    SaveBut->setObjectName(QStringLiteral("SaveBut"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(addressLabel);
    controls->addWidget(AddressIn);
    controls->addWidget(AddBut);
    controls->addWidget(RemoveBut);
    controls->addSpacing(fm.averageCharWidth() * 2);
    controls->addWidget(intervalLabel);
    controls->addWidget(IntervalIn);
    controls->addStretch(1);
    controls->addWidget(SearchBut);
    controls->addWidget(CopyBut);
    controls->addWidget(SaveBut);

    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(Controllers, 1);
    layout->addWidget(Summary);
    layout->addLayout(controls);

    // Adds window-wide shortcuts as actions on the window itself.
    const auto shortcut = [this](const QKeySequence &keys, const std::function<void()> &handler) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut(QKeySequence::Save, [this] { SaveBut_Click(); });
    // Escape closes the window and so goes through closeEvent, which logs every controller out.
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // Copy where the table has the focus; the address field keeps its own.
    auto *copy = new QAction(Controllers);
    copy->setShortcut(QKeySequence::Copy);
    // With a widget shortcut, Copy and Delete act only while the table has the focus, so the same
    // keys still edit the address field.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &LineOverview::CopyBut_Click);
    Controllers->addAction(copy);
    auto *remove = new QAction(Controllers);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &LineOverview::RemoveBut_Click);
    Controllers->addAction(remove);

    connect(AddBut, &QPushButton::clicked, this, &LineOverview::AddBut_Click);
    connect(AddressIn, &QLineEdit::returnPressed, this, &LineOverview::AddBut_Click);
    connect(RemoveBut, &QPushButton::clicked, this, &LineOverview::RemoveBut_Click);
    connect(SearchBut, &QPushButton::clicked, this, &LineOverview::searchAgain);
    connect(CopyBut, &QPushButton::clicked, this, &LineOverview::CopyBut_Click);
    connect(SaveBut, &QPushButton::clicked, this, &LineOverview::SaveBut_Click);
    connect(Controllers, &QTableView::activated, this, &LineOverview::Controllers_Activated);
    connect(Controllers, &QWidget::customContextMenuRequested, this, &LineOverview::Controllers_ContextMenu);
    // Remove is enabled only when at least one selected row was added by hand; found rows cannot
    // be removed.
    connect(Controllers->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QList<int> chosen = selectedRows();
        RemoveBut->setEnabled(std::any_of(chosen.begin(), chosen.end(), [this](int r) { return model->at(r).handAdded; }));
    });
    // The summary follows row counts here; link changes reach it through stateChanged.
    connect(model, &QAbstractItemModel::rowsInserted, this, &LineOverview::showSummary);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &LineOverview::showSummary);

    showSummary();
    // Every column in view, with room for a short error.
    int columns = 0;
    // Every column but Error is counted; 40 average characters are added for a short error.
    for (int c = 0; c < LineModel::ColumnCount; ++c) {
        if (c != LineModel::ErrorColumn)
            columns += header->sectionSize(c);
    }
    resize(columns + fm.averageCharWidth() * 40, fm.height() * 24);
}

bool LineOverview::start()
{
    // A second call does nothing and reports success.
    if (started)
        return true;
    // A password from the settings is taken on every start; otherwise one asked for earlier is
    // reused.
    if (settings.password) {
        password = *settings.password;
    } else if (password.isNull()) {
        // Asked once; kept in memory for as long as the program runs, never written anywhere.
        const std::optional<QString> given =
            askPassword(parentWidget() ? parentWidget() : this, tr("Password of the controllers:"));
        // Cancel leaves the overview not started, and the caller gets false.
        if (!given)
            return false;
        // An accepted empty password is stored as an empty non-null string, so password.isNull()
        // stays false and it is not asked for again.
        password = given->isNull() ? QStringLiteral("") : *given;
    }
    started = true;
    checkTimer.start();
    for (const QString &text : Remembered::value(AddressesKey).toStringList()) {
        // Remembered addresses are normalised again; any that no longer parse as IPv4 are skipped.
        const QString address = normalAddress(text);
        if (!address.isEmpty())
            model->add(address, QString(), true);
    }
    // Rows kept from before the overview was last closed are watched again.
    for (const LineModel::Row &row : model->all())
        watch(row.address);
    searchAgain();
    return true;
}

void LineOverview::closeEvent(QCloseEvent *event)
{
    // Every controller is logged out; the rows stay for the next opening.
    rememberLayout();
    // Watches stop before started is cleared, so a search ending later finds the overview not
    // started and leaves the rows alone.
    stopAll();
    checkTimer.stop();
    started = false;
    QMainWindow::closeEvent(event);
}

void LineOverview::rememberLayout() const
{
    Remembered::setValue(GeometryKey, saveGeometry());
    Remembered::setValue(ColumnsKey, Controllers->horizontalHeader()->saveState());
    Remembered::setValue(ToolBarsKey, saveState());
}

QString LineOverview::passwordFor(const QString &address) const
{
    // A password set for the row overrides the common one.
    return rowPasswords.value(address, password);
}

void LineOverview::watch(const QString &address)
{
    // Each address has at most one watch.
    if (watches.contains(address))
        return;
    Devices::WatchSettings w;
    w.address = address;
    w.port = settings.tcpPort;
    w.endpoints = settings.endpoints;
    w.timeouts = settings.timeouts;
    // A new watch polls at the spin box's current interval.
    w.interval = std::chrono::milliseconds(IntervalIn->value());
    const Devices::Line::Id id = line->add(w, passwordFor(address));
    // The id is recorded both ways, so that signals from Line can be mapped back to a row and the
    // row can be mapped to its watch.
    watches.insert(address, id);
    addressOf.insert(id, address);
}

std::optional<Devices::Line::Id> LineOverview::watched(const QString &address) const
{
    const auto found = watches.constFind(address);
    if (found == watches.cend())
        return std::nullopt;
    return *found;
}

void LineOverview::stateChanged(Devices::Line::Id id, const ControllerState &state)
{
    // An id missing from addressOf gives "", which has no row, so update() ignores the state.
    const QString address = addressOf.value(id);
    // The summary counts links: a poll's new figures leave it as it is.
    const int row = model->find(address);
    // Read before update(), which overwrites the stored state.
    const bool linkChanged = row >= 0 && model->at(row).state.link != state.link;
    model->update(address, state);
    if (linkChanged) {
        // this-> calls the member function, not the local flag of the same name.
        this->linkChanged(address, state);
        showSummary();
    }
}

void LineOverview::unwatch(const QString &address)
{
    // Pending checks are dropped even for an address that has no watch.
    checks.remove(address);
    const std::optional<Devices::Line::Id> id = watched(address);
    if (!id)
        return;
    // It finishes the exchange it is in, logs out and ends on its own thread.
    line->remove(*id);
    watches.remove(address);
    addressOf.remove(*id);
    batchLost(address);
}

void LineOverview::stopAll()
{
    // An apply that was running ends on the controllers; its results have no window left.
    batch.reset();
    // keys() is a copy, which keeps the loop valid while unwatch removes entries from watches.
    for (const QString &address : watches.keys())
        unwatch(address);
}

quint64 LineOverview::polls(const QString &address) const
{
    const std::optional<Devices::Line::Id> id = watched(address);
    // An address without a watch reports 0 polls.
    return id ? line->polls(*id) : 0;
}

int LineOverview::interval() const
{
    return IntervalIn->value();
}

void LineOverview::setInterval(int ms)
{
    if (IntervalIn->value() != ms) {
        // For example, setInterval(500) with 250 showing sets the box, whose valueChanged calls
        // back with 500 and then applies and remembers it. An out-of-range value is clamped by the
        // box, and the clamped value is the one applied.
        IntervalIn->setValue(ms); // comes back here through valueChanged
        return;
    }
    line->setInterval(std::chrono::milliseconds(ms));
    Remembered::setValue(IntervalKey, ms);
}

bool LineOverview::addAddress(const QString &text)
{
    const QString address = normalAddress(text);
    if (address.isEmpty())
        return false;
    // An address that the search already found becomes hand-added here and is remembered from now
    // on.
    model->add(address, QString(), true);
    remember();
    // Before start(), the row only waits; start() watches every row.
    if (started)
        watch(address);
    return true;
}

void LineOverview::AddBut_Click()
{
    if (!addAddress(AddressIn->text())) {
        QMessageBox::warning(this, title(),
                             tr("\"%1\" is not an IPv4 address in dotted decimal form.").arg(AddressIn->text()));
        AddressIn->setFocus();
        return;
    }
    // The field is cleared only on success, so rejected text stays there to be corrected.
    AddressIn->clear();
}

void LineOverview::RemoveBut_Click()
{
    QStringList gone;
    // Addresses are gathered first, because removing rows shifts the indices that selectedRows
    // returned.
    for (int r : selectedRows()) {
        if (model->at(r).handAdded)
            gone << model->at(r).address;
    }
    for (const QString &address : gone) {
        unwatch(address);
        model->remove(model->find(address));
        rowPasswords.remove(address);
        rowJobPaths.remove(address);
    }
    if (!gone.isEmpty()) {
        remember();
        rememberJobs();
    }
}

void LineOverview::remember() const
{
    QStringList handAdded;
    // Only hand-added addresses are remembered; found ones come back through the search.
    for (const LineModel::Row &row : model->all()) {
        if (row.handAdded)
            handAdded << row.address;
    }
    Remembered::setValue(AddressesKey, handAdded);
}

void LineOverview::searchAgain()
{
    // Only one search runs at a time, and its button stays disabled meanwhile.
    if (search)
        return;
    SearchBut->setEnabled(false);
    // The search waits for its quiet time and asks each name: on a thread of its own, so that
    // the window and the rows go on meanwhile.
    search = Devices::searchInBackground(settings.endpoints, settings.timeouts.nameQuery, {}, this,
                                         [this](const QList<Devices::Discovery::Found> &found) {
                                             // search is cleared in the callback, so the next
                                             // searchAgain can begin a new one.
                                             search = nullptr;
                                             SearchBut->setEnabled(true);
                                             searchDone(found);
                                         });
}

void LineOverview::searchDone(const QList<Devices::Discovery::Found> &found)
{
    // A search ending after close changes no rows; it only tells listeners that it is done.
    if (!started) {
        emit searched();
        return;
    }
    QStringList answered;
    for (const Devices::Discovery::Found &f : found) {
        const QString address = normalAddress(f.IP);
        if (address.isEmpty())
            continue;
        answered << address;
        model->add(address, f.Name, false);
        watch(address);
    }
    // A row the search no longer finds stays while it answers, and when added by hand.
    for (int r = int(model->all().size()) - 1; r >= 0; --r) {
        const LineModel::Row &row = model->at(r);
        if (row.handAdded || answered.contains(row.address) || row.state.online())
            continue;
        const QString address = row.address;
        unwatch(address);
        model->remove(r);
    }
    emit searched();
}

QList<int> LineOverview::selectedRows() const
{
    // In the order shown.
    QList<int> chosen;
    for (const int r : shownRows()) {
        // Rows are walked in view order and each is mapped to the proxy to test the selection, so
        // the result follows what is shown.
        if (Controllers->selectionModel()->isRowSelected(sorted->mapFromSource(model->index(r, 0)).row()))
            chosen << r;
    }
    return chosen;
}

QList<int> LineOverview::rowsOf(const QStringList &addresses) const
{
    QList<int> found;
    for (const QString &address : addresses) {
        if (const int r = model->find(address); r >= 0)
            found << r;
    }
    return found;
}

QList<int> LineOverview::shownRows() const
{
    QList<int> all;
    for (int r = 0; r < sorted->rowCount(); ++r)
        all << sorted->mapToSource(sorted->index(r, 0)).row();
    return all;
}

void LineOverview::CopyBut_Click()
{
    // Nothing chosen: the whole table.
    const QList<int> chosen = selectedRows();
    // The tab-separated text follows the view's order.
    QGuiApplication::clipboard()->setText(tabText(*model, chosen.isEmpty() ? shownRows() : chosen));
}

void LineOverview::SaveBut_Click()
{
    const QString path = chooseSaveFile(this);
    if (path.isEmpty())
        return;
    // The file holds every shown row in the view's order; the selection is not used.
    saveCsvFile(this, path, model->csv(shownRows()));
}

void LineOverview::Controllers_Activated(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The proxy index is mapped to the model's row before the row is read.
    const int r = sorted->mapToSource(index).row();
    // The Job cell tells how the controller stands against its job; the others connect.
    if (index.column() == LineModel::JobColumn && !model->at(r).job.path.isEmpty()) {
        showRowJob(r);
        return;
    }
    const QString address = model->at(r).address;
    // The main window is asked to connect using the address, the name the Controller cell shows
    // and that row's password.
    emit connectRequested(address, model->text(r, LineModel::ControllerColumn), passwordFor(address));
}

void LineOverview::Controllers_ContextMenu(const QPoint &at)
{
    // A right click on empty space falls back to the current cell.
    const QModelIndex index = Controllers->indexAt(at).isValid() ? Controllers->indexAt(at) : Controllers->currentIndex();
    if (!index.isValid())
        return;
    const int r = sorted->mapToSource(index).row();
    QMenu menu(this);
    QAction *connectMain = menu.addAction(tr("&Connect main window"));
    QAction *setPassword = menu.addAction(tr("&Password..."));
    QAction *remove = menu.addAction(tr("&Remove"));
    remove->setEnabled(model->at(r).handAdded);
    const QString address = model->at(r).address;
    const LineModel::Row &row = model->at(r);
    const bool online = row.state.online();
    menu.addSeparator();
    QAction *details = menu.addAction(tr("Job &details..."));
    details->setEnabled(!row.job.path.isEmpty());
    QAction *ownJob = menu.addAction(tr("&Job for this controller..."));
    ownJob->setEnabled(!applying());
    QAction *lineJobToo = menu.addAction(tr("Use the &line's job"));
    lineJobToo->setEnabled(!applying() && rowJobPaths.contains(address));
    QAction *apply = menu.addAction(tr("&Apply job..."));
    apply->setEnabled(!applying() && !row.job.path.isEmpty());
    QAction *save = menu.addAction(tr("&Save setup as job..."));
    save->setEnabled(online);
    // The rows chosen with it, or it alone; by address, since rows may come and go and move
    // while the menu is open.
    QStringList chosenAddresses;
    const QList<int> chosenRows = selectedRows();
    // If the clicked row is part of the selection, the action covers every selected row; otherwise
    // it covers that row alone.
    for (int c : chosenRows.contains(r) ? chosenRows : QList<int>{r})
        chosenAddresses << model->at(c).address;

    QAction *chosen = menu.exec(Controllers->viewport()->mapToGlobal(at));
    // exec() runs its own event loop, so every branch looks the row up again by address. Remove is
    // exempted here and checked again in its own branch.
    if (chosen && chosen != remove && model->find(address) < 0)
        return; // the row went while the menu was open
    if (chosen == connectMain)
        Controllers_Activated(sorted->mapFromSource(model->index(model->find(address), LineModel::ControllerColumn)));
    else if (chosen == details)
        showRowJob(model->find(address));
    else if (chosen == ownJob)
        askRowJob(model->find(address));
    else if (chosen == lineJobToo)
        setRowJob(address, QString());
    else if (chosen == apply)
        applyJobs(rowsOf(chosenAddresses));
    else if (chosen == save)
        saveSetupAsJob(model->find(address));
    else if (chosen == setPassword)
        askRowPassword(model->find(address));
    else if (chosen == remove && model->find(address) >= 0) {
        // Selects the clicked row and then removes through RemoveBut_Click, which acts on the
        // selection and skips any row not added by hand.
        Controllers->selectRow(index.row());
        RemoveBut_Click();
    }
}

void LineOverview::askRowPassword(int row)
{
    const QString address = model->at(row).address;
    const std::optional<QString> given = askPassword(this, tr("Password of %1:").arg(address));
    // Cancel keeps whatever password the row had.
    if (given)
        setRowPassword(address, *given);
}

void LineOverview::setRowPassword(const QString &address, const QString &rowPassword)
{
    rowPasswords.insert(address, rowPassword);
    // A watched row gets the new password at once; otherwise it is stored and used when the row is
    // next watched.
    if (const std::optional<Devices::Line::Id> id = watched(address))
        line->setPassword(*id, rowPassword);
}

void LineOverview::showSummary()
{
    int online = 0;
    for (const LineModel::Row &row : model->all())
        online += row.state.online() ? 1 : 0;
    const int all = int(model->all().size());
    // %n picks the plural form from the number of rows; the online and not-online counts fill %1
    // and %2.
    QString text = all == 0
        ? tr("No controllers yet.")
        : tr("%n controllers, %1 online, %2 not online", nullptr, all).arg(online).arg(all - online);
    // The job clause appears only when at least one row has a job.
    if (all > 0 && model->anyJob()) {
        const int differing = model->differing();
        text = tr("%1, %2", "the summary, then how many differ from their job")
                   .arg(text, differing == 1 ? tr("1 differs from its job")
                                             : tr("%1 differ from their job").arg(differing));
    }
    // The label is set only when the text changes, since this runs on every link change and every
    // row insertion or removal.
    if (Summary->text() != text)
        Summary->setText(text);
}

} // namespace Dravolink
