#pragma once

#include "app/widgets/table_export.h"
#include "audit/entry_text.h"
#include "audit/reader.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTableView;
class QThread;

namespace Dravolink {

// The changes recorded in the audit trail as the window shows them, in the file's order, with
// the rows and texts of `ztctl audit show`.
class ChangesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        TimeColumn,
        UserColumn,
        ControllerColumn,
        OperationColumn,
        TargetColumn,
        ChangeColumn,
        ResultColumn,
        ReasonColumn,
        ColumnCount
    };
    using Row = Audit::Listing::Row;

    explicit ChangesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows these rows instead; the ones shown before.
    std::vector<Row> setRows(std::vector<Row> rows);
    const Row &at(int row) const { return rows.at(std::size_t(row)); }
    QString text(int row, int column) const;
    static QString header(int column);

    // A header row and the given rows as CSV, the time in ISO 8601 with this computer's offset.
    QString csv(const QList<int> &rows) const;

private:
    std::vector<Row> rows;
};

// What one reading of the trail came to.
struct ChangesRead {
    std::vector<ChangesModel::Row> rows; // the newest rows that pass, in the file's order
    qint64 matched = 0;                  // all rows that pass, shown or not
    qint64 skipped = 0;                  // lines that are no entries (cut short, not JSON)
    QStringList controllers;             // the names and addresses of the rows, sorted
    bool missing = false;                // no trail yet: nothing has been recorded
    QString error;                       // the trail cannot be read
};

// Reads the trail at `path` through `filter`, keeping the newest `most` rows. Gives up early,
// with what it has, once `stop` is set.
ChangesRead readChanges(const QString &path, const Audit::Filter &filter, qsizetype most,
                        const std::atomic_bool &stop);

// A window of its own, never modal: the changes recorded in the audit trail that the window's
// sessions write, filtered by controller and time. The trail is read on a thread of its own,
// so that a long one never holds up the window, and read again when it changes while the
// window is open.
class ChangesWindow : public QWidget
{
    Q_OBJECT

public:
    // The most entries the table holds: the newest of a longer trail; the filters reach the
    // older ones.
    static constexpr qsizetype MostRows = 100'000;
    // How soon after the trail changed it is read again, at the least; a trail that takes long
    // to read waits longer, so that a busy trail does not keep a core reading it.
    static constexpr int FollowDelayMs = 1000;

    explicit ChangesWindow(const QString &trailPath, QWidget *parent = nullptr);
    ~ChangesWindow() override;

    QString trailPath() const { return path; }
    ChangesModel &rows() { return *model; }
    QTableView *table() const { return Entries; }
    // Reads the trail again, with the filters as they stand.
    void refresh();
    // At most this many rows, the newest (MostRows unless set).
    void setMostRows(qsizetype most) { mostRows = most; }
    bool reading() const { return worker != nullptr; }

    // Tests put a function here that answers without a real file chooser.
    std::function<QString(QWidget *)> chooseSaveFile = [](QWidget *parent) {
        return chooseCsvFile(parent, QStringLiteral("changes"));
    };

    // The trail the program records changes in, when the operator chose one; the default
    // trail otherwise. --audit-log chooses for one run.
    static inline const QString TrailKey = QStringLiteral("Changes/trail");
    static inline const QString GeometryKey = QStringLiteral("Changes/geometry");
    static inline const QString ColumnsKey = QStringLiteral("Changes/columns");

signals:
    // A reading has ended and the table shows what it found.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Audit::Filter filter() const;
    void readDone(ChangesRead read);
    // What the last reading found, the rows being in the table.
    void showSummary(const ChangesRead &read);
    // What changes when the trail does.
    struct TrailState {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const TrailState &) const = default;
    };
    TrailState trailState() const;
    void watchTrail();
    void trailChanged();
    QList<int> selectedRows() const;
    QList<int> allRows() const;
    void CopyBut_Click();
    void SaveBut_Click();

    const QString path;
    qsizetype mostRows = MostRows;
    ChangesModel *model = nullptr;
    QThread *worker = nullptr;
    std::shared_ptr<std::atomic_bool> stopReading;
    std::shared_ptr<std::vector<ChangesModel::Row>> retired; // shown before; freed by the next reading
    bool readAgain = false;
    QElapsedTimer readTime;
    TrailState readState;
    qint64 lastReadMs = 0;
    QStringList controllers; // every one met so far, for the filter's list
    QFileSystemWatcher watcher;
    QTimer follow;       // a change of the trail, read after a pause
    QTimer filterPause;  // typing in a filter, read once it rests

    QLabel *TrailLabel = nullptr;
    QLabel *ControllerLabel = nullptr;
    QComboBox *ControllerIn = nullptr;
    QCheckBox *SinceOn = nullptr;
    QDateTimeEdit *SinceIn = nullptr;
    QPushButton *RefreshBut = nullptr;
    QTableView *Entries = nullptr;
    QLabel *Summary = nullptr;
    QPushButton *CopyBut = nullptr;
    QPushButton *SaveBut = nullptr;
};

} // namespace Dravolink
