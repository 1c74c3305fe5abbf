#pragma once

#include "app/changes/change_reason.h"
#include "app/line/line_model.h"
#include "app/widgets/table_export.h"
#include "devices/discovery.h"
#include "devices/line.h"
#include "jobs/changeover.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QThread;

namespace Dravolink {

// Where the overview finds its controllers and how it reaches them.
struct LineSettings {
    Devices::Endpoints endpoints;
    Devices::Timeouts timeouts;
    quint16 tcpPort = Devices::Protocol::TcpPort;
    std::chrono::milliseconds interval{500};
    // The password for every controller when it is not to be asked (--password-file).
    std::optional<QString> password;
    // A job file for the whole line, assigned at start (--job); empty: the one remembered.
    QString job;
};

// A masked password asked of the operator; none when cancelled.
std::optional<QString> askLinePassword(QWidget *parent, const QString &label);
// The job file to assign, titled `title`: its path, or "" when none was chosen.
QString chooseJobFile(QWidget *parent, const QString &title);
// Where a controller's setup is saved as a job, the dialog asking before it overwrites a
// file: the path, or "" when none was confirmed.
QString chooseJobSaveFile(QWidget *parent, const QString &suggested);
// What an apply would send to each controller: true when the operator applies it.
bool confirmJobApply(QWidget *parent, const QString &text);
// What an apply came to, one result per controller.
void showJobResults(QWidget *parent, const QString &text);
// How one controller stands against its job.
void showJobDetails(QWidget *parent, const QString &title, const QString &text);

// A window of its own, never modal: every controller of the line, one row each, live. The
// line's engine watches each controller on a thread of its own; the window only shows what
// they tell. A job assigned to the line or to a controller is checked on the controller's
// thread, and applied there.
class LineOverview : public QMainWindow
{
    Q_OBJECT

public:
    explicit LineOverview(const LineSettings &settings, QWidget *parent = nullptr);
    ~LineOverview() override;

    // Asks the password (unless one is known), searches the line and watches every controller
    // found and added by hand. False when the operator cancelled the password.
    bool start();
    bool running() const { return started; }

    LineModel &rows() { return *model; }
    QTableView *table() const { return Controllers; }
    // Answered status exchanges of a controller's watch so far (benchmarks).
    quint64 polls(const QString &address) const;
    int interval() const;
    void setInterval(int ms);
    // Adds an address by hand and watches it; false when it is no IPv4 address.
    bool addAddress(const QString &address);
    // Gives one controller its own password, and tries it at once where the link is not up.
    void setRowPassword(const QString &address, const QString &password);
    // Searches again; keeps the rows that still answer or were added by hand.
    void searchAgain();
    bool searching() const { return search != nullptr; }
    // Where the window stands and how its columns are laid out and sorted, for the next start.
    void rememberLayout() const;

    // The job of the whole line, or of one controller (its own, before the line's); an empty
    // path takes it away. False, with the reason told in a box, when the file cannot be used.
    bool setLineJob(const QString &path);
    bool setRowJob(const QString &address, const QString &path);
    QString lineJob() const { return lineJobPath; }
    // How often each controller is compared with its job, besides at each connection and
    // after an apply (a minute unless set).
    std::chrono::milliseconds checkInterval() const;
    void setCheckInterval(std::chrono::milliseconds every);
    // Compares every online controller that has a job with it now.
    void checkAll();
    // Shows first what would change on these rows (the model's), applies on each once
    // confirmed, and shows one result per controller.
    void applyJobs(const QList<int> &rows);
    bool applying() const { return batch != nullptr; }

    // An action of the window that opened the overview, in its toolbar after the job's.
    void addToolBarAction(QAction *action);

    // Tests put functions here that answer without real dialogs.
    std::function<std::optional<QString>(QWidget *, const QString &)> askPassword = askLinePassword;
    std::function<QString(QWidget *)> chooseSaveFile = [](QWidget *parent) {
        return chooseCsvFile(parent, QStringLiteral("line"));
    };
    std::function<QString(QWidget *, const QString &)> chooseJob = chooseJobFile;
    std::function<QString(QWidget *, const QString &)> chooseJobSave = chooseJobSaveFile;
    std::function<bool(QWidget *, const QString &)> confirmApply = confirmJobApply;
    std::function<std::optional<QString>(QWidget *)> askReason = reasonForChange;
    std::function<void(QWidget *, const QString &)> showResults = showJobResults;
    std::function<void(QWidget *, const QString &, const QString &)> showDetails = showJobDetails;

signals:
    // The operator asked for this controller in the main window (double-click or Enter).
    void connectRequested(const QString &address, const QString &name, const QString &password);
    // A search has ended and its rows are in.
    void searched();
    // A controller has been compared with its job (the row shows the outcome).
    void checked(const QString &address);
    // An apply has ended and its results have been shown.
    void applied();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // A job file as last read.
    struct JobFile {
        std::shared_ptr<const Jobs::Job> job; // null when the file cannot be used
        QString why;                          // why it cannot
        QDateTime modified;
        qint64 size = -1;
    };
    // One controller of an apply: what it would change, then what came of it.
    struct ApplyEntry {
        QString address;
        QString controller; // its name as its row shows it
        QString path;
        std::shared_ptr<const Jobs::Job> job;
        QString why;          // the job file cannot be used: nothing is sent
        bool offline = false; // at the preview or the apply: nothing was sent
        bool waiting = false;
        std::optional<Jobs::Report> preview;
        std::optional<Jobs::Report> result;
    };
    struct ApplyBatch {
        std::vector<ApplyEntry> entries;
        int waiting = 0;
        bool confirmed = false;
    };
    // What an apply came to on one controller, and the check after it; no apply while it
    // was offline.
    struct Applied {
        std::optional<Jobs::Report> apply;
        std::optional<Jobs::Report> check;
    };

    void buildControls();
    void buildJobControls();
    void watch(const QString &address);
    void unwatch(const QString &address);
    void stopAll();
    void searchDone(const QList<Devices::Discovery::Found> &found);
    void remember() const;
    QString passwordFor(const QString &address) const;
    // Rows of the model, in the order the table shows them.
    QList<int> shownRows() const;
    QList<int> selectedRows() const;
    // The rows of these addresses that are still there.
    QList<int> rowsOf(const QStringList &addresses) const;
    void showSummary();

    void AddBut_Click();
    void RemoveBut_Click();
    void CopyBut_Click();
    void SaveBut_Click();
    void Controllers_Activated(const QModelIndex &index);
    void Controllers_ContextMenu(const QPoint &at);
    void askRowPassword(int row);

    // Jobs (line_overview_jobs.cpp)
    void JobAction_Triggered();
    void NoJobAction_Triggered();
    void ApplyAction_Triggered();
    void askRowJob(int row);
    void saveSetupAsJob(int row);
    void showRowJob(int row);
    void rememberJobs() const;
    void restoreJobs();
    // The job file as last read; read again when it has changed on disk, or when `fresh`.
    JobFile jobFile(const QString &path, bool fresh = false);
    // The job file as this program names it, "" for none; none, with the reason told in a
    // box, when the file cannot be used.
    std::optional<QString> usableJob(const QString &path);
    QString jobPathFor(const QString &address) const;
    // The row's Job cell after its assignment changed: not checked until the check answers.
    void showAssignment(int row);
    void showLineJob();
    void check(const QString &address);
    // No report: the controller was offline.
    void checkDone(const QString &address, quint64 generation, const std::optional<Jobs::Report> &report);
    void setMark(const QString &address, const std::function<void(LineModel::JobMark &)> &change);
    void linkChanged(const QString &address, const Devices::ControllerState &state);
    void previewDone(std::size_t entry, const std::optional<Jobs::Report> &report);
    void confirmBatch();
    void appliedOn(std::size_t entry, const Applied &outcome);
    void batchLost(const QString &address);
    void finishBatch();

    // A controller's checks: one at a time, and one more when asked meanwhile.
    struct Checking {
        quint64 generation = 0; // raised when its job changes: an older answer is dropped
        bool busy = false;
        bool again = false;
    };

    LineSettings settings;
    LineModel *model = nullptr;
    QSortFilterProxyModel *sorted = nullptr;
    Devices::Line *line = nullptr;
    QHash<QString, Devices::Line::Id> watches; // by address
    QHash<Devices::Line::Id, QString> addressOf;
    // The controller of an address that is watched, if it is.
    std::optional<Devices::Line::Id> watched(const QString &address) const;
    void stateChanged(Devices::Line::Id id, const Devices::ControllerState &state);
    // Held in memory only, never written anywhere.
    QString password;
    QHash<QString, QString> rowPasswords;
    bool started = false;
    QThread *search = nullptr;

    QString lineJobPath;
    QHash<QString, QString> rowJobPaths; // by address
    QHash<QString, JobFile> jobFiles;    // by path
    QHash<QString, Checking> checks;     // by address
    QTimer checkTimer;
    std::unique_ptr<ApplyBatch> batch;

    QTableView *Controllers = nullptr;
    QLabel *Summary = nullptr;
    QLineEdit *AddressIn = nullptr;
    QPushButton *AddBut = nullptr;
    QPushButton *RemoveBut = nullptr;
    QSpinBox *IntervalIn = nullptr;
    QPushButton *SearchBut = nullptr;
    QPushButton *CopyBut = nullptr;
    QPushButton *SaveBut = nullptr;
    QLabel *LineJob = nullptr;
    QAction *JobAction = nullptr;
    QAction *NoJobAction = nullptr;
    QAction *ApplyAction = nullptr;
    QAction *JobBarEnd = nullptr;
};

} // namespace Dravolink
