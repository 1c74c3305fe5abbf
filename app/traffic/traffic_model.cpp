/*
 * Keeps the most recent traffic entries in a deque and maps the table's rows onto them through
 * sequence numbers, so rows can be hidden or dropped without renumbering the entries. append()
 * only queues an entry. flush() is run by the timer, by a full queue or by its callers, and it
 * passes each queued entry through keep(), which cuts long texts and marks status polls. It then
 * inserts the rows that show at the end and lets dropOldest() trim the front. shown stays in
 * ascending order, and a row's entry sits at kept[shown[row] - firstSeq].
 */
#include "app/traffic/traffic_model.h"

#include "app/traffic/traffic_text.h"
#include "devices/protocol.h"

#include <QApplication>
#include <QStyle>

#include <numeric>
#include <utility>

namespace Dravolink {

using Devices::TrafficEntry;

namespace {
// A cell shows this much of a message; copies and saved files have all of it.
constexpr qsizetype MaxShownChars = 500;
} // namespace

TrafficModel::TrafficModel(QObject *parent) : QAbstractTableModel(parent)
{
    batch.setSingleShot(true);
    batch.setInterval(BatchIntervalMs);
    connect(&batch, &QTimer::timeout, this, &TrafficModel::flush);
}

void TrafficModel::append(const TrafficEntry &entry)
{
    queued.push_back(entry);
    // Sharing the equal text kept before lets the link's buffer for this one go, so that the
    // entries do not hold a fresh copy of the same reply every 25 ms.
    QString &last = entry.direction == TrafficEntry::Direction::Sent ? lastSent : lastReceived;
    // Assigning the stored QString shares its buffer, so a repeated poll text costs no new copy,
    // while a new text becomes the one the next entry is compared with.
    if (queued.back().text == last)
        queued.back().text = last;
    else
        last = queued.back().text;
    // Exchanges that run without the event loop (a long burst) still keep to the bound.
    if (qsizetype(queued.size()) >= DropBatch)
        flush();
    else if (watching && !batch.isActive())
        batch.start();
}

void TrafficModel::setWatched(bool watched)
{
    watching = watched;
    if (watched)
        flush();
    else
        batch.stop();
}

bool TrafficModel::keep(TrafficEntry entry)
{
    if (entry.text.size() > MaxTextChars) {
        // A 70,000-character text keeps its first 65,536 characters and gains "... (4464 more
        // bytes)".
        const qsizetype cut = entry.text.size() - MaxTextChars;
        entry.text.truncate(MaxTextChars);
        entry.text += QStringLiteral("... (%1 more bytes)").arg(cut);
    }
    // A reply answers the poll only when it comes right after it on the link's own connection.
    const bool afterPoll = std::exchange(awaitingPollReply, false);
    bool revealed = false;
    Kept k{std::move(entry)};
    const TrafficEntry &e = k.entry;
    if (e.transport != TrafficEntry::Transport::Udp) {
        if (e.direction == TrafficEntry::Direction::Sent) {
            // A failed request is never marked as a poll, so it always shows.
            k.request = !e.failed() && e.text == QLatin1String(Devices::Protocol::StatusRequest);
            k.poll = k.request;
            awaitingPollReply = k.request;
        } else if (afterPoll && !e.failed()) {
            k.poll = true;
        } else if (afterPoll) {
            // A failed poll is shown with its request.
            Kept &request = kept.back();
            request.poll = request.request = false;
            --pollCount;
            revealed = true;
        }
    }
    if (k.request)
        ++pollCount;
    kept.push_back(std::move(k));
    return revealed;
}

void TrafficModel::flush()
{
    if (queued.empty())
        return;
    batch.stop();
    emit aboutToAppend();
    const qsizetype pollsBefore = pollCount;

    std::vector<TrafficEntry> entries;
    entries.swap(queued);
    std::vector<qint64> newRows;
    // Entries are kept one at a time because keep() compares each with the one before, and the
    // rows that show are gathered so the view gets a single insertion.
    for (TrafficEntry &e : entries) {
        // A request brought back into view is the newest row before this entry.
        if (keep(std::move(e)) && hidingPolls)
            newRows.push_back(firstSeq + qint64(kept.size()) - 2);
        // When a request has just been revealed at kept.size() - 2, the failed reply, which is
        // never a poll, follows it at kept.size() - 1, so shown stays ascending.
        if (shows(kept.back()))
            newRows.push_back(firstSeq + qint64(kept.size()) - 1);
    }
    if (!newRows.empty()) {
        const int first = int(shown.size());
        // New rows go after the current last row: with 3 rows shown and 2 new ones, rows 3 to 4
        // are inserted.
        beginInsertRows(QModelIndex(), first, first + int(newRows.size()) - 1);
        shown.insert(shown.end(), newRows.begin(), newRows.end());
        endInsertRows();
    }
    dropOldest();

    emit appended();
    if (pollCount != pollsBefore)
        emit pollsChanged(pollCount);
}

void TrafficModel::dropOldest()
{
    if (qsizetype(kept.size()) <= MaxEntries)
        return;
    // Trims down to MaxEntries - DropBatch: with 11,001 entries kept, 1,001 go and 10,000 remain.
    const qsizetype excess = qsizetype(kept.size()) - (MaxEntries - DropBatch);
    const qint64 newFirst = firstSeq + excess;
    qsizetype gone = 0;
    // Because shown is ascending, the rows to remove form a run at its front.
    while (gone < qsizetype(shown.size()) && shown[size_t(gone)] < newFirst)
        ++gone;
    if (gone > 0)
        beginRemoveRows(QModelIndex(), 0, int(gone) - 1);
    shown.erase(shown.begin(), shown.begin() + gone);
    for (qsizetype i = 0; i < excess; ++i) {
        if (kept.front().request)
            --pollCount;
        kept.pop_front();
    }
    firstSeq = newFirst;
    if (gone > 0)
        endRemoveRows();
}

void TrafficModel::clear()
{
    beginResetModel();
    // firstSeq moves past the cleared entries, so a sequence number is never used twice.
    firstSeq += qint64(kept.size());
    kept.clear();
    shown.clear();
    queued.clear();
    batch.stop();
    awaitingPollReply = false;
    pollCount = 0;
    endResetModel();
    emit pollsChanged(0);
}

void TrafficModel::setHidePolls(bool hide)
{
    if (hide == hidingPolls)
        return;
    flush();
    beginResetModel();
    hidingPolls = hide;
    shown.clear();
    for (size_t i = 0; i < kept.size(); ++i) {
        if (shows(kept[i]))
            shown.push_back(firstSeq + qint64(i));
    }
    endResetModel();
}

const TrafficModel::Kept &TrafficModel::keptAt(int row) const
{
    // row must be below rowCount().
    return kept[size_t(shown[size_t(row)] - firstSeq)];
}

const TrafficEntry &TrafficModel::entry(int row) const
{
    return keptAt(row).entry;
}

QString TrafficModel::lines(const QList<int> &rows) const
{
    QString out;
    for (const int row : rows)
        out += TrafficText::line(entry(row)) + u'\n';
    return out;
}

QString TrafficModel::allLines() const
{
    QList<int> rows(rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    return lines(rows);
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TrafficEntry &e = entry(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Time:
            return TrafficText::localTime(e.when).toString(QStringLiteral("HH:mm:ss.zzz"));
        case Direction:
            return TrafficText::direction(e, TrafficText::Words::Shown);
        case Link:
            return TrafficText::link(e, TrafficText::Words::Shown);
        case Message:
            return TrafficText::message(e, MaxShownChars, TrafficText::Words::Shown);
        default:
            break;
        }
    } else if (role == Qt::DecorationRole && index.column() == Direction && e.failed()) {
        if (failedIcon.isNull())
            failedIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return failedIcon;
    }
    return QVariant();
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case Time:
        return tr("Time");
    case Direction:
        return tr("Direction");
    case Link:
        return tr("Link");
    case Message:
        return tr("Message");
    default:
        return QVariant();
    }
}

} // namespace Dravolink
