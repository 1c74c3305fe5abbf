/*
 * A table model with one Row per controller address that turns each row's ControllerState and
 * JobMark into cell text, tooltips, icons, italics, alignment and sort keys. add and remove change
 * the rows. update replaces a row's state and signals only the runs of cells whose text changed,
 * or the whole row when online or connecting flips. setJob signals the whole row when anything but
 * the check time changed. text() is the one source of cell words, reused by data(), by the sort
 * fallback and by csv().
 */
#include "app/line/line_model.h"
#include "app/widgets/table_export.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHostAddress>
#include <QStyle>

#include <algorithm>
#include <bitset>

namespace Dravolink {

using Devices::ControllerState;
using Link = ControllerState::Link;

namespace {

// An absent value gives an empty cell rather than zero, so a missing figure stays distinct from a
// measured 0.
template <typename T>
QString numberOrEmpty(const std::optional<T> &value)
{
    return value ? QString::number(*value) : QString();
}

// The Link column's order: connecting, online, offline, login refused.
int linkRank(const ControllerState &s)
{
    switch (s.link) {
    case Link::Connecting:
    case Link::LoggingIn:
        return 0;
    case Link::Connected:
        return 1;
    case Link::Disconnected:
    case Link::Lost:
        break;
    }
    // Only a down link reaches here; loginRefused splits it into 2 (offline) and 3 (login
    // refused), matching the order of linkText's words.
    return s.loginRefused() ? 3 : 2;
}

// The columns whose text differs between two states of a row, by what each shows: a poll
// compares a few numbers and words nothing.
std::bitset<LineModel::ColumnCount> shownChanges(const ControllerState &was, const ControllerState &now)
{
    std::bitset<LineModel::ColumnCount> changed;
    // A status present on one side only counts as a change; with both absent nothing changed; with
    // both present only the chosen field is compared.
    const auto statusField = [&](auto field) {
        if (bool(was.status) != bool(now.status))
            return true;
        return was.status && !(field(*was.status) == field(*now.status));
    };
    changed[LineModel::ControllerColumn] = was.name != now.name;
    // The Link word also depends on loginRefused, so a refusal arriving while the link stays down
    // still changes the cell.
    changed[LineModel::LinkColumn] = was.link != now.link || was.loginRefused() != now.loginRefused();
    changed[LineModel::PrintingColumn] = statusField([](const Devices::status_type &st) { return st.printActive; });
    changed[LineModel::FileColumn] = statusField([](const Devices::status_type &st) { return st.selectedFile; });
    changed[LineModel::CountColumn] = statusField([](const Devices::status_type &st) { return st.printCount; });
    changed[LineModel::RateColumn] = was.printsPerMinute != now.printsPerMinute;
    changed[LineModel::ClockColumn] = was.clockOffset != now.clockOffset;
    // Negative round trips are compared as 0, because text() shows both as "< 1 ms"; for example,
    // -3 and 0 compare equal and no signal is sent.
    const auto roundTripShown = [](const std::optional<int> &ms) {
        return ms ? std::optional<int>(std::max(*ms, 0)) : std::nullopt;
    };
    changed[LineModel::RoundTripColumn] = roundTripShown(was.roundTripMs) != roundTripShown(now.roundTripMs);
    changed[LineModel::ErrorColumn] = was.error != now.error;
    // The Address and Job bits stay unset: the address is the row's key and never changes, and the
    // job is not part of the state.
    return changed;
}

} // namespace

LineModel::LineModel(QObject *parent) : QAbstractTableModel(parent) { }

int LineModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children, as Qt expects of a table model.
    return parent.isValid() ? 0 : int(rows.size());
}

int LineModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString LineModel::header(int column)
{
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
    case JobColumn:
        return tr("Job");
    default:
        // Any column outside the enum, ColumnCount included, gets an empty header.
        return QString();
    }
}

QString LineModel::linkText(Link link, bool loginRefused)
{
    switch (link) {
    case Link::Connecting:
    case Link::LoggingIn:
        return tr("connecting");
    case Link::Connected:
        return tr("online");
    case Link::Disconnected:
    case Link::Lost:
        // loginRefused matters only for a down link; a connecting or connected link shows the same
        // word whatever it holds.
        return loginRefused ? tr("login refused") : tr("offline");
    }
    // Reached only when link holds a value outside its enum.
    return QString();
}

QString LineModel::jobText(const JobMark &job)
{
    // A row without a job shows an empty Job cell, whatever state its mark holds.
    if (job.path.isEmpty())
        return QString();
    switch (job.state) {
    case JobMark::State::NotChecked:
        return tr("not checked");
    case JobMark::State::Matches:
        return tr("matches");
    case JobMark::State::Differs:
        // The count is the number of lines in differences; for example, three lines give "differs
        // (3)".
        return tr("differs (%1)").arg(job.differences.size());
    case JobMark::State::Reading:
        return tr("reading…");
    case JobMark::State::Applying:
        return job.step.isEmpty() ? tr("applying…") : tr("applying… %1").arg(job.step);
    }
    return QString();
}

QString LineModel::jobToolTip(const JobMark &job)
{
    if (job.path.isEmpty())
        return QString();
    // A tooltip of a hundred lines covers the screen: the details dialog has them all.
    constexpr qsizetype MostLines = 20;
    // The first line names the job file with the platform's separators, with the job's name before
    // it once the file has been read.
    QStringList lines{(job.name.isEmpty() ? tr("Job: %1").arg(QDir::toNativeSeparators(job.path))
                                          : tr("Job: %1 (%2)").arg(job.name, QDir::toNativeSeparators(job.path)))};
    if (job.state == JobMark::State::Differs) {
        // At most MostLines differences are listed; for example, 25 give 20 lines followed by "…
        // and 5 more".
        lines << job.differences.mid(0, MostLines);
        if (job.differences.size() > MostLines)
            lines << tr("… and %1 more").arg(job.differences.size() - MostLines);
    } else if (!job.note.isEmpty()) {
        // In any other state, the note explains why, if one is set.
        lines << job.note;
    }
    return lines.join(u'\n');
}

QString LineModel::text(int row, int column) const
{
    const Row &r = rows.at(row);
    const ControllerState &s = r.state;
    switch (column) {
    case ControllerColumn:
        // A controller that has not yet told its own name shows the one the search answered with.
        return s.name.isEmpty() ? r.foundName : s.name;
    case AddressColumn:
        return r.address;
    case LinkColumn:
        return linkText(s.link, s.loginRefused());
    case PrintingColumn:
        // Printing, File and Count stay empty until the first status arrives.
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
        // A positive offset gets an explicit plus, so 3 becomes "+3 s"; a negative one carries the
        // number's own minus, so -2 becomes "-2 s".
        return *s.clockOffset == 0 ? tr("0 s")
                                   : tr("%1%2 s").arg(*s.clockOffset > 0 ? "+" : "").arg(*s.clockOffset);
    case RoundTripColumn:
        if (!s.roundTripMs)
            return QString();
        // Any value under 1, negative included, reads "< 1 ms"; 12 reads "12 ms".
        return *s.roundTripMs < 1 ? tr("< 1 ms") : tr("%1 ms").arg(*s.roundTripMs);
    case ErrorColumn:
        return s.error;
    case JobColumn:
        return jobText(r.job);
    default:
        return QString();
    }
}

QVariant LineModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row past the end, gives an empty variant for every role.
    if (!index.isValid() || index.row() >= rows.size())
        return {};
    const Row &r = rows.at(index.row());
    const ControllerState &s = r.state;
    const bool online = s.online();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(index.row(), index.column());
    case Qt::ToolTipRole:
        // On the Error cell, and on the Link cell of a row that is not online, the tooltip is the
        // error alone; without an error it is empty there and does not fall through to the job.
        if (index.column() == ErrorColumn || (index.column() == LinkColumn && !online))
            return s.error.isEmpty() ? QVariant() : QVariant(s.error);
        // Elsewhere in the row: its job, and how the controller differs from it.
        if (!r.job.path.isEmpty())
            return jobToolTip(r.job);
        return {};
    case Qt::DecorationRole:
        // Not by colour alone: a row that is not online has a sign in its Link cell and
        // italic text throughout, besides the word itself; one that differs from its job
        // has a sign in its Job cell.
        if (index.column() == LinkColumn && !online) {
            // Among rows that are not online, rank 0 (still connecting) gets the reload sign and
            // every other rank gets the warning sign.
            return QApplication::style()->standardIcon(linkRank(s) == 0 ? QStyle::SP_BrowserReload
                                                                                   : QStyle::SP_MessageBoxWarning);
        }
        if (index.column() == JobColumn && r.job.state == JobMark::State::Differs && !r.job.path.isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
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
            // Number columns align right so their digits line up.
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    case SortRole:
        switch (index.column()) {
        case AddressColumn:
            return QHostAddress(r.address).toIPv4Address();
        case LinkColumn:
            return linkRank(s);
        case CountColumn:
            // -1 places a row without a value below every real count, so such rows come first in
            // ascending order.
            return s.status ? QVariant(s.status->printCount) : QVariant(-1);
        case RateColumn:
            return s.printsPerMinute ? QVariant(*s.printsPerMinute) : QVariant(-1);
        case ClockColumn:
            // An offset can be negative, so a missing one uses the smallest qint64 instead of -1
            // to sort below every real offset.
            return s.clockOffset ? QVariant(*s.clockOffset) : QVariant(std::numeric_limits<qint64>::min());
        case RoundTripColumn:
            return s.roundTripMs ? QVariant(*s.roundTripMs) : QVariant(-1);
        case JobColumn:
            // Those that differ most at one end, those without a job at the other.
            if (r.job.path.isEmpty())
                return -1;
            // Ascending order runs: no job -1, matches 0, other states 1, then differs at 2 plus
            // its count, so 5 differences sort as 7.
            return r.job.state == JobMark::State::Differs ? int(r.job.differences.size()) + 2
                                                          : r.job.state == JobMark::State::Matches ? 0 : 1;
        default:
            // Every other column sorts by the text it shows.
            return text(index.row(), index.column());
        }
    default:
        return {};
    }
}

QVariant LineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers keep the base class's behaviour; only the column headers are named here.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return header(section);
    return {};
}

int LineModel::find(const QString &address) const
{
    // A linear scan by exact text, so callers must pass an address in the same form the row was
    // added with.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).address == address)
            return i;
    }
    return -1;
}

int LineModel::add(const QString &address, const QString &foundName, bool handAdded)
{
    // For an existing row, handAdded can only turn on here, and an empty foundName never wipes out
    // a known one.
    if (const int i = find(address); i >= 0) {
        Row &r = rows[i];
        r.handAdded = r.handAdded || handAdded;
        if (!foundName.isEmpty() && foundName != r.foundName) {
            r.foundName = foundName;
            // Only the Controller cell is signalled; it shows foundName only while the state's
            // name is empty, but it is signalled either way.
            emit dataChanged(index(i, ControllerColumn), index(i, ControllerColumn));
        }
        return i;
    }
    const int i = int(rows.size());
    beginInsertRows(QModelIndex(), i, i);
    // A new row starts with an empty state and no job, so its state cells stay blank until the
    // first update.
    rows.append(Row{address, foundName, handAdded, ControllerState(), JobMark()});
    endInsertRows();
    return i;
}

void LineModel::remove(int row)
{
    // row must be a valid index, for example one that find() returned when it was not -1.
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}

void LineModel::update(const QString &address, const ControllerState &state)
{
    const int i = find(address);
    // A state for an address without a row is dropped.
    if (i < 0)
        return;
    // The Job cell shows no part of the state.
    const std::bitset<ColumnCount> changed = shownChanges(rows[i].state, state);
    // Online or not shows throughout the row (its font), connecting or not in the Link
    // cell's sign.
    const ControllerState &was = rows[i].state;
    // The font (online or not) and the Link sign (connecting or not) show in cells whose text may
    // stay the same, so either flip repaints every column.
    const bool wholeRow = was.online() != state.online() || (linkRank(was) == 0) != (linkRank(state) == 0);
    // was refers into the row itself, so wholeRow and the changed bits must be computed before
    // this assignment overwrites the state.
    rows[i].state = state;
    if (wholeRow) {
        emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
        return;
    }
    // Only the cells whose text changed, each run of them at once: a cell between two that
    // changed is not painted again.
    for (int c = 0; c < ColumnCount; ++c) {
        // For example, if columns 2, 3, 4 and 7 changed, two signals go out: 2 to 4, then 7 to 7.
        if (!changed[std::size_t(c)])
            continue;
        int last = c;
        while (last + 1 < ColumnCount && changed[std::size_t(last + 1)])
            ++last;
        emit dataChanged(index(i, c), index(i, last));
        c = last;
    }
}

void LineModel::setJob(int row, const JobMark &job)
{
    // An out-of-range row is ignored.
    if (row < 0 || row >= rows.size())
        return;
    JobMark &mark = rows[row].job;
    // The time of a check alone shows nowhere in the table: a check that finds what the last
    // one found leaves the screen as it is.
    JobMark sameTime = job;
    sameTime.checked = mark.checked;
    // The new mark is compared with the check time copied over from the old one, so only visible
    // parts decide whether a repaint is needed.
    const bool shownChanged = !(sameTime == mark);
    mark = job;
    // The whole row: every cell's tooltip tells the job.
    if (shownChanged)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int LineModel::differing() const
{
    // A Differs mark without a path is not counted, in line with the Job cell and icon, which show
    // nothing for a row without a job.
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const Row &r) {
        return !r.job.path.isEmpty() && r.job.state == JobMark::State::Differs;
    }));
}

bool LineModel::anyJob() const
{
    return std::any_of(rows.cbegin(), rows.cend(), [](const Row &r) { return !r.job.path.isEmpty(); });
}

QString LineModel::csv(const QList<int> &which) const
{
    // What a spreadsheet reads as numbers has no unit in its cells; the unit is in the header.
    const QStringList headers{header(ControllerColumn), header(AddressColumn), header(LinkColumn),
                              header(PrintingColumn), header(FileColumn), header(CountColumn),
                              header(RateColumn), tr("Clock (s)"), tr("Round trip (ms)"),
                              header(ErrorColumn), tr("Controller time"), tr("Last answer"), header(JobColumn)};
    // The header row comes first, then the rows in the order given in which; the window passes the
    // view's sorted order.
    QList<QStringList> lines{headers};
    for (int i : which) {
        const ControllerState &s = rows.at(i).state;
        // Name, file and error go through csvCell with true, the other columns with false. Clock
        // and Round trip are written as bare numbers taken from the state instead of their shown
        // text with units, and the controller time is written without csvCell.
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
            csvCell(text(i, JobColumn), false),
        };
        lines << cells;
    }
    return csvText(lines);
}

} // namespace Dravolink
