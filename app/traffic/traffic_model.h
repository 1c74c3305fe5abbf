#pragma once

#include "devices/traffic.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>

#include <deque>
#include <vector>

namespace Dravolink {

// The most recent messages to and from the controller, oldest first, for the traffic window.
// Appending only queues the entry; the rows follow in batches while a view watches, so a
// link that polls 40 times a second costs the window a few updates a second. While nobody
// watches, entries wait in the queue (a batch at most) and nothing wakes the event loop.
// Status polls ("REQ:status#" and its reply) can be hidden; a failed one never is.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Direction, Link, Message, ColumnCount };

    // Entries kept at most. Once there are more, the oldest are dropped a batch at a time
    // (a view takes one removal of many rows far better than many of a few), so that
    // MaxEntries - DropBatch of the most recent are always kept.
    static constexpr qsizetype MaxEntries = 11'000;
    static constexpr qsizetype DropBatch = 1'000;
    // How long an entry may wait before the rows show it.
    static constexpr int BatchIntervalMs = 250;
    // A text longer than this (a flood of bytes) is kept cut, with its length.
    static constexpr qsizetype MaxTextChars = 64 * 1024;

    explicit TrafficModel(QObject *parent = nullptr);

    void append(const Devices::TrafficEntry &entry);
    // Shows what is queued now rather than at the end of the batch interval.
    void flush();
    // A view shows the rows: new ones follow within the batch interval from now on.
    void setWatched(bool watched);
    void clear();

    void setHidePolls(bool hide);
    bool hidePolls() const { return hidingPolls; }
    // Status polls among the kept entries: each one a request and, mostly, its reply.
    qsizetype polls() const { return pollCount; }

    const Devices::TrafficEntry &entry(int row) const;
    // The rows as lines of text (TrafficText::line), one per row, each ending in a newline.
    QString lines(const QList<int> &rows) const;
    QString allLines() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Around each batch of new rows (and the old ones it pushes out).
    void aboutToAppend();
    void appended();
    void pollsChanged(qsizetype polls);

private:
    struct Kept {
        Devices::TrafficEntry entry;
        bool poll = false;   // a status request or its reply, both complete
        bool request = false;
    };
    bool shows(const Kept &k) const { return !hidingPolls || !k.poll; }
    const Kept &keptAt(int row) const;
    // True when the entry is a failed reply to a status poll, whose request is shown from now on.
    bool keep(Devices::TrafficEntry entry);
    void dropOldest();

    std::deque<Kept> kept;
    qint64 firstSeq = 0;          // sequence number of kept.front()
    std::deque<qint64> shown;     // sequence numbers of the rows
    std::vector<Devices::TrafficEntry> queued;
    QTimer batch;
    bool hidingPolls = true;
    bool watching = false;
    bool awaitingPollReply = false;
    // The last text each way: a poll's texts repeat, and an equal one is kept as that one.
    QString lastSent;
    QString lastReceived;
    qsizetype pollCount = 0;
    mutable QIcon failedIcon; // from the style, once a failure is shown
};

} // namespace Dravolink
