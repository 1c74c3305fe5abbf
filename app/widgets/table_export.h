#pragma once

// What the tables of the window (the line overview, the changes) share when their rows leave
// them: on the clipboard as shown, or in a CSV file.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

namespace Dravolink {

// A cell of CSV: quoted when it must be; text that a spreadsheet would take for a formula
// (a controller's name or file may begin with anything) is kept as text by a leading "'".
QString csvCell(const QString &value, bool isText);
// Lines of cells, each already a CSV cell, as a CSV file's text.
QString csvText(const QList<QStringList> &lines);
// A header row and the given rows of a table, cells as shown, tab-separated (for pasting).
QString tabText(const QAbstractItemModel &model, const QList<int> &rows);
// A time with this computer's offset from UTC, as ISO 8601 has it; "" for none.
QString isoWithOffset(const QDateTime &time, Qt::DateFormat format = Qt::ISODate);

// The save-file dialog of a table, suggesting "STEM-date-time.csv" in the home folder: the
// chosen path, or "" when none was confirmed.
QString chooseCsvFile(QWidget *parent, const QString &stem);
// Writes `text` to `path` in UTF-8, whole or not at all; false, told in a box over `parent`,
// when it could not be written.
bool saveCsvFile(QWidget *parent, const QString &path, const QString &text);

} // namespace Dravolink
