// The line overview's jobs: assigned to the line or to a controller, compared with each
// controller on its own thread, applied after one confirmation, and a controller's setup saved.
#include "app/line/job_report.h"
#include "app/line/line_overview.h"
#include "app/remembered.h"
#include "object_edit/change_reason.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include <type_traits>
#include <utility>

namespace Dravolink {

using Devices::ControllerSession;
using Devices::ControllerState;
using Mark = LineModel::JobMark;

namespace {

// Settings key for the line's job path; an empty value means the line has no job.
const QString LineJobKey = QStringLiteral("LineOverview/job");
// "ADDRESS=PATH" each: an IPv4 address holds no "=".
const QString RowJobsKey = QStringLiteral("LineOverview/rowJobs");
// Default period of checkAll, used until setCheckInterval sets another.
constexpr std::chrono::minutes CheckEvery{1};

// Shared by the open and the save dialogs, so both offer the same extension first.
QString jobFilter()
{
    return LineOverview::tr("Job files (*.ztjob);;All files (*)");
}

// A check's or an apply's read-back, as the row shows it.
void showReport(Mark &mark, const Jobs::Report &report)
{
    // Every field the outcome sets is cleared first, so nothing from an earlier check or apply
    // stays on the row.
    mark.differences.clear();
    mark.note.clear();
    mark.step.clear();
    mark.checked = QDateTime::currentDateTime();
    // Matches and Verified show as Matches; Differs and NotVerified show as Differs with one line
    // per difference; Refused and Failed fall through to the error handling below.
    switch (report.result) {
    case Jobs::Result::Matches:
    case Jobs::Result::Verified:
        mark.state = Mark::State::Matches;
        return;
    case Jobs::Result::Differs:
    case Jobs::Result::NotVerified:
        mark.state = Mark::State::Differs;
        for (const Jobs::Difference &d : report.differences)
            mark.differences << d.line();
        return;
    case Jobs::Result::Refused:
    case Jobs::Result::Failed:
        break;
    }
    // Only Refused and Failed reach here; the note is the described error, or empty when the
    // report has none.
    mark.note = report.error ? Devices::describe(*report.error) : QString();
    // A job that cannot go to this controller was still compared with it before anything
    // was sent, and a refused write was read back: what differs is known.
    if (report.result != Jobs::Result::Refused || report.differences.isEmpty()) {
        // A Failed report, or a Refused one without differences, leaves the row NotChecked with
        // the error as its note.
        mark.state = Mark::State::NotChecked;
        return;
    }
    mark.state = Mark::State::Differs;
    for (const Jobs::Difference &d : report.differences)
        mark.differences << d.line();
}

// Indents each line by two spaces per depth and joins with newlines; for example, depth 2 turns
// "a" and "b" into four spaces before each. An empty list gives an empty string.
QString indented(const QStringList &lines, int depth)
{
    const QString indent(depth * 2, u' ');
    QStringList out;
    for (const QString &line : lines)
        out << indent + line;
    return out.join(u'\n');
}

} // namespace

QString chooseJobFile(QWidget *parent, const QString &caption)
{
    // A cancelled dialog returns an empty string, which every caller treats as "no file chosen".
    return QFileDialog::getOpenFileName(parent, caption, QDir::homePath(), jobFilter());
}

QString chooseJobSaveFile(QWidget *parent, const QString &suggested)
{
    // A dialog of its own rather than the static call: it adds ".ztjob" to a bare name before
    // it asks whether to overwrite, so that what it asked about is what is written.
    QFileDialog dialog(parent, LineOverview::tr("Save setup as job"), suggested, jobFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix is added only when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("ztjob"));
    // Cancelled, or accepted with nothing selected: callers get "" and save nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool confirmJobApply(QWidget *parent, const QString &text)
{
    // Accepting the dialog is the only way to get true; closing it counts as not applying.
    JobReport dialog(JobReport::Kind::Preview, LineOverview::tr("Apply job"),
                     LineOverview::tr("Nothing has been sent yet. Apply shows this on each controller:"), text, parent);
    return dialog.exec() == QDialog::Accepted;
}

void showJobResults(QWidget *parent, const QString &text)
{
    // Informational only: the result of exec is not used.
    JobReport dialog(JobReport::Kind::Results, LineOverview::tr("Apply job"),
                     LineOverview::tr("What the apply came to, controller by controller:"), text, parent);
    dialog.exec();
}

void showJobDetails(QWidget *parent, const QString &title, const QString &text)
{
    // Used by showRowJob through the replaceable showDetails member, so tests can bypass the
    // dialog.
    JobReport dialog(JobReport::Kind::Details, title, LineOverview::tr("The controller against its job:"), text, parent);
    dialog.exec();
}

void LineOverview::addToolBarAction(QAction *action)
{
    // Inserted before the separator, so the added action sits after "Apply job..." and before the
    // line's job label. Before buildJobControls has run there is no JobBar and the action is not
    // added.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("JobBar")))
        bar->insertAction(JobBarEnd, action);
}

void LineOverview::buildJobControls()
{
    // The model must already exist here, because its rowsInserted signal is connected below.
    QToolBar *bar = addToolBar(tr("Job"));
    bar->setObjectName(QStringLiteral("JobBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    JobAction = new QAction(style()->standardIcon(QStyle::SP_DialogOpenButton), tr("Job..."), this);
    JobAction->setObjectName(QStringLiteral("JobAction"));
    JobAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    JobAction->setToolTip(tr("Choose the job of the whole line (%1)").arg(JobAction->shortcut().toString(QKeySequence::NativeText)));
    NoJobAction = new QAction(tr("No job"), this);
    NoJobAction->setObjectName(QStringLiteral("NoJobAction"));
    NoJobAction->setToolTip(tr("The line has no job any more; controllers with a job of their own keep it"));
    ApplyAction = new QAction(style()->standardIcon(QStyle::SP_DialogApplyButton), tr("Apply job..."), this);
    ApplyAction->setObjectName(QStringLiteral("ApplyAction"));
    ApplyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    ApplyAction->setToolTip(tr("Show what would change on the chosen controllers (all, when none is chosen), "
                               "then apply their jobs (%1)")
                                .arg(ApplyAction->shortcut().toString(QKeySequence::NativeText)));
    bar->addAction(JobAction);
    bar->addAction(NoJobAction);
    bar->addAction(ApplyAction);
    // JobBarEnd is the anchor that addToolBarAction inserts before.
    JobBarEnd = bar->addSeparator();
    LineJob = new QLabel(bar);
    LineJob->setObjectName(QStringLiteral("LineJob"));
    bar->addWidget(LineJob);
    // Made now, so that the window does not grow a bar when it first has something to say.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    connect(JobAction, &QAction::triggered, this, &LineOverview::JobAction_Triggered);
    connect(NoJobAction, &QAction::triggered, this, &LineOverview::NoJobAction_Triggered);
    connect(ApplyAction, &QAction::triggered, this, &LineOverview::ApplyAction_Triggered);

    // Each timeout runs checkAll, so every online controller with a job is compared again on that
    // period.
    checkTimer.setInterval(CheckEvery);
    connect(&checkTimer, &QTimer::timeout, this, &LineOverview::checkAll);
    // A row gets its job as it comes, whether found or added by hand.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        for (int r = first; r <= last; ++r)
            showAssignment(r);
    });
    // Sets the label and the enabled state of the three actions to match the current line job.
    showLineJob();
}

std::chrono::milliseconds LineOverview::checkInterval() const
{
    // Reports the timer's current interval, which is CheckEvery until setCheckInterval changes it.
    return checkTimer.intervalAsDuration();
}

void LineOverview::setCheckInterval(std::chrono::milliseconds every)
{
    checkTimer.setInterval(every);
}

void LineOverview::restoreJobs()
{
    // The remembered line job is read back as stored; whether the file is still usable is found
    // out when it is shown or checked.
    lineJobPath = Remembered::value(LineJobKey).toString();
    for (const QString &entry : Remembered::value(RowJobsKey).toStringList()) {
        const qsizetype at = entry.indexOf(u'=');
        if (at > 0 && at + 1 < entry.size())
            rowJobPaths.insert(entry.left(at), entry.mid(at + 1));
    }
    showLineJob();
}

void LineOverview::rememberJobs() const
{
    QStringList rowJobs;
    for (auto it = rowJobPaths.cbegin(); it != rowJobPaths.cend(); ++it)
        rowJobs << it.key() + u'=' + it.value();
    // QHash gives no fixed order, so the list is sorted to store the same text for the same
    // assignments.
    rowJobs.sort();
    Remembered::setValue(LineJobKey, lineJobPath);
    Remembered::setValue(RowJobsKey, rowJobs);
}

LineOverview::JobFile LineOverview::jobFile(const QString &path, bool fresh)
{
    // A file that does not exist gets size -1, so it never matches a cache entry that was read
    // while the file existed.
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.exists() ? info.size() : -1;
    // The cached read is reused only while the file's modification time and size are both
    // unchanged, and only when a fresh read is not asked for.
    if (const auto known = jobFiles.constFind(path);
        !fresh && known != jobFiles.cend() && known->modified == modified && known->size == size)
        return *known;
    // An unreadable file is cached too, with its reason, so rows sharing that path do not read it
    // again until it changes.
    JobFile file{nullptr, QString(), modified, size};
    std::variant<Jobs::Job, QString> read = Jobs::readJob(path);
    if (const QString *why = std::get_if<QString>(&read))
        file.why = *why;
    else
        file.job = std::make_shared<const Jobs::Job>(std::move(std::get<Jobs::Job>(read)));
    jobFiles.insert(path, file);
    return file;
}

QString LineOverview::jobPathFor(const QString &address) const
{
    // The controller's own job comes before the line's; the result is empty when neither is set.
    return rowJobPaths.value(address, lineJobPath);
}

std::optional<QString> LineOverview::usableJob(const QString &path)
{
    // An empty path means "no job": it is a valid choice, so no box is shown.
    if (path.isEmpty())
        return QString();
    // Made absolute so that one file gives one cache key and one remembered path, however it was
    // named.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const JobFile file = jobFile(absolute, true);
    if (!file.job) {
        QMessageBox::warning(this, tr("Job"), tr("This job cannot be used: %1").arg(file.why));
        return std::nullopt;
    }
    return absolute;
}

bool LineOverview::setLineJob(const QString &path)
{
    const std::optional<QString> chosen = usableJob(path);
    if (!chosen)
        return false;
    lineJobPath = *chosen;
    rememberJobs();
    showLineJob();
    // Only rows without a job of their own depend on the line's job, so only those are reassigned
    // and checked again.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!rowJobPaths.contains(model->at(r).address))
            showAssignment(r);
    }
    return true;
}

bool LineOverview::setRowJob(const QString &address, const QString &path)
{
    const std::optional<QString> chosen = usableJob(path);
    if (!chosen)
        return false;
    // Removing the row's own job makes it fall back to the line's job. The path is remembered even
    // when no row with that address exists yet; the row picks it up when it is inserted.
    if (chosen->isEmpty())
        rowJobPaths.remove(address);
    else
        rowJobPaths.insert(address, *chosen);
    rememberJobs();
    if (const int r = model->find(address); r >= 0)
        showAssignment(r);
    return true;
}

void LineOverview::showLineJob()
{
    // Before buildJobControls there is no label and no actions to update.
    if (!LineJob)
        return;
    QString text = tr("No job for the line");
    if (!lineJobPath.isEmpty()) {
        const JobFile file = jobFile(lineJobPath);
        text = file.job ? tr("Line's job: %1 (%2)").arg(file.job->name, QFileInfo(lineJobPath).fileName())
                        : tr("Line's job: %1 (cannot be used)").arg(QFileInfo(lineJobPath).fileName());
    }
    if (LineJob->text() != text)
        LineJob->setText(text);
    // All three actions are disabled while an apply runs, so the jobs cannot be changed under it;
    // "No job" also needs a line job to take away.
    NoJobAction->setEnabled(!lineJobPath.isEmpty() && !applying());
    JobAction->setEnabled(!applying());
    ApplyAction->setEnabled(!applying());
}

void LineOverview::showAssignment(int row)
{
    const QString address = model->at(row).address;
    const QString path = jobPathFor(address);
    // A new mark drops the last outcome and differences, and carries only the assignment and the
    // file's name or reason.
    Mark mark;
    mark.path = path;
    mark.own = rowJobPaths.contains(address);
    if (!path.isEmpty()) {
        const JobFile file = jobFile(path);
        mark.name = file.job ? file.job->name : QString();
        mark.note = file.job ? QString() : file.why;
    }
    // Whatever is asked of the old job now answers too late.
    checks[address].generation++;
    model->setJob(row, mark);
    showSummary();
    // Checks at once against the new job; check itself returns early when the row is offline or
    // has no job.
    check(address);
}

void LineOverview::setMark(const QString &address, const std::function<void(Mark &)> &change)
{
    // An address with no row does nothing; otherwise the row's mark is copied, changed and written
    // back, and the summary is recomputed.
    const int row = model->find(address);
    if (row < 0)
        return;
    Mark mark = model->at(row).job;
    change(mark);
    model->setJob(row, mark);
    showSummary();
}

void LineOverview::linkChanged(const QString &address, const ControllerState &state)
{
    if (state.online())
        return; // checked when it tells that it is connected
    // Raising the generation drops any answer already on its way from the old connection.
    checks[address].generation++;
    setMark(address, [](Mark &mark) {
        // Reading and Applying belong to an apply in progress, whose own handlers settle the row;
        // a row without a job has nothing to reset.
        if (mark.path.isEmpty() || mark.state == Mark::State::Reading || mark.state == Mark::State::Applying)
            return;
        // What it held when it was last seen says nothing about what it holds now.
        mark.state = Mark::State::NotChecked;
        mark.differences.clear();
        mark.note = tr("Not checked while the controller is not online.");
    });
}

void LineOverview::checkAll()
{
    // Calls check for every row; check skips rows that are not watched, not online or without a
    // job.
    for (const LineModel::Row &row : model->all())
        check(row.address);
}

void LineOverview::check(const QString &address)
{
    const std::optional<Devices::Line::Id> id = watched(address);
    const int row = model->find(address);
    const QString path = jobPathFor(address);
    // Nothing is asked of a controller that is not watched, has no row, has no job, or whose row
    // is not online.
    if (!id || row < 0 || path.isEmpty() || !model->at(row).state.online())
        return;
    const JobFile file = jobFile(path);
    if (!file.job) {
        // A job file that cannot be used is shown at once, without asking the controller anything.
        setMark(address, [&file](Mark &mark) {
            mark.state = Mark::State::NotChecked;
            mark.name.clear();
            mark.differences.clear();
            mark.note = file.why;
        });
        return;
    }
    Checking &c = checks[address];
    // While a check runs, further requests only set "again", so any number of them lead to exactly
    // one more check when it answers.
    if (c.busy) {
        c.again = true;
        return;
    }
    c.busy = true;
    // On the controller's thread, between two of its polls; the window goes on meanwhile.
    line->runOnline(
        *id, [job = file.job](ControllerSession &online) { return Jobs::diff(online, *job); },
        [this, address, generation = c.generation, name = file.job->name](const std::optional<Jobs::Report> &report) {
            // The generation was captured when the check started. For example, a check sent at
            // generation 3 that comes back after showAssignment has raised it to 4 is stale: its
            // outcome is dropped and a new check starts against the current job.
            const auto found = checks.find(address);
            if (found == checks.end())
                return;
            found->busy = false;
            const bool again = std::exchange(found->again, false);
            const bool stale = found->generation != generation;
            if (!stale) {
                setMark(address, [&](Mark &mark) {
                    // A check does not overwrite a row that an apply is reading or writing.
                    if (mark.state == Mark::State::Reading || mark.state == Mark::State::Applying)
                        return;
                    mark.name = name;
                    if (report) {
                        showReport(mark, *report);
                    } else {
                        mark.state = Mark::State::NotChecked;
                        mark.differences.clear();
                        mark.note = tr("Not checked while the controller is not online.");
                    }
                });
                emit checked(address);
            }
            if (again || stale)
                check(address);
        });
}

// ---------------------------------------------------------------------------------
// The operator's actions

void LineOverview::JobAction_Triggered()
{
    // A cancelled dialog leaves the line's job as it was; taking it away is done with "No job".
    const QString path = chooseJob(this, tr("Job of the whole line"));
    if (!path.isEmpty())
        setLineJob(path);
}

void LineOverview::NoJobAction_Triggered()
{
    // An empty path goes through usableJob as "no job", without a box, and rows that have their
    // own job keep it.
    setLineJob(QString());
}

void LineOverview::askRowJob(int row)
{
    if (row < 0)
        return;
    const QString address = model->at(row).address;
    const QString path = chooseJob(this, tr("Job of %1").arg(address));
    if (!path.isEmpty())
        setRowJob(address, path);
}

void LineOverview::ApplyAction_Triggered()
{
    // Nothing chosen: every row.
    const QList<int> chosen = selectedRows();
    // shownRows follows the table's order, so the preview and the results list controllers in the
    // order the operator sees them.
    applyJobs(chosen.isEmpty() ? shownRows() : chosen);
}

void LineOverview::showRowJob(int row)
{
    // A row without a job has nothing to show.
    if (row < 0 || model->at(row).job.path.isEmpty())
        return;
    const LineModel::Row &r = model->at(row);
    const Mark &mark = r.job;
    const QString controller = model->text(row, LineModel::ControllerColumn);
    QStringList lines;
    lines << tr("Job: %1").arg(mark.name.isEmpty() ? tr("(cannot be used)") : mark.name)
          << tr("File: %1").arg(QDir::toNativeSeparators(mark.path))
          << (mark.own ? tr("Assigned to this controller") : tr("Assigned to the whole line"))
          << tr("State: %1").arg(LineModel::jobText(mark));
    if (mark.checked.isValid())
        lines << tr("Checked: %1").arg(QLocale().toString(mark.checked, QLocale::LongFormat));
    if (!mark.note.isEmpty())
        lines << mark.note;
    if (!mark.differences.isEmpty())
        lines << QString() << tr("Differences (controller -> job):") << indented(mark.differences, 1);
    // Without a name the title shows the address twice, once as the name and once in brackets.
    showDetails(this, tr("Job of %1 (%2)").arg(controller.isEmpty() ? r.address : controller, r.address), lines.join(u'\n'));
}

void LineOverview::saveSetupAsJob(int row)
{
    if (row < 0)
        return;
    const QString address = model->at(row).address;
    const QString controller = model->text(row, LineModel::ControllerColumn);
    const QString shownName = controller.isEmpty() ? address : controller;
    // A device name may hold what a file name must not.
    QString base = shownName;
    // Each run of other characters becomes one underscore; for example, "Press 3/A" becomes
    // "Press_3_A".
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    const QString path = chooseJobSave(this, QDir::home().filePath(base + QStringLiteral(".ztjob")));
    if (path.isEmpty())
        return;
    // Checked only after the dialog, so the answer reflects the watch as it stands when the file
    // is chosen.
    const std::optional<Devices::Line::Id> id = watched(address);
    if (!id) {
        QMessageBox::warning(this, tr("Save setup as job"),
                             tr("The setup of %1 was not saved: %2").arg(shownName, tr("the controller is not online.")));
        return;
    }
    statusBar()->showMessage(tr("Reading the setup of %1…").arg(shownName));
    line->runOnline(
        *id, [](ControllerSession &online) { return Jobs::readSetup(online, nullptr); },
        [this, path, shownName](const std::optional<Devices::Outcome<Jobs::Setup>> &setup) {
            QString why;
            // No value means the controller was offline; a failed Outcome carries the controller's
            // error.
            if (!setup)
                why = tr("the controller is not online.");
            else if (!*setup)
                why = Devices::describe(setup->error());
            // The file dialog has asked before a file is overwritten.
            else if (Jobs::writeJob(path, Jobs::jobFromSetup(**setup, QFileInfo(path).completeBaseName()), true, why))
                why.clear();
            if (why.isEmpty()) {
                statusBar()->showMessage(tr("Saved the setup of %1 as %2.").arg(shownName, QDir::toNativeSeparators(path)));
                return;
            }
            statusBar()->clearMessage();
            // Out of the hand-over from the controller's thread: a box runs an event loop.
            QTimer::singleShot(0, this, [this, shownName, why] {
                QMessageBox::warning(this, tr("Save setup as job"), tr("The setup of %1 was not saved: %2").arg(shownName, why));
            });
        });
}

// ---------------------------------------------------------------------------------
// Apply: what would change, one confirmation, then every controller at once

void LineOverview::applyJobs(const QList<int> &rows)
{
    // Only one apply at a time: a request made while one is running is ignored.
    if (batch)
        return;
    auto next = std::make_unique<ApplyBatch>();
    for (int r : rows) {
        if (r < 0 || r >= model->rowCount())
            continue;
        const QString address = model->at(r).address;
        const QString path = jobPathFor(address);
        // Rows without any job are left out; rows whose job file cannot be used stay in, so the
        // preview can say why.
        if (path.isEmpty())
            continue;
        // As the file reads now: what is shown is what is applied.
        const JobFile file = jobFile(path, true);
        ApplyEntry entry;
        entry.address = address;
        entry.controller = model->text(r, LineModel::ControllerColumn);
        entry.path = path;
        entry.job = file.job;
        entry.why = file.why;
        next->entries.push_back(entry);
    }
    // Nothing was started, so the actions stay as they were.
    if (next->entries.empty()) {
        QMessageBox::information(this, tr("Apply job"),
                                 tr("None of the chosen controllers has a job. Choose one with \"Job...\" first."));
        return;
    }
    // The batch is set before anything is sent, so showLineJob disables the job actions for its
    // whole run.
    batch = std::move(next);
    showLineJob();
    // Each callback compares the live batch with this pointer, so an answer for a batch that has
    // ended or been cancelled is dropped.
    const ApplyBatch *current = batch.get();
    for (std::size_t i = 0; i < batch->entries.size(); ++i) {
        ApplyEntry &entry = batch->entries[i];
        const std::optional<Devices::Line::Id> id = watched(entry.address);
        const int r = model->find(entry.address);
        // An unusable job is neither offline nor waited for; the preview lists its reason.
        if (!entry.job)
            continue;
        if (!id || r < 0 || !model->at(r).state.online()) {
            entry.offline = true;
            continue;
        }
        entry.waiting = true;
        ++batch->waiting;
        setMark(entry.address, [](Mark &mark) {
            mark.state = Mark::State::Reading;
            mark.step.clear();
        });
        line->runOnline(
            *id, [job = entry.job](ControllerSession &online) { return Jobs::apply(online, *job, {.dryRun = true}); },
            [this, i, current](const std::optional<Jobs::Report> &report) {
                if (batch.get() == current)
                    previewDone(i, report);
            });
    }
    // Nothing was sent, for example because every controller was offline: confirmation still runs,
    // later, so that the results are shown.
    if (batch->waiting == 0)
        QTimer::singleShot(0, this, [this, current] {
            if (batch.get() == current)
                confirmBatch();
        });
}

void LineOverview::previewDone(std::size_t i, const std::optional<Jobs::Report> &report)
{
    ApplyEntry &entry = batch->entries[i];
    // An entry already settled, for example by batchLost, ignores a late answer, so the waiting
    // count is lowered only once.
    if (!entry.waiting)
        return;
    entry.waiting = false;
    --batch->waiting;
    entry.preview = report;
    // A Failed dry run counts as offline, so nothing is sent to that controller.
    entry.offline = !report || report->result == Jobs::Result::Failed;
    // A dry run reads all that a check does: the row shows it.
    setMark(entry.address, [&report](Mark &mark) {
        if (report) {
            showReport(mark, *report);
        } else {
            mark.state = Mark::State::NotChecked;
            mark.note = tr("Not checked while the controller is not online.");
        }
    });
    // Confirmation waits for the last preview, so the operator sees every controller in one box.
    if (batch->waiting == 0) {
        // Out of the hand-over from the controller's thread: the confirmation runs an event loop.
        QTimer::singleShot(0, this, [this, current = batch.get()] {
            if (batch.get() == current)
                confirmBatch();
        });
    }
}

void LineOverview::confirmBatch()
{
    // Only a preview that Matches or Differs is sent; a controller that already matches is still
    // applied.
    const auto applicable = [](const ApplyEntry &e) {
        return e.job && !e.offline && e.preview
            && (e.preview->result == Jobs::Result::Matches || e.preview->result == Jobs::Result::Differs);
    };
    QStringList text;
    int count = 0;
    for (const ApplyEntry &e : batch->entries) {
        const QString who = tr("%1 (%2)").arg(e.controller.isEmpty() ? e.address : e.controller, e.address);
        if (!e.job) {
            text << tr("%1: the job file cannot be used, nothing will be sent: %2").arg(who, e.why);
        } else if (e.offline) {
            text << tr("%1, job \"%2\": offline, nothing will be sent.").arg(who, e.job->name);
        } else if (!applicable(e)) {
            text << tr("%1, job \"%2\": refused, nothing will be sent: %3")
                        .arg(who, e.job->name, e.preview->error ? Devices::describe(*e.preview->error) : QString());
        } else {
            ++count;
            text << tr("%1, job \"%2\":").arg(who, e.job->name);
            QStringList differences;
            for (const Jobs::Difference &d : e.preview->differences)
                differences << d.line();
            // For example, two differences give "differs (controller -> job):" indented by two
            // spaces, followed by the differences indented by four.
            text << (differences.isEmpty() ? indented({tr("matches its job already")}, 1)
                                           : indented({tr("differs (controller -> job):")}, 1) + u'\n'
                                                 + indented(differences, 2));
            text << indented({tr("to be sent:")}, 1) + u'\n' + indented(e.preview->actions, 2);
        }
    }
    const ApplyBatch *current = batch.get();
    // Why, asked once the operator has seen what would be sent, for every controller at once.
    std::optional<QString> reason;
    // With nothing to send, neither box is shown; an empty reason goes on to finish the batch and
    // show the results.
    if (count == 0)
        reason = QString();
    else if (confirmApply(this, text.join(u'\n')) && batch.get() == current)
        reason = askReason(this);
    if (batch.get() != current)
        return; // the window closed meanwhile
    // Cancelled: the batch is dropped, but the rows keep what their dry runs read.
    if (!reason) {
        batch.reset();
        showLineJob();
        statusBar()->showMessage(tr("Nothing was applied."));
        return;
    }
    // From now on batchLost reports a lost controller as a failed apply, not as a failed preview.
    batch->confirmed = true;
    for (std::size_t i = 0; i < batch->entries.size(); ++i) {
        ApplyEntry &entry = batch->entries[i];
        if (!applicable(entry))
            continue;
        const std::optional<Devices::Line::Id> id = watched(entry.address);
        // Only the watch is checked here; a controller that is not connected is handled on its
        // thread, where it receives a null session.
        if (!id) {
            entry.offline = true;
            continue;
        }
        entry.waiting = true;
        ++batch->waiting;
        // Any check still running answers a generation that is now old, so it cannot overwrite the
        // row while the apply runs.
        checks[entry.address].generation++;
        setMark(entry.address, [](Mark &mark) {
            mark.state = Mark::State::Applying;
            mark.step.clear();
        });
        line->run(
            *id,
            [job = entry.job, tell = line->teller(*id), self = QPointer<LineOverview>(this), address = entry.address,
             reason = *reason](ControllerSession *online) {
                Applied outcome;
                if (online) {
                    Jobs::ApplyOptions options;
                    // Each step is handed to the window through the teller; the QPointer stops it
                    // once the window is gone, and a step is shown only while the row is still
                    // Applying.
                    options.progress = [&tell, self, address](const QString &step) {
                        tell([self, address, step] {
                            if (self)
                                self->setMark(address, [&step](Mark &mark) {
                                    if (mark.state == Mark::State::Applying)
                                        mark.step = step;
                                });
                        });
                    };
                    // The apply runs with the operator's reason attached to what it writes.
                    outcome.apply = ObjectEdit::givingReason(reason, [&](ControllerSession &s) {
                        return Jobs::apply(s, *job, options);
                    })(*online);
                    // The write this program made is checked at once.
                    if (online->state() == ControllerSession::State::Connected)
                        outcome.check = Jobs::diff(*online, *job);
                }
                return outcome;
            },
            [this, i, current](const Applied &outcome) {
                if (batch.get() == current)
                    appliedOn(i, outcome);
            });
    }
    if (batch->waiting == 0)
        finishBatch();
}

void LineOverview::appliedOn(std::size_t i, const Applied &outcome)
{
    ApplyEntry &entry = batch->entries[i];
    // Already settled, for example by batchLost: a late answer is ignored.
    if (!entry.waiting)
        return;
    entry.waiting = false;
    --batch->waiting;
    entry.result = outcome.apply;
    // No apply report, or a Failed one, counts as offline in the results.
    entry.offline = !outcome.apply || outcome.apply->result == Jobs::Result::Failed;
    setMark(entry.address, [&outcome](Mark &mark) {
        // The read-back after the apply is preferred; without it the apply's report is shown
        // unless it failed.
        if (outcome.check)
            showReport(mark, *outcome.check);
        else if (outcome.apply && outcome.apply->result != Jobs::Result::Failed)
            showReport(mark, *outcome.apply);
        else {
            mark.state = Mark::State::NotChecked;
            mark.differences.clear();
            mark.step.clear();
            mark.note = tr("Not checked while the controller is not online.");
        }
    });
    emit checked(entry.address);
    if (batch->waiting == 0)
        finishBatch();
}

void LineOverview::batchLost(const QString &address)
{
    // For this address, only the first entry still waiting is settled; as a preview before
    // confirmation, or as an apply after it.
    if (!batch)
        return;
    for (std::size_t i = 0; i < batch->entries.size(); ++i) {
        ApplyEntry &entry = batch->entries[i];
        if (entry.address != address || !entry.waiting)
            continue;
        if (batch->confirmed)
            appliedOn(i, Applied{});
        else
            previewDone(i, std::nullopt);
        return;
    }
}

void LineOverview::finishBatch()
{
    QStringList text;
    for (const ApplyEntry &e : batch->entries) {
        const QString who = tr("%1 (%2)").arg(e.controller.isEmpty() ? e.address : e.controller, e.address);
        // The apply's report is used when there is one, otherwise the preview's, so a refusal at
        // the preview still shows its error.
        const Jobs::Report *report = e.result ? &*e.result : e.preview ? &*e.preview : nullptr;
        const QString error = report && report->error ? Devices::describe(*report->error) : QString();
        QString result;
        if (!e.job)
            result = tr("refused: the job file cannot be used: %1").arg(e.why);
        else if (e.offline)
            result = error.isEmpty() ? tr("offline, nothing was sent") : tr("offline: %1").arg(error);
        else if (!e.result)
            result = tr("refused, nothing was sent: %1").arg(error);
        else if (e.result->result == Jobs::Result::Verified)
            result = e.result->started ? tr("applied and verified, printing") : tr("applied and verified");
        else if (e.result->result == Jobs::Result::NotVerified)
            result = tr("differs after apply; left stopped");
        else
            result = tr("refused: %1").arg(error);
        text << tr("%1: %2").arg(who, result);
        // Differences are listed under every applied controller except a verified one.
        if (e.result && e.result->result != Jobs::Result::Verified && !e.result->differences.isEmpty()) {
            QStringList differences;
            for (const Jobs::Difference &d : e.result->differences)
                differences << d.line();
            text << indented(differences, 1);
        }
    }
    // The batch ends before the results box, so the job actions are enabled again while the box is
    // open.
    batch.reset();
    showLineJob();
    statusBar()->clearMessage();
    // Shown later, outside the hand-over, because the box runs an event loop; "applied" is emitted
    // only after the box has closed.
    QTimer::singleShot(0, this, [this, report = text.join(u'\n')] {
        showResults(this, report);
        emit applied();
    });
}

} // namespace Dravolink
