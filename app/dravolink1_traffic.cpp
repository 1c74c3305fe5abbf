// Main window: the traffic with the controller, kept from the start and shown on demand.
#include "app/dravolink1_internal.h"
#include "app/traffic_model.h"
#include "app/traffic_view.h"

#include <QAction>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace Dravolink {

void Dravolink1::buildTraffic(const Devices::TrafficObserver &alsoTell)
{
    trafficModel = new TrafficModel(this);
    ZT_Device.setTrafficObserver([model = trafficModel, alsoTell](const Devices::TrafficEntry &entry) {
        model->append(entry);
        if (alsoTell)
            alsoTell(entry);
    });

    auto *show = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Traffic"), this);
    show->setObjectName(QStringLiteral("ShowTraffic"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    show->setToolTip(QStringLiteral("Show the messages to and from the controller (%1)")
                         .arg(show->shortcut().toString(QKeySequence::NativeText)));
    connect(show, &QAction::triggered, this, &Dravolink1::showTraffic);
    addAction(show);

    // A small button at the far end of the status bar; the panels keep their order.
    TrafficBut = new QToolButton(statusBar());
    TrafficBut->setObjectName(QStringLiteral("TrafficBut"));
    TrafficBut->setDefaultAction(show);
    TrafficBut->setAutoRaise(true);
    // An icon only, at the size of the status bar's text: the panels keep their room.
    TrafficBut->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, TrafficBut);
    TrafficBut->setIconSize(QSize(iconSide, iconSide));
    TrafficBut->setAccessibleName(QStringLiteral("Traffic"));
    statusBar()->addPermanentWidget(TrafficBut);
}

void Dravolink1::showTraffic()
{
    if (!trafficView)
        trafficView = new TrafficView(*trafficModel, this);
    trafficView->show();
    trafficView->raise();
    trafficView->activateWindow();
}

} // namespace Dravolink
