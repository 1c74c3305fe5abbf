/*
 * Builds the traffic window over a TrafficModel and keeps its list, poll counter and buttons in
 * step with that model. The model's aboutToAppend and appended signals bracket each append: the
 * first records whether the list stood at its end, and the second scrolls back there only in that
 * case. Showing the window marks the model watched. Hiding it unmarks the model and stores the
 * geometry, which the constructor reads back. Copy and save take their text from the model's own
 * lines.
 */
#include "app/traffic/traffic_view.h"
#include "app/remembered.h"

#include "app/traffic/traffic_model.h"
#include "app/traffic/traffic_text.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace Dravolink {

// Suggests a file in the home folder stamped with the current local date and time to the second,
// so saves made apart from one another aren't offered the same name.
QString chooseTrafficFile(QWidget *parent)
{
    const QString suggested = QDir::home().filePath(
        QStringLiteral("traffic-%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    return QFileDialog::getSaveFileName(parent, TrafficView::tr("Save traffic"), suggested,
                                        TrafficView::tr("Text files (*.txt);;All files (*)"));
}

TrafficView::TrafficView(TrafficModel &trafficModel, QWidget *parent)
    : QWidget(parent, Qt::Window), model(trafficModel)
{
    setObjectName(QStringLiteral("TrafficView"));
    setWindowTitle(tr("Traffic"));
    // Opened anew each time; closing it costs the link nothing, and never ends the program.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    Entries = new QTreeView(this);
    Entries->setObjectName(QStringLiteral("Entries"));
    Entries->setAccessibleName(tr("Traffic"));
    Entries->setRootIsDecorated(false);
    Entries->setItemsExpandable(false);
    Entries->setUniformRowHeights(true);
    Entries->setAllColumnsShowFocus(true);
    Entries->setAlternatingRowColors(true);
    Entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    Entries->setModel(&model);
    // Widths from the font, wide enough for what the columns hold; the message takes the rest.
    const QFontMetrics fm = Entries->fontMetrics();
    // The pad allows a header margin on each side plus one average character, so the text in each
    // sized column is not cut at its edge.
    const int pad = 2 * Entries->style()->pixelMetric(QStyle::PM_HeaderMargin) + fm.averageCharWidth();
    const int icon = Entries->style()->pixelMetric(QStyle::PM_SmallIconSize);
    QHeaderView *header = Entries->header();
    header->setStretchLastSection(true);
    header->resizeSection(TrafficModel::Time, fm.horizontalAdvance(QStringLiteral("00:00:00.000")) + pad);
    Devices::TrafficEntry failedReply; // the widest direction, in the words shown
    failedReply.direction = Devices::TrafficEntry::Direction::Received;
    failedReply.failure = QStringLiteral("timeout");
    // The width is measured on a made-up entry, so it follows TrafficText's own words in the
    // window's language rather than a fixed string.
    const QString widestDirection = TrafficText::direction(failedReply, TrafficText::Words::Shown);
    header->resizeSection(TrafficModel::Direction, fm.horizontalAdvance(widestDirection) + icon + pad);
    // The longest link text: a dotted IPv4 address of four three-digit parts and a five-digit
    // port.
    header->resizeSection(TrafficModel::Link, fm.horizontalAdvance(QStringLiteral("UDP 255.255.255.255:65535")) + pad);

    HidePolls = new QCheckBox(tr("Hide status polls"), this);
    HidePolls->setObjectName(QStringLiteral("HidePolls"));
    // The box starts from the model's state; toggling it writes the state back to the model and
    // under HidePollsKey.
    HidePolls->setChecked(model.hidePolls());
    HiddenPolls = new QLabel(this);
    HiddenPolls->setObjectName(QStringLiteral("HiddenPolls"));

    auto button = [this](const QString &text, const char *name, const QString &tip) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoDefault(true); // Enter presses the focused button here too
        return b;
    };
    CopyBut = button(tr("Copy"), "CopyBut", tr("Copy the selected entries, or all shown, as text"));
    SaveBut = button(tr("Save..."), "SaveBut", tr("Save the entries shown to a text file"));
    ClearBut = button(tr("Clear"), "ClearBut", tr("Remove all entries"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(HidePolls);
    controls->addWidget(HiddenPolls, 1);
    controls->addWidget(CopyBut);
    controls->addWidget(SaveBut);
    controls->addWidget(ClearBut);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Entries, 1);
    column->addLayout(controls);

    // WidgetWithChildrenShortcut makes each key work anywhere inside this window, but not while
    // focus is in another window.
    auto shortcut = [this](const QKeySequence &keys, auto handler) {
        auto *action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut(QKeySequence::Copy, &TrafficView::CopyBut_Click);
    shortcut(QKeySequence::Save, &TrafficView::SaveBut_Click);
    // Escape closes the window, and with WA_DeleteOnClose that also deletes it.
    shortcut(QKeySequence(Qt::Key_Escape), &TrafficView::close);

    connect(HidePolls, &QCheckBox::toggled, this, &TrafficView::HidePolls_Toggled);
    connect(CopyBut, &QPushButton::clicked, this, &TrafficView::CopyBut_Click);
    connect(SaveBut, &QPushButton::clicked, this, &TrafficView::SaveBut_Click);
    connect(ClearBut, &QPushButton::clicked, this, &TrafficView::ClearBut_Click);
    connect(&model, &TrafficModel::aboutToAppend, this, &TrafficView::model_aboutToAppend);
    connect(&model, &TrafficModel::appended, this, &TrafficView::model_appended);
    connect(&model, &TrafficModel::pollsChanged, this, &TrafficView::showPolls);

    // Fills the counter once at start instead of waiting for the model's first pollsChanged.
    showPolls();
    // The default is 120 average characters by 32 lines; restoreGeometry replaces it when a stored
    // geometry exists, and leaves it as is when the stored value is empty or unusable.
    resize(fm.averageCharWidth() * 120, fm.height() * 32);
    restoreGeometry(Remembered::value(GeometryKey).toByteArray());
}

void TrafficView::rememberPlace() const
{
    Remembered::setValue(GeometryKey, saveGeometry());
}

void TrafficView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model is watched only while the window is shown; hideEvent clears this again.
    model.setWatched(true);
    // Each showing starts at the newest entry, wherever the list stood before.
    Entries->scrollToBottom();
}

void TrafficView::hideEvent(QHideEvent *event)
{
    // Saved on every hide, closing included, so the next window opens where this one was.
    rememberPlace();
    model.setWatched(false);
    QWidget::hideEvent(event);
}

bool TrafficView::following() const
{
    const QScrollBar *scroll = Entries->verticalScrollBar();
    // This is also true when there is nothing to scroll, since value and maximum are then both
    // zero, so a short or empty list keeps following.
    return scroll->value() == scroll->maximum();
}

// Scrolled up, the operator reads: new entries must not pull the list away from there.
void TrafficView::model_aboutToAppend()
{
    // This has to be read before the rows arrive: after the append the maximum grows, and the
    // value would no longer equal it.
    follow = following();
}

void TrafficView::model_appended()
{
    // A hidden window isn't scrolled; showEvent scrolls to the end when it is shown again.
    if (follow && isVisible())
        Entries->scrollToBottom();
}

void TrafficView::showPolls()
{
    // The text is empty while polls are shown. %n lets the translation choose the plural form for
    // the count.
    const QString text = model.hidePolls() ? tr("%n status polls hidden", nullptr, int(model.polls())) : QString();
    // The count changes with every poll: set it only when it shows something new.
    if (HiddenPolls->text() != text)
        HiddenPolls->setText(text);
}

void TrafficView::HidePolls_Toggled(bool checked)
{
    // This is read before the filter changes the row count, because that moves the scroll bar's
    // maximum.
    const bool wasFollowing = following();
    model.setHidePolls(checked);
    Remembered::setValue(HidePollsKey, checked);
    showPolls();
    if (wasFollowing)
        Entries->scrollToBottom();
}

void TrafficView::CopyBut_Click()
{
    QList<int> rows;
    for (const QModelIndex &index : Entries->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows comes in the order the rows were picked, so sorting puts the copied lines in
    // list order. For example, picking row 7 and then row 2 copies row 2 first.
    std::sort(rows.begin(), rows.end());
    // With nothing selected, the model's allLines is copied instead.
    QGuiApplication::clipboard()->setText(rows.isEmpty() ? model.allLines() : model.lines(rows));
}

void TrafficView::SaveBut_Click()
{
    // chooseSaveFile can be replaced, so tests reach this without a dialog. An empty path means
    // nothing was confirmed.
    const QString path = chooseSaveFile(this);
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the path only on commit, so a failed save
    // leaves any existing file as it was.
    QSaveFile file(path);
    // Text mode writes each '\n' as the platform's line ending. The chain stops at the first step
    // that fails, and errorString gives that step's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(model.allLines().toUtf8()) < 0
        || !file.commit()) {
        QMessageBox::warning(this, tr("Save traffic"),
                             tr("\"%1\" could not be written: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

void TrafficView::ClearBut_Click()
{
    model.clear();
}

} // namespace Dravolink
