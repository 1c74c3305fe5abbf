// Main window: the line overview, opened from here and connecting this window on request.
#include "app/main_window/dravolink1_internal.h"
#include "app/line/line_overview.h"

#include <QAction>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace Dravolink {

// Creates the Ctrl+L action that opens the line overview. Adding it to the window makes the
// shortcut work anywhere in the window, and a status bar button triggers the same action.
void Dravolink1::buildLineOverview()
{
    auto *show = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), tr("Line overview"), this);
    show->setObjectName(QStringLiteral("ShowLineOverview"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    show->setToolTip(tr("Show every controller of the line (%1)")
                         .arg(show->shortcut().toString(QKeySequence::NativeText)));
    connect(show, &QAction::triggered, this, &Dravolink1::showLineOverview);
    addAction(show);
    LineAction = show;

    // Beside the traffic button, alike.
    LineBut = addStatusButton(show, QStringLiteral("LineBut"));
}

LineOverview *Dravolink1::lineOverview() const
{
    return overview;
}

bool Dravolink1::showLineOverview()
{
    // The overview is created once and kept. It takes the line settings as they are now, so later
    // changes to those fields do not reach it.
    if (!overview) {
        LineSettings settings;
        settings.endpoints = lineEndpoints;
        settings.timeouts = lineTimeouts;
        settings.tcpPort = tcpPort;
        settings.password = linePassword;
        settings.job = lineJob;
        overview = new LineOverview(settings, this);
        connect(overview, &LineOverview::connectRequested, this, &Dravolink1::connectTo);
        // The changes an apply made are a click away.
        overview->addToolBarAction(ChangesAction);
    }
    // If start fails, the overview stays hidden but is kept for the next try.
    if (!overview->start())
        return false;
    overview->show();
    overview->raise();
    overview->activateWindow();
    return true;
}

} // namespace Dravolink
