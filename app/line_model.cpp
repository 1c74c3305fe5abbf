/*
 * A Qt table model with one row per controller address, holding the name found for it, whether it
 * was added by hand, and its latest ControllerState. find and add keep each address in one row
 * only. update swaps in a new state and tells views about just the cells whose text changed. data
 * serves every cell through text(), plus a tooltip, an icon, an italic font, right alignment and a
 * numeric SortRole. tabText and csv export the chosen rows under a header line.
 */
#include "app/line_model.h"

#include <QApplication>
#include <QFont>
#include <QHostAddress>
#include <QStyle>

namespace Dravolink {

using Devices::ControllerState;
using Link = ControllerState::Link;

namespace {

// A cell of CSV: quoted when it must be; text that a spreadsheet would take for a formula
// (a controller's name or file may begin with anything) is kept as text by a leading "'".
QString csvCell(const QString &value, bool isText)
{
    QString cell = value;
    // Only cells marked as text get the apostrophe, so a negative number such as "-3" in a numeric
    // column stays a number; a name "=SUM(A1)" becomes "'=SUM(A1)".
    if (isText && !cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(u'\'');
    // Quoting comes after the apostrophe so that the apostrophe ends up inside the quotes: a,"b
    // becomes "a,""b".
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        cell = u'"' + cell + u'"';
    }
    return cell;
}

template <typename T>
QString numberOrEmpty(const std::optional<T> &value)
{
    // An absent value gives an empty cell rather than a zero.
    return value ? QString::number(*value) : QString();
}

// A time with this computer's offset from UTC, as ISO 8601 has it.
QString isoWithOffset(const QDateTime &time)
{
    // An invalid time gives an empty cell; otherwise the time is pinned to its own fixed offset,
    // so the ISO text carries that offset.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

} // namespace

LineModel::LineModel(QObject *parent) : QAbstractTableModel(parent) { }

int LineModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(rows.size());
}

int LineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LineModel::header(int column)
{
    // Used by headerData, tabText and csv alike; an unknown column gives an empty string.
    switch (column) {
    case ControllerColumn:
        return tr("Controller");
    case AddressColumn:
        return tr("Address");
    case LinkColumn:
        return tr("Link");
    case PrintingColumn:
        return tr("Printing");
    case FileColumn:
        return tr("File");
    case CountColumn:
        return tr("Count");
    case RateColumn:
        return tr("Prints/min");
    case ClockColumn:
        return tr("Clock");
    case RoundTripColumn:
        return tr("Round trip");
    case ErrorColumn:
        return tr("Last error");
    default:
        return QString();
    }
}

QString LineModel::linkText(Link link)
{
    switch (link) {
    case Link::Connecting:
        return tr("connecting");
    case Link::Online:
        return tr("online");
    case Link::Offline:
        return tr("offline");
    case Link::LoginRefused:
        return tr("login refused");
    }
    // Reached only for a value outside the listed links.
    return QString();
}

QString LineModel::text(int row, int column) const
{
    const Row &r = rows.at(row);
    const ControllerState &s = r.state;
    switch (column) {
    case ControllerColumn:
        // The name the controller reports wins; the name found for its address is shown only while
        // that is empty.
        return s.name.isEmpty() ? r.foundName : s.name;
    case AddressColumn:
        return r.address;
    case LinkColumn:
        return linkText(s.link);
    case PrintingColumn:
        // Without a status, the Printing, File and Count cells are empty.
        return s.status ? (s.status->printActive ? tr("printing") : tr("idle")) : QString();
    case FileColumn:
        return s.status ? s.status->selectedFile : QString();
    case CountColumn:
        return s.status ? QString::number(s.status->printCount) : QString();
    case RateColumn:
        return numberOrEmpty(s.printsPerMinute);
    case ClockColumn:
        if (!s.clockOffset)
            return QString();
        // A positive offset gets a "+" by hand, while a negative one already carries its "-": 3
        // shows "+3 s", -2 shows "-2 s".
        return *s.clockOffset == 0 ? tr("0 s")
                                   : tr("%1%2 s").arg(*s.clockOffset > 0 ? "+" : "").arg(*s.clockOffset);
    case RoundTripColumn:
        if (!s.roundTripMs)
            return QString();
        // Anything under one millisecond, such as 0, shows as "< 1 ms".
        return *s.roundTripMs < 1 ? tr("< 1 ms") : tr("%1 ms").arg(*s.roundTripMs);
    case ErrorColumn:
        return s.error;
    default:
        return QString();
    }
}

QVariant LineModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that points past the last row.
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Row &r = rows.at(index.row());
    const ControllerState &s = r.state;
    const bool online = s.link == Link::Online;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        // The Error cell always offers the error as a tooltip, and the Link cell does so only
        // while the row is not online; either gives nothing when there is no error text.
        if (index.column() == ErrorColumn || (index.column() == LinkColumn && !online))
            return s.error.isEmpty() ? QVariant() : QVariant(s.error);
        return {};
    case Qt::DecorationRole:
        // Not by colour alone: a row that is not online has a sign in its Link cell and
        // italic text throughout, besides the word itself.
        if (index.column() == LinkColumn && !online) {
            return QApplication::style()->standardIcon(s.link == Link::Connecting ? QStyle::SP_BrowserReload
                                                                                   : QStyle::SP_MessageBoxWarning);
        }
        return {};
    case Qt::FontRole:
        if (!online) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case CountColumn:
        case RateColumn:
        case ClockColumn:
        case RoundTripColumn:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    case SortRole:
        switch (index.column()) {
        case AddressColumn:
            return QHostAddress(r.address).toIPv4Address();
        case LinkColumn:
            return int(s.link);
        case CountColumn:
            return s.status ? QVariant(s.status->printCount) : QVariant(-1);
        case RateColumn:
            return s.printsPerMinute ? QVariant(*s.printsPerMinute) : QVariant(-1);
        case ClockColumn:
            // The smallest qint64 puts a row with no clock offset below every real offset,
            // negative ones included.
            return s.clockOffset ? QVariant(*s.clockOffset) : QVariant(std::numeric_limits<qint64>::min());
        case RoundTripColumn:
            return s.roundTripMs ? QVariant(*s.roundTripMs) : QVariant(-1);
        default:
            // The other columns sort by the text they show.
            return text(index.row(), index.column());
        }
    default:
        return {};
    }
}

QVariant LineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to the base class.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return header(section);
    return {};
}

int LineModel::find(const QString &address) const
{
    // A linear search on the exact address string; returns -1 when no row has it.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).address == address)
            return i;
    }
    return -1;
}

int LineModel::add(const QString &address, const QString &foundName, bool handAdded)
{
    // A repeated address updates the existing row rather than adding a second one. Once a row is
    // marked as added by hand it stays so, and an empty name found never overwrites a known one.
    if (const int i = find(address); i >= 0) {
        Row &r = rows[i];
        r.handAdded = r.handAdded || handAdded;
        if (!foundName.isEmpty() && foundName != r.foundName) {
            r.foundName = foundName;
            emit dataChanged(index(i, ControllerColumn), index(i, ControllerColumn));
        }
        return i;
    }
    const int i = int(rows.size());
    // New rows always go at the end; the begin/end pair keeps attached views in step with the
    // list.
    beginInsertRows(QModelIndex(), i, i);
    rows.append(Row{address, foundName, handAdded, ControllerState()});
    endInsertRows();
    return i;
}

void LineModel::remove(int row)
{
    // The row must already be valid, since it is not checked here.
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}

void LineModel::update(const QString &address, const ControllerState &state)
{
    const int i = find(address);
    // A state for an address that has no row is dropped.
    if (i < 0)
        return;
    QStringList before;
    // The row's texts are taken before the new state is stored, so that they can be compared
    // afterwards.
    for (int c = 0; c < ColumnCount; ++c)
        before << text(i, c);
    const bool linkChanged = rows[i].state.link != state.link;
    rows[i].state = state;
    // The whole row when its link changes (its font and sign), else the cells that changed.
    int first = linkChanged ? 0 : ColumnCount;
    int last = linkChanged ? ColumnCount - 1 : -1;
    // If only Count and Clock changed, the range becomes Count through Clock, Rate included,
    // because dataChanged takes one block of cells.
    for (int c = 0; c < ColumnCount && !linkChanged; ++c) {
        if (text(i, c) != before.at(c)) {
            first = std::min(first, c);
            last = std::max(last, c);
        }
    }
    // Nothing is emitted when no text changed.
    if (first <= last)
        emit dataChanged(index(i, first), index(i, last));
}

QString LineModel::tabText(const QList<int> &which) const
{
    QStringList lines;
    QStringList cells;
    // The first line holds the headers, then one line per listed row in the order given.
    for (int c = 0; c < ColumnCount; ++c)
        cells << header(c);
    lines << cells.join(u'\t');
    for (int r : which) {
        cells.clear();
        for (int c = 0; c < ColumnCount; ++c)
            cells << text(r, c).replace(u'\t', u' ').replace(u'\n', u' ');
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

QString LineModel::csv(const QList<int> &which) const
{
    // What a spreadsheet reads as numbers has no unit in its cells; the unit is in the header.
    const QStringList headers{header(ControllerColumn), header(AddressColumn), header(LinkColumn),
                              header(PrintingColumn), header(FileColumn), header(CountColumn),
                              header(RateColumn), tr("Clock (s)"), tr("Round trip (ms)"),
                              header(ErrorColumn), tr("Controller time"), tr("Last answer")};
    QStringList lines{headers.join(u',')};
    for (int i : which) {
        const ControllerState &s = rows.at(i).state;
        const QStringList cells{
            csvCell(text(i, ControllerColumn), true),
            csvCell(text(i, AddressColumn), false),
            csvCell(text(i, LinkColumn), false),
            csvCell(text(i, PrintingColumn), false),
            csvCell(text(i, FileColumn), true),
            csvCell(text(i, CountColumn), false),
            csvCell(text(i, RateColumn), false),
            csvCell(numberOrEmpty(s.clockOffset), false),
            csvCell(numberOrEmpty(s.roundTripMs), false),
            csvCell(s.error, true),
            s.status ? Devices::controllerTime(s.status->sysTime).toString(Qt::ISODate) : QString(),
            isoWithOffset(s.lastAnswer),
        };
        lines << cells.join(u',');
    }
    // CSV as its standard has it: lines end in CR LF.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace Dravolink
