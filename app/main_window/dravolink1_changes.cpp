// Main window: its menus, the changes recorded in the audit trail, and the settings that go
// with them.
#include "app/main_window/dravolink1_internal.h"
#include "app/changes/change_reason.h"
#include "app/changes/changes_window.h"
#include "app/remembered.h"

#include "devices/change_journal.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QToolButton>

namespace Dravolink {

QString chooseTrailFile(QWidget *parent, const QString &current)
{
    // The trail is appended to, never overwritten: choosing a file that is there is no harm.
    return QFileDialog::getSaveFileName(parent, Dravolink1::tr("Audit trail file"), current,
                                        Dravolink1::tr("Audit trails (*.jsonl);;All files (*)"), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

void Dravolink1::buildMenus()
{
    ChangesAction = new QAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), tr("Changes"), this);
    ChangesAction->setObjectName(QStringLiteral("ShowChanges"));
    ChangesAction->setToolTip(tr("Show the changes recorded in the audit trail: who changed what, when and why"));
    connect(ChangesAction, &QAction::triggered, this, &Dravolink1::showChanges);

    ReasonAction = new QAction(tr("Ask for a &reason for every change"), this);
    ReasonAction->setObjectName(QStringLiteral("AskReason"));
    ReasonAction->setCheckable(true);
    ReasonAction->setChecked(askingForReasons());
    connect(ReasonAction, &QAction::toggled, this, [](bool on) { setAskingForReasons(on); });

    TrailAction = new QAction(tr("Audit &trail file..."), this);
    TrailAction->setObjectName(QStringLiteral("TrailFile"));
    connect(TrailAction, &QAction::triggered, this, &Dravolink1::TrailAction_Triggered);

    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar1"));
    // Qt's button for the menus that do not fit has no name of its own.
    if (auto *more = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(tr("More menus"));
    QMenu *view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addAction(TrafficAction);
    view->addAction(LineAction);
    view->addAction(ChangesAction);
    QMenu *settings = bar->addMenu(tr("&Settings"));
    settings->setObjectName(QStringLiteral("SettingsMenu"));
    settings->addAction(ReasonAction);
    settings->addAction(TrailAction);
}

void Dravolink1::showChanges()
{
    if (!changes)
        changes = new ChangesWindow(Devices::ChangeJournal::defaultJournal()->path(), this);
    changes->show();
    changes->raise();
    changes->activateWindow();
}

ChangesWindow *Dravolink1::changesWindow() const
{
    return changes;
}

void Dravolink1::TrailAction_Triggered()
{
    const QString now = Devices::ChangeJournal::defaultJournal()->path();
    const QString remembered = Remembered::value(ChangesWindow::TrailKey, now).toString();
    const QString chosen = chooseTrail ? chooseTrail(this, remembered) : QString();
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).absoluteFilePath();
    Remembered::setValue(ChangesWindow::TrailKey, path);
    // Every session of this run keeps the trail it began with, so that one run's changes
    // stand in one file.
    showMessage(path == now ? tr("Changes are recorded in %1.").arg(QDir::toNativeSeparators(path))
                            : tr("From the next start of the program, changes are recorded in %1. Until then they "
                                 "go on to %2.")
                                  .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(now)),
                tr("Audit trail file"), false);
}

} // namespace Dravolink
