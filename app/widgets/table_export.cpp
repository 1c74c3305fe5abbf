/*
 * Turns table rows into tab-separated text for pasting or into CSV, and writes a CSV file in one
 * piece. csvCell makes each cell and csvText joins rows of such cells. chooseCsvFile suggests a
 * path, and saveCsvFile writes to it, reporting a failure in a message box.
 */
#include "app/widgets/table_export.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>

#include <functional>

namespace Dravolink {

namespace {

struct Texts {
    // Gives these free functions tr() under the TableExport context.
    Q_DECLARE_TR_FUNCTIONS(Dravolink::TableExport)
};

} // namespace

QString csvCell(const QString &value, bool isText)
{
    QString cell = value;
    // The guard is added before quoting, so it ends up inside any quotes. For example, the text -5
    // becomes '-5, and =a,b becomes "'=a,b".
    if (isText && !cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(u'\'');
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
        // Inner quotes are doubled: a"b becomes "a""b" once the outer quotes are added.
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        cell = u'"' + cell + u'"';
    }
    return cell;
}

QString csvText(const QList<QStringList> &lines)
{
    QString text;
    // CSV as its standard has it: lines end in CR LF.
    for (const QStringList &cells : lines)
        text += cells.join(u',') + QStringLiteral("\r\n");
    return text;
}

QString tabText(const QAbstractItemModel &model, const QList<int> &rows)
{
    const auto line = [&model](const std::function<QString(int)> &cell) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << cell(c).replace(u'\t', u' ').replace(u'\n', u' ');
        return cells.join(u'\t');
    };
    QStringList lines{line([&model](int c) { return model.headerData(c, Qt::Horizontal).toString(); })};
    for (int r : rows)
        lines << line([&model, r](int c) { return model.index(r, c).data().toString(); });
    return lines.join(u'\n') + u'\n';
}

QString isoWithOffset(const QDateTime &time, Qt::DateFormat format)
{
    // Converting to the time's own offset keeps the same instant but makes the written string
    // carry that offset. An invalid time gives "".
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(format) : QString();
}

QString chooseCsvFile(QWidget *parent, const QString &stem)
{
    const QString suggested = QDir::home().filePath(
        QStringLiteral("%1-%2.csv").arg(stem, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    return QFileDialog::getSaveFileName(parent, Texts::tr("Save as CSV"), suggested,
                                        Texts::tr("CSV files (*.csv);;All files (*)"));
}

bool saveCsvFile(QWidget *parent, const QString &path, const QString &text)
{
    QSaveFile file(path);
    // The file is opened without Text mode, so csvText's CR LF is written as it stands. QSaveFile
    // replaces the path only on commit.
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return true;
    QMessageBox::warning(
        parent, Texts::tr("Save as CSV"),
        Texts::tr("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
}

} // namespace Dravolink
