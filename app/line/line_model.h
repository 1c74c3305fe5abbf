#pragma once

#include "devices/controller_watch.h"

#include <QAbstractTableModel>
#include <QList>

namespace Dravolink {

// The rows of the line overview: one per controller, by address, each showing what its watch
// last told. A row's cells change only where what they show changed.
class LineModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        ControllerColumn,
        AddressColumn,
        LinkColumn,
        PrintingColumn,
        FileColumn,
        CountColumn,
        RateColumn,
        ClockColumn,
        RoundTripColumn,
        ErrorColumn,
        // Last in the model, so that copies and files keep the columns they had; the table
        // shows it beside the link.
        JobColumn,
        ColumnCount
    };
    // What a column sorts by: numbers as numbers, addresses in their numeric order.
    static constexpr int SortRole = Qt::UserRole + 1;

    // What a row shows of the job assigned to its controller.
    struct JobMark {
        enum class State { NotChecked, Matches, Differs, Reading, Applying };
        QString path; // the job file; empty while the controller has no job
        QString name; // the job's name, once the file has been read
        bool own = false; // the controller's own job rather than the line's
        State state = State::NotChecked;
        QStringList differences; // one line each, while it differs
        QString step;            // while applying: what is being done
        QString note;            // why it is not checked (offline, a file that cannot be used)
        QDateTime checked;       // when the last check ended

        bool operator==(const JobMark &) const = default;
    };

    struct Row {
        QString address;
        QString foundName; // the name the search answered with
        bool handAdded = false;
        Devices::ControllerState state;
        JobMark job;
    };

    explicit LineModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row of an address, or -1.
    int find(const QString &address) const;
    // The row of the address, added when it is not there yet; a hand-added mark stays.
    int add(const QString &address, const QString &foundName, bool handAdded);
    void remove(int row);
    const Row &at(int row) const { return rows.at(row); }
    const QList<Row> &all() const { return rows; }
    void update(const QString &address, const Devices::ControllerState &state);
    void setJob(int row, const JobMark &job);
    // Rows whose controller differs from its job.
    int differing() const;
    bool anyJob() const;

    // The text of a cell as the table shows it.
    QString text(int row, int column) const;
    static QString header(int column);
    // What the Link cell says of a link in this state.
    static QString linkText(Devices::ControllerState::Link link, bool loginRefused);
    static QString jobText(const JobMark &job);
    // What the row's tooltip tells of its job: the job, and how its controller differs.
    static QString jobToolTip(const JobMark &job);

    // A header row and the given rows, as CSV: numbers plain, times in ISO 8601.
    QString csv(const QList<int> &rows) const;

private:
    QList<Row> rows;
};

} // namespace Dravolink
