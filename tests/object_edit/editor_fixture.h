#pragma once

// What the editor tests share: ztsim with the window logged in to it, the modal driver that
// acts on the editors, and the requests of one editing step with the status polls left out.
#include "app/main_window/dravolink1.h"
#include "tests/app/window_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace EditorTest {

using namespace WindowTest;

inline const QString Poll = QStringLiteral("tcp REQ:status#");

// The editors do not hold the polling timer, so polls fall between their exchanges.
inline QStringList withoutPolls(QStringList requests)
{
    requests.removeAll(Poll);
    return requests;
}

inline QString objectRequest(int kind, int number)
{
    return QStringLiteral("tcp REQ:object data;%1;%2#").arg(kind).arg(number);
}

// ztsim and the window on it; `actions` answer the modal windows after the login. Objects a
// test adds to the simulator before logIn() are listed by the window.
struct Session {
    explicit Session(const QList<ModalDriver::Action> &actions = {})
        : w(sim.ok() ? sim.settings() : loopbackSettings()),
          driver(QList<ModalDriver::Action>{ModalDriver::login(QStringLiteral("zt"))} + actions)
    {
        settle(w); // the search at start
    }
    bool logIn()
    {
        child<QPushButton>(w, "Connect")->click();
        return settle(w) && w.isConnected();
    }
    QComboBox *objects() { return child<QComboBox>(w, "ObjectsList"); }
    // Selects the listed object; what was sent for it.
    QStringList select(const QString &name)
    {
        const qsizetype before = sim->requests().size();
        objects()->setCurrentIndex(objects()->findText(name));
        settle(w);
        return withoutPolls(sim.requestsFrom(before));
    }
    // Selects the listed object and presses "Edit object"; what was sent from the press on.
    QStringList edit(const QString &name)
    {
        if (objects()->currentText() != name)
            select(name);
        const qsizetype before = sim->requests().size();
        child<QPushButton>(w, "ObjectEdit")->click();
        settle(w);
        return withoutPolls(sim.requestsFrom(before));
    }
    QList<Seen> boxes() const { return driver.boxes(); }
    // The dialogs the driver met that were neither the login nor a message box.
    QList<Seen> dialogs() const
    {
        QList<Seen> out;
        for (const Seen &s : driver.seen) {
            if (s.kind != QLatin1String("login") && s.kind != QLatin1String("box"))
                out << s;
        }
        return out;
    }

    Sim sim;
    Dravolink::Dravolink1 w;
    ModalDriver driver;
};

} // namespace EditorTest
