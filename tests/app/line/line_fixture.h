#pragma once

// What the tests of the line overview share: controllers as ztsim processes of their own on
// loopback addresses, and the overview's rows as shown.
#include "app/line/line_overview.h"
#include "tests/app/window_fixture.h"
#include "tests/common/ztsim_process.h"

#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace LineTest {

using namespace std::chrono_literals;
using Dravolink::LineModel;
using Dravolink::LineOverview;
using TestSupport::ZtsimProcess;

inline const QString Password = QStringLiteral("zt-line");

// One controller of the line: a ztsim process of its own at an address of its own.
struct Controller {
    Controller(const char *at, const char *named, QString secret = Password, QStringList options = {})
        : address(QString::fromLatin1(at)), name(QString::fromUtf8(named)), password(std::move(secret)),
          more(std::move(options))
    {
    }
    QString address;
    QString name;
    QString password;
    QStringList more; // further ztsim options
};

// Controllers at 127.0.0.2 and up, each a process, all on the first one's ports, so that one
// search finds them all and one can die while the others go on.
class Line
{
public:
    bool start(const QList<Controller> &controllers, QString *why)
    {
        for (const Controller &c : controllers) {
            plan << c;
            if (!startOne(int(plan.size()) - 1, why))
                return false;
        }
        return true;
    }
    // Starts controller i again (after kill()), on the same address and ports.
    bool startOne(int i, QString *why)
    {
        const Controller &c = plan.at(i);
        QStringList args{"--bind", c.address, "--tcp-port", QString::number(tcp), "--udp-port", QString::number(udp),
                         "--name", c.name, "--password", c.password};
        auto sim = std::make_unique<ZtsimProcess>(args + c.more, true);
        if (!sim->start(why))
            return false;
        tcp = sim->tcp;
        udp = sim->udp;
        if (i < int(sims.size()))
            sims[size_t(i)] = std::move(sim);
        else
            sims.push_back(std::move(sim));
        return true;
    }
    ZtsimProcess &operator[](int i) { return *sims.at(size_t(i)); }

    // The overview's settings for this line; with a password, it asks none.
    Dravolink::LineSettings settings(std::optional<QString> password = std::nullopt) const
    {
        const Dravolink::Settings window = WindowTest::loopbackSettings(udp, tcp);
        Dravolink::LineSettings s;
        s.endpoints = window.endpoints;
        s.timeouts = window.timeouts;
        s.timeouts.macAnswer = 20ms;
        s.tcpPort = tcp;
        s.interval = 50ms;
        s.password = std::move(password);
        return s;
    }
    Dravolink::Settings windowSettings() const { return WindowTest::loopbackSettings(udp, tcp); }

    quint16 tcp = 0;
    quint16 udp = 0;

private:
    QList<Controller> plan;
    std::vector<std::unique_ptr<ZtsimProcess>> sims;
};

// A logged-in session of the test's own, to put a controller into a state.
inline bool prepare(const Line &line, const QString &address, const std::function<bool(Devices::ControllerSession &)> &act)
{
    Devices::ControllerSession session;
    Devices::Endpoints endpoints = session.endpoints();
    endpoints.macPort = line.udp;
    session.setEndpoints(endpoints);
    Devices::Timeouts bounds = session.timeouts();
    bounds.macAnswer = 20ms;
    session.setTimeouts(bounds);
    if (!session.connectTcp(address, line.tcp, Password))
        return false;
    const bool done = act(session);
    return session.logout() && done;
}

// The row of an address as shown, cell by cell.
inline QStringList shown(LineOverview &overview, const QString &address)
{
    QStringList cells;
    const int r = overview.rows().find(address);
    if (r < 0)
        return cells;
    for (int c = 0; c < LineModel::ColumnCount; ++c)
        cells << overview.rows().text(r, c);
    return cells;
}

inline QString cell(LineOverview &overview, const QString &address, int column)
{
    return shown(overview, address).value(column);
}

// The view's row of an address (as sorted).
inline int viewRow(LineOverview &overview, const QString &address)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(overview.table()->model());
    const int r = overview.rows().find(address);
    return r < 0 ? -1 : proxy->mapFromSource(overview.rows().index(r, 0)).row();
}

inline bool allOnline(LineOverview &overview, int rows)
{
    if (overview.rows().rowCount() != rows)
        return false;
    for (int r = 0; r < rows; ++r) {
        if (overview.rows().text(r, LineModel::LinkColumn) != QLatin1String("online"))
            return false;
    }
    return true;
}

// Chooses `entry` of a row's context menu, opened as the keyboard opens it. The menu's
// entries go to `entries` when given, with " (off)" after those that take no input.
inline void fromRowMenu(LineOverview &overview, const QString &address, const QString &entry,
                        QStringList *entries = nullptr)
{
    QTableView *table = overview.table();
    table->setFocus();
    table->setCurrentIndex(table->model()->index(viewRow(overview, address), LineModel::ControllerColumn));
    QTimer::singleShot(0, &overview, [entry, entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (entries)
                *entries << action->text() + (action->isEnabled() ? "" : " (off)");
            if (action->text() == entry)
                menu->setActiveAction(action);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emit table->customContextMenuRequested(table->visualRect(table->currentIndex()).center());
}

// Ends the overview's watches as closing the window does, and waits until every controller
// has been logged out.
inline void closeAndWait(LineOverview &overview, Line &line, int controllers)
{
    overview.close();
    for (int i = 0; i < controllers; ++i)
        QTRY_COMPARE_WITH_TIMEOUT(line[i].transcript().value(line[i].transcript().size() - 1), QStringLiteral("tcp CMD:D#"), 10000);
}

} // namespace LineTest
