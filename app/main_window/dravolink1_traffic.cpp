// Main window: the traffic with the controller, kept from the start and shown on demand.
#include "app/main_window/dravolink1_internal.h"
#include "app/remembered.h"
#include "app/traffic/traffic_model.h"
#include "app/traffic/traffic_relay.h"
#include "app/traffic/traffic_view.h"

#include <QAction>
#include <QStatusBar>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace Dravolink {

void Dravolink1::buildTraffic(const Devices::TrafficObserver &alsoTell)
{
    trafficModel = new TrafficModel(this);
    trafficModel->setHidePolls(Remembered::value(TrafficView::HidePollsKey, trafficModel->hidePolls()).toBool());
    // The session and the search tell from their threads; the model and the log file hear
    // it here, in order. A search may end after the window has gone: the model goes with it.
    trafficRelay = TrafficRelay::make([model = QPointer<TrafficModel>(trafficModel),
                                       alsoTell](const Devices::TrafficEntry &entry) {
        if (model)
            model->append(entry);
        if (alsoTell)
            alsoTell(entry);
    });
    // Without a log file, the traffic waits for the traffic window to be opened.
    trafficRelay->setLive(bool(alsoTell));
    logsTraffic = bool(alsoTell);

    auto *show = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), tr("Traffic"), this);
    show->setObjectName(QStringLiteral("ShowTraffic"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    show->setToolTip(tr("Show the messages to and from the controller (%1)")
                         .arg(show->shortcut().toString(QKeySequence::NativeText)));
    connect(show, &QAction::triggered, this, &Dravolink1::showTraffic);
    addAction(show);
    TrafficAction = show;

    TrafficBut = addStatusButton(show, QStringLiteral("TrafficBut"));
}

// A small button at the far end of the status bar for `action`, an icon only at the size of
// the status bar's text: the panels keep their order and their room.
QToolButton *Dravolink1::addStatusButton(QAction *action, const QString &name)
{
    auto *button = new QToolButton(statusBar());
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, button);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setAccessibleName(action->text());
    statusBar()->addPermanentWidget(button);
    return button;
}

TrafficModel &Dravolink1::traffic()
{
    trafficRelay->flush();
    return *trafficModel;
}

void Dravolink1::showTraffic()
{
    if (!trafficView) {
        trafficView = new TrafficView(*trafficModel, this);
        trafficView->installEventFilter(this);
        trafficWatched = trafficView;
        connect(trafficView, &QObject::destroyed, this, [this] { trafficWatched = nullptr; });
    }
    trafficRelay->setLive(true);
    trafficView->show();
    trafficView->raise();
    trafficView->activateWindow();
}

} // namespace Dravolink
