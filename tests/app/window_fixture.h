#pragma once

// What the window tests share: loopback settings, a driver for the modal windows that come
// up, lookups of the window's controls, and ztsim on a thread of its own.
#include "app/main_window/dravolink1.h"
#include "app/main_window/password_ctrl.h"
#include "app/main_window/upload_progress.h"
#include "sim/simulator.h"
#include "tests/common/link_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

namespace WindowTest {

using namespace std::chrono_literals;

// Nobody listens on this port: discovery goes to loopback and finds nothing.
inline constexpr quint16 SilentUdpPort = 1;

// What goes to no chosen controller (the search, "REQ:MAC#", the name queries) goes to
// loopback, on the ports of a ztsim.
inline Devices::Endpoints loopbackEndpoints(quint16 discoveryPort, quint16 tcpPort)
{
    Devices::Endpoints e;
    e.discoveryAddress = QStringLiteral("127.255.255.255");
    e.discoveryPort = discoveryPort;
    e.macPort = discoveryPort;
    e.nameQueryPort = tcpPort;
    return e;
}

inline Dravolink::Settings loopbackSettings(quint16 discoveryPort = SilentUdpPort, quint16 tcpPort = 1500)
{
    Dravolink::Settings s;
    s.endpoints = loopbackEndpoints(discoveryPort, tcpPort);
    s.tcpPort = tcpPort;
    s.timeouts.reply = 1500ms;
    s.timeouts.tcpConnect = 1500ms;
    s.timeouts.macAnswer = 200ms;
    s.timeouts.serialRead = 1500ms;
    s.timeouts.nameQuery = 500ms;
    // The port list holds COM1 to COM7 only, whatever serial devices this machine has.
    s.serialDevices = [] { return QList<Devices::SerialDevice>(); };
    return s;
}

// What a modal window showed when the driver met it.
struct Seen {
    QString kind;    // "login" or "box"
    QString title;
    QString text;    // a box's text, a login's status text
    QString content; // what the login's password box held when it came up
};

// Answers modal windows as they come up, one action each, in order; records what they showed.
// A modal window with no action left is closed (Cancel / the box's button) and recorded,
// so that no test hangs on it. The upload's progress dialog is no question to answer: it
// is handed to `onProgress` while it is up and otherwise left alone.
class ModalDriver : public QObject
{
public:
    struct Action {
        QString kind; // "login", "box", or a dialog's object name ("TextEdit")
        std::function<void(QWidget *)> act;
    };
    explicit ModalDriver(QList<Action> actions = {}) : pending(std::move(actions))
    {
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, &ModalDriver::check);
        poll.start();
    }
    QList<Seen> seen;
    std::function<void(Dravolink::UploadProgress *)> onProgress;

    static Action login(const QString &password)
    {
        return {QStringLiteral("login"), [password](QWidget *w) {
            auto *box = w->findChild<QLineEdit *>(QStringLiteral("PasswordIn"));
            box->clear();
            QTest::keyClicks(box, password);
            w->findChild<QPushButton *>(QStringLiteral("PasswordOk"))->click();
        }};
    }
    static Action cancel()
    {
        return {QStringLiteral("login"),
                [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("PasswordCancel"))->click(); }};
    }
    static Action dismiss()
    {
        return {QStringLiteral("box"),
                [](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click(); }};
    }
    // Runs `first` while the box is still up, then dismisses it.
    static Action dismissAfter(std::function<void()> first)
    {
        return {QStringLiteral("box"), [first](QWidget *w) {
            first();
            dismiss().act(w);
        }};
    }
    // Acts on the dialog whose object name is `name` (an editor, the parameters dialog).
    static Action on(const QString &name, std::function<void(QWidget *)> act)
    {
        return {name, std::move(act)};
    }
    // The message boxes seen so far, without the login dialogs.
    QList<Seen> boxes() const
    {
        QList<Seen> out;
        for (const Seen &s : seen) {
            if (s.kind == QLatin1String("box"))
                out << s;
        }
        return out;
    }

private:
    void check()
    {
        QWidget *w = QApplication::activeModalWidget();
        // A window whose action is still running (it may have opened another, a box over
        // an editor) is not answered twice.
        if (!w || inProgress.contains(w))
            return;
        // A dialog that waits for the controller's answer to its OK (busy cursor, buttons
        // disabled) closes by itself when the answer comes.
        if (w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::BusyCursor)
            return;
        if (auto *progress = qobject_cast<Dravolink::UploadProgress *>(w)) {
            if (onProgress)
                onProgress(progress);
            return;
        }
        Seen s;
        if (auto *login = qobject_cast<Dravolink::PasswordCtrl *>(w)) {
            s = {QStringLiteral("login"), login->windowTitle(), login->statusText(),
                 login->findChild<QLineEdit *>(QStringLiteral("PasswordIn"))->text()};
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            s = {QStringLiteral("box"), box->windowTitle(), box->text(), QString()};
        } else {
            // Any other dialog (an editor, the parameters) is known by its object name.
            s = {w->objectName(), w->windowTitle(), QString(), QString()};
        }
        seen.append(s);
        // An action meant for another kind of window would misfire: close this one instead.
        std::function<void(QWidget *)> act;
        if (!pending.isEmpty() && pending.constFirst().kind == s.kind)
            act = pending.takeFirst().act;
        else if (s.kind == QLatin1String("login"))
            act = cancel().act;
        else if (s.kind == QLatin1String("box"))
            act = dismiss().act;
        else
            act = [](QWidget *other) { other->close(); };
        // The action runs outside this timer's slot: a timer does not fire again while its
        // slot runs, so a box that the action opens would otherwise never be answered.
        inProgress.append(w);
        QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(w), act] {
            if (target)
                act(target);
            inProgress.removeAll(target);
            inProgress.removeAll(nullptr);
        });
    }
    QList<Action> pending;
    QTimer poll;
    QList<QPointer<QWidget>> inProgress;
};

// The window goes on with an action when its answer comes: this waits until no action waits
// for the controller and no search runs. False when that did not happen within the bound.
inline bool settle(Dravolink::Dravolink1 &w, int boundMs = 30000)
{
    return QTest::qWaitFor([&w] { return !w.controller().busy() && !w.searching(); }, boundMs);
}

// Runs `work` on the client's session and waits for its answer, as a test may: nothing when
// none came within the bound or the wait was given up.
template <typename Work>
auto answerOf(Devices::SessionClient &client, Work work, int boundMs = 30000)
    -> std::optional<std::invoke_result_t<Work &, Devices::ControllerSession &>>
{
    using Result = std::invoke_result_t<Work &, Devices::ControllerSession &>;
    std::optional<Result> out;
    bool done = false;
    QObject context;
    client.call(&context, std::move(work), [&out, &done](std::optional<Result> answer) {
        out = std::move(answer);
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, boundMs))
        return std::nullopt;
    return out;
}

// A dialog whose OK writes closes once the controller has answered: true when it closed
// within the bound.
inline bool closes(QWidget *dialog, int boundMs = 10000)
{
    const QPointer<QWidget> d(dialog);
    return QTest::qWaitFor([d] { return !d || !d->isVisible(); }, boundMs);
}

// Waits while a dialog waits for the controller's answer to its OK (a busy cursor on it):
// then it has closed, or it stays as the operator left it. False when the bound ran out.
inline bool answered(QWidget *dialog, int boundMs = 10000)
{
    const QPointer<QWidget> d(dialog);
    return QTest::qWaitFor(
        [d] {
            return !d || !d->isVisible()
                || !(d->testAttribute(Qt::WA_SetCursor) && d->cursor().shape() == Qt::BusyCursor);
        },
        boundMs);
}

template <typename W>
W *child(QWidget &window, const char *name)
{
    W *w = window.findChild<W *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Connects the window to the controller its list shows, once its first search has ended;
// true when the window then shows it connected.
inline bool connectWindow(Dravolink::Dravolink1 &w)
{
    if (!settle(w))
        return false;
    child<QPushButton>(w, "Connect")->click();
    return settle(w) && w.isConnected();
}

inline QStringList entries(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline QString panel(Dravolink::Dravolink1 &w, const char *name)
{
    return child<QLabel>(w, name)->text();
}

// ztsim on its own thread, on loopback with free ports; controller i at 127.0.0.(i+1).
class Sim
{
public:
    explicit Sim(int controllers = 1, const QString &serialLink = QString(), int printIntervalMs = 40,
                 const QString &password = QStringLiteral("zt"))
        : thread(options(controllers, serialLink, printIntervalMs, password))
    {
        started = thread.start(&why);
    }
    bool ok() const { return started; }
    QString error() const { return why; }
    ZtSim::Simulator *operator->() { return thread.sim(); }
    Dravolink::Settings settings() { return loopbackSettings(thread.sim()->udpPort(), thread.sim()->tcpPort()); }
    // The requests received from position `from` on.
    QStringList requestsFrom(qsizetype from) { return thread.sim()->requests().mid(from); }

private:
    static ZtSim::Options options(int controllers, const QString &serialLink, int printIntervalMs,
                                  const QString &password)
    {
        ZtSim::Options o;
        o.bind = QStringLiteral("127.0.0.1");
        o.tcpPort = 0;
        o.udpPort = 0;
        o.password = password;
        o.controllers = controllers;
        o.printIntervalMs = printIntervalMs;
        o.serialLink = serialLink;
        o.serial = !serialLink.isEmpty();
        o.paceSerial = false;
        return o;
    }
    ZtSim::SimThread thread;
    QString why;
    bool started = false;
};

// A session on its own thread, logged in to controller 0, for a dialog built without the window.
struct SessionClient : Devices::SessionClient {
    explicit SessionClient(Sim &sim)
        : Devices::SessionClient([udp = sim->udpPort()](Devices::ControllerSession &s) {
              TestSupport::useShortTimeouts(s);
              Devices::Endpoints endpoints = s.endpoints();
              endpoints.macPort = udp;
              s.setEndpoints(endpoints);
          })
    {
        const quint16 port = sim->tcpPort();
        answerOf(*this, [port](Devices::ControllerSession &s) {
            return s.connectTcp(QStringLiteral("127.0.0.1"), port, QStringLiteral("zt"));
        });
        // As the window does on connecting: the identity, which names the controller in the
        // trail's entries.
        answerOf(*this, [](Devices::ControllerSession &s) { return s.identity(); });
    }
    // A message on this session's link, and its result code.
    int send(const QString &message)
    {
        const auto reply = answerOf(*this, [message](Devices::ControllerSession &s) { return s.command(message); });
        return !reply ? Devices::Protocol::NoReply : *reply ? reply->value().code : reply->error().code;
    }
};

// A second session, logged in to controller 0, for what the window cannot do itself.
struct SideLink {
    Devices::ControllerSession session;
    explicit SideLink(Sim &sim)
    {
        TestSupport::useShortTimeouts(session);
        Devices::Endpoints endpoints = session.endpoints();
        endpoints.macPort = sim->udpPort();
        session.setEndpoints(endpoints);
        (void)session.connectTcp(QStringLiteral("127.0.0.1"), sim->tcpPort(), QStringLiteral("zt"));
    }
    // The message's result code: the controller's, or -1 when no reply came.
    int send(const QString &message)
    {
        const auto reply = session.command(message);
        if (reply)
            return reply->code;
        return reply.error().kind == Devices::LinkError::Kind::Refused ? reply.error().code : Devices::Protocol::NoReply;
    }
    // Kind and number of the first object, as "kind;number".
    QString firstObject()
    {
        const auto objects = session.objects();
        if (!objects || objects->isEmpty())
            return QString();
        return QStringLiteral("%1;%2").arg(objects->constFirst().kind).arg(objects->constFirst().number);
    }
};

} // namespace WindowTest
