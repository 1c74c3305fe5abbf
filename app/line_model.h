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
        ColumnCount
    };
    // What a column sorts by: numbers as numbers, addresses in their numeric order.
    static constexpr int SortRole = Qt::UserRole + 1;

    struct Row {
        QString address;
        QString foundName; // the name the search answered with
        bool handAdded = false;
        Devices::ControllerState state;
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

    // The text of a cell as the table shows it.
    QString text(int row, int column) const;
    static QString header(int column);
    static QString linkText(Devices::ControllerState::Link link);

    // A header row and the given rows, cells as shown, tab-separated (for pasting).
    QString tabText(const QList<int> &rows) const;
    // A header row and the given rows, as CSV: numbers plain, times in ISO 8601.
    QString csv(const QList<int> &rows) const;

private:
    QList<Row> rows;
};

} // namespace Dravolink
