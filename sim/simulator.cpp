/*
 * Runs one or more simulated controllers and hands each client's requests to them. Each controller
 * listens for TCP on its own IPv4 address (base address plus its index) on one shared port, a
 * single UDP socket answers discovery datagrams, and an optional pty gives a serial session tied
 * to controller 0. Session bytes arrive in process(), which applies reply back-pressure, takes raw
 * upload data, cuts requests at '#' and passes each to handle() and then answer()'s route table;
 * every reply goes through reply(), where the current fault mode may change, delay or swallow it.
 * The mutex guards controllers, the fault, the log, the bound ports and the fixed clock, because
 * the getters run on other threads, while the session list is only touched on the simulator's own
 * thread. SimThread moves the simulator onto its own thread and runs start() and stop() there by
 * blocking queued calls.
 */
#include "sim/simulator.h"

#include "sim/controller.h"
#include "sim/pty_port.h"
#include "sim/session.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <iterator>

namespace ZtSim {

namespace {

// record() keeps at most this many log lines and drops the oldest once the limit is reached.
constexpr qsizetype MaxLoggedRequests = 100000;
// This is the lowest bound on a "wait next". With a print interval of 2000 ms the bound is
// max(10000, 6000) = 10000 ms, and with 5000 ms it is 15000 ms.
constexpr int MinWaitNextBoundMs = 10000;
// This is the largest MS that "delay:MS" accepts: 600000 ms, or ten minutes.
constexpr int MaxDelayMs = 600000;
// The go-ahead of an empty upload and its final reply leave apart, so that a client
// reading the go-ahead up to its "#" does not take in the final reply with it.
constexpr int EmptyUploadGapMs = 50;

// Under the garbage fault, reply() sends exactly these bytes in place of every reply.
const QByteArray GarbageReply("\xff\xfe?ZT\x01garbage;:\x7f#~~\r\n", 19);

// The modes that take no argument, by the name --fault and setFault() take.
struct FaultName {
    QLatin1String name;
    Fault::Kind kind;
};
// Fault::parse and Fault::text both search this table, so a name listed here is read and printed
// the same way. Delay is not listed because it carries an argument.
constexpr FaultName FaultNames[] = {
    {QLatin1String("split"), Fault::Split},       {QLatin1String("close"), Fault::Close},
    {QLatin1String("garbage"), Fault::Garbage},   {QLatin1String("noresult"), Fault::NoResult},
    {QLatin1String("silent"), Fault::Silent},
};
// For example, "delay:250" parses to a Delay fault of 250 ms.
const QLatin1String DelayPrefix("delay:");
} // namespace

// On any failure *fault is left as it was. Empty text and "none" both give a default-constructed
// Fault. A null fault only checks the text.
bool Fault::parse(const QString &text, Fault *fault)
{
    Fault f;
    if (text.startsWith(DelayPrefix)) {
        // The text "delay:" with no number fails, and so do "delay:-1" and "delay:600001".
        // "delay:0" is accepted.
        if (!parseInt(text.mid(DelayPrefix.size()), &f.delayMs) || f.delayMs < 0 || f.delayMs > MaxDelayMs)
            return false;
        f.kind = Delay;
    } else if (!text.isEmpty() && text != QLatin1String("none")) {
        const auto named = std::find_if(std::begin(FaultNames), std::end(FaultNames),
                                        [&text](const FaultName &n) { return text == n.name; });
        if (named == std::end(FaultNames))
            return false;
        f.kind = named->kind;
    }
    if (fault)
        *fault = f;
    return true;
}

// Gives the inverse of parse(). A kind that is neither Delay nor in the table gives the empty
// string, which parse() reads back as a default Fault.
QString Fault::text() const
{
    if (kind == Delay)
        return DelayPrefix + QString::number(delayMs);
    for (const FaultName &n : FaultNames) {
        if (n.kind == kind)
            return n.name;
    }
    return {};
}

// The close mode is one-shot: handle() puts the fault back to default after it swallows the first
// status request.
QString faultHelp()
{
    return QStringLiteral(
        "Fault modes (--fault MODE), applied to TCP and serial replies:\n"
        "  split      every reply leaves one byte at a time\n"
        "  delay:MS   every reply leaves MS milliseconds late\n"
        "  close      drop the connection instead of answering the next status\n"
        "             request (serial: no answer); then back to no fault\n"
        "  garbage    every reply is replaced by bytes that are not protocol\n"
        "  noresult   replies leave without their result message \"RES\"\n"
        "  silent     nothing is answered at all, UDP included\n");
}

Simulator::Simulator(Options options, QObject *parent)
    : QObject(parent), opts(std::move(options))
{
    // An unknown mode is only noted here; start() reports it, so the constructor itself never
    // fails.
    faultOptionKnown = Fault::parse(opts.fault, &faultMode);
}

Simulator::~Simulator()
{
    stop();
}

// Every option is checked before anything is created, so an early failure leaves nothing to undo.
// Later failures call stop() to remove what was already built. When error is null, messages go to
// a local string.
bool Simulator::start(QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    if (running) {
        why = QStringLiteral("already running");
        return false;
    }
    QHostAddress base;
    // The address must be IPv4 because controller i gets the address base + i.
    if (!base.setAddress(opts.bind) || base.protocol() != QAbstractSocket::IPv4Protocol) {
        why = QStringLiteral("--bind needs an IPv4 address: %1").arg(opts.bind);
        return false;
    }
    if (opts.controllers < 1 || opts.controllers > MaxControllers) {
        why = QStringLiteral("controllers must be 1 to %1").arg(MaxControllers);
        return false;
    }
    if (quint64(base.toIPv4Address()) + quint64(opts.controllers - 1) > 0xffffffffULL) {
        why = QStringLiteral("no room for %1 controllers from %2").arg(opts.controllers).arg(opts.bind);
        return false;
    }
    if (opts.printIntervalMs < 1) {
        why = QStringLiteral("the print interval must be at least 1 ms");
        return false;
    }
    if (!faultOptionKnown) {
        why = QStringLiteral("unknown fault mode: %1").arg(opts.fault);
        return false;
    }
    // The upload store may be 0, in which case only empty uploads fit. The other limits must be at
    // least 1.
    if (opts.maxSessions < 1 || opts.idleTimeoutMs < 1 || opts.maxQueuedBytes < 1 || opts.maxStoredBytes < 0) {
        why = QStringLiteral("session count, idle time, reply queue and upload store must be positive");
        return false;
    }

    {
        // The controllers are rebuilt under the lock because the accessors read them from other
        // threads.
        QMutexLocker locker(&lock);
        controllers.clear();
        for (int i = 0; i < opts.controllers; ++i) {
            // With the name N, the controllers are called N, N-2, N-3 and so on.
            const QString name = i == 0 ? opts.name : opts.name + QLatin1Char('-') + QString::number(i + 1);
            controllers.push_back(std::make_unique<Controller>(name, QHostAddress(base.toIPv4Address() + quint32(i))));
            controllers.back()->growDemo(opts.demoObjects);
        }
    }

    // With port 0 the first address picks the port and the others must get the same one;
    // another process may hold it there, so try a few times.
    for (int attempt = 0; opts.listen && attempt < 20; ++attempt) {
        // Each attempt starts again from the configured port. After the first listen on port 0,
        // port holds the port that was picked, so the other addresses bind that same number.
        quint16 port = opts.tcpPort;
        bool ok = true;
        for (int i = 0; i < opts.controllers && ok; ++i) {
            auto *server = new QTcpServer(this);
            servers.append(server);
            if (!server->listen(controllers[size_t(i)]->address(), port)) {
                why = QStringLiteral("tcp %1:%2: %3").arg(controllers[size_t(i)]->address().toString()).arg(port).arg(server->errorString());
                ok = false;
                break;
            }
            // From here on, the remaining addresses listen on the port the first one got.
            port = server->serverPort();
            connect(server, &QTcpServer::newConnection, this, [this, server, i] { newConnection(server, i); });
        }
        if (ok) {
            QMutexLocker locker(&lock);
            boundTcpPort = port;
            break;
        }
        // Every server of the failed attempt is removed. With a fixed port a retry would only ask
        // for the same port again, so the attempt is given up at once.
        qDeleteAll(servers);
        servers.clear();
        if (opts.tcpPort != 0)
            return false;
    }
    // This is reached after twenty failed attempts on port 0. why then holds the last listen
    // error.
    if (opts.listen && servers.isEmpty())
        return false;

    if (opts.listen) {
        udp = new QUdpSocket(this);
        // The UDP socket binds all IPv4 addresses rather than the controller addresses.
        // readDatagrams() filters senders when bind is loopback, and picks a controller by the
        // destination address of each datagram.
        if (!udp->bind(QHostAddress::AnyIPv4, opts.udpPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            why = QStringLiteral("udp %1: %2").arg(opts.udpPort).arg(udp->errorString());
            stop();
            return false;
        }
        {
            QMutexLocker locker(&lock);
            boundUdpPort = udp->localPort();
        }
        connect(udp, &QUdpSocket::readyRead, this, &Simulator::readDatagrams);
    }

    // Giving a link path turns on the serial port even without the serial option.
    if (!opts.serialLink.isEmpty() || opts.serial) {
        pty = std::make_unique<PtyPort>();
        if (!pty->open(opts.serialLink, &why)) {
            stop();
            return false;
        }
        // The serial session always belongs to controller 0, because SerialSession passes 0 as its
        // controller.
        addSession(new SerialSession(pty->masterFd(), opts.paceSerial, this));
        QMutexLocker locker(&lock);
        // This is the symlink when one was made, otherwise the pty slave.
        serialPath = pty->devicePath();
    }

    if (!opts.transcript.isEmpty()) {
        transcriptFile = std::make_unique<QFile>(opts.transcript);
        if (!transcriptFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            why = QStringLiteral("transcript %1: %2").arg(opts.transcript, transcriptFile->errorString());
            stop();
            return false;
        }
    }

    // There is one print timer per controller, stored at the controller's index. CMD:R and CMD:S
    // look their timer up by the session's controller.
    for (int i = 0; i < opts.controllers; ++i) {
        auto *timer = new QTimer(this);
        timer->setInterval(opts.printIntervalMs);
        connect(timer, &QTimer::timeout, this, [this, i] { printTick(i); });
        printTimers.append(timer);
        if (opts.startPrinting) {
            QMutexLocker locker(&lock);
            controllers[size_t(i)]->startPrinting();
            timer->start();
        }
    }
    // A connection nobody uses is closed in time: checked a few times per idle bound.
    idleSweep = new QTimer(this);
    // For example, an idle bound of 60000 ms gives 15000, which is clamped to a 1000 ms sweep. A
    // bound of 20 ms gives 5, which is raised to 10.
    idleSweep->setInterval(qBound(10, opts.idleTimeoutMs / 4, 1000));
    connect(idleSweep, &QTimer::timeout, this, &Simulator::closeIdleSessions);
    idleSweep->start();
    running = true;
    return true;
}

// Each member is cleared after it is deleted, so a repeated call finds nothing left. start()
// relies on this after a partial setup, and so does the destructor. A session already removed by
// deleteLater shows as a null QPointer, and deleting null does nothing.
void Simulator::stop()
{
    for (const QPointer<Session> &s : std::as_const(sessions))
        delete s.data();
    sessions.clear();
    qDeleteAll(servers);
    servers.clear();
    qDeleteAll(printTimers);
    printTimers.clear();
    delete idleSweep;
    idleSweep = nullptr;
    delete udp;
    udp = nullptr;
    // Resetting the pty closes it only after the serial session that watched its master has been
    // deleted above.
    pty.reset();
    if (transcriptFile)
        transcriptFile->close();
    transcriptFile.reset();
    running = false;
}

// These getters lock because SimThread users call them from outside the simulator's thread.
quint16 Simulator::tcpPort() const
{
    QMutexLocker locker(&lock);
    return boundTcpPort;
}

quint16 Simulator::udpPort() const
{
    QMutexLocker locker(&lock);
    return boundUdpPort;
}

QString Simulator::serialDevice() const
{
    QMutexLocker locker(&lock);
    return serialPath;
}

QStringList Simulator::requests() const
{
    QMutexLocker locker(&lock);
    return log;
}

void Simulator::clearRequests()
{
    QMutexLocker locker(&lock);
    log.clear();
}

// This accessor and the others for tests below look only at the first controller. Before start()
// there are no controllers, and they give empty values.
std::optional<PrintObject> Simulator::object(int kind, int number) const
{
    QMutexLocker locker(&lock);
    if (controllers.empty())
        return std::nullopt;
    const PrintObject *o = controllers.front()->object(kind, number);
    return o ? std::optional<PrintObject>(*o) : std::nullopt;
}

bool Simulator::putObject(const PrintObject &object)
{
    QMutexLocker locker(&lock);
    return !controllers.empty() && controllers.front()->putObject(object);
}

Parameters Simulator::parameters() const
{
    QMutexLocker locker(&lock);
    return controllers.empty() ? Parameters() : controllers.front()->parameters();
}

void Simulator::setParameters(const Parameters &parameters)
{
    QMutexLocker locker(&lock);
    if (!controllers.empty())
        controllers.front()->setParameters(parameters);
}

// An invalid QDateTime means the real time. The status route reads this value under the lock.
void Simulator::setClock(const QDateTime &fixed)
{
    QMutexLocker locker(&lock);
    fixedClock = fixed;
}

QStringList Simulator::files() const
{
    QMutexLocker locker(&lock);
    return controllers.empty() ? QStringList() : controllers.front()->files();
}

QString Simulator::selectedFile() const
{
    QMutexLocker locker(&lock);
    return controllers.empty() ? QString() : controllers.front()->selectedFile();
}

bool Simulator::printing() const
{
    QMutexLocker locker(&lock);
    return !controllers.empty() && controllers.front()->printing();
}

int Simulator::printCount() const
{
    QMutexLocker locker(&lock);
    return controllers.empty() ? 0 : controllers.front()->printCount();
}

QByteArray Simulator::storedFile(const QString &nameDotType) const
{
    QMutexLocker locker(&lock);
    return controllers.empty() ? QByteArray() : controllers.front()->storedFile(nameDotType);
}

// Text that does not parse leaves the current mode unchanged.
bool Simulator::setFault(const QString &fault)
{
    Fault parsed;
    if (!Fault::parse(fault, &parsed))
        return false;
    QMutexLocker locker(&lock);
    faultMode = parsed;
    return true;
}

QString Simulator::fault() const
{
    return currentFault().text();
}

Fault Simulator::currentFault() const
{
    QMutexLocker locker(&lock);
    return faultMode;
}

void Simulator::newConnection(QTcpServer *server, int controller)
{
    // One newConnection signal may stand for several connections, so all pending ones are taken.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // Held connections must not lock others out: the longest idle one makes room.
        if (!makeRoomForSession()) {
            // No room could be made, so the connection is refused at once.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        addSession(new TcpSession(socket, controller, this));
    }
}

// Every session passes through here, TCP and serial alike. The connections set up here are what
// drive process(), the release of held input, and the timeout of a "wait next".
void Simulator::addSession(Session *session)
{
    session->setParent(this);
    sessions.append(session);
    connect(session, &Session::received, this, [this, session] { process(session); });
    connect(session, &Session::drained, this, [this, session] { drained(session); });
    // When the bound fires first, the pending "wait next" is answered with WaitTimedOut.
    connect(&session->waitBound, &QTimer::timeout, this, [this, session] { finishWait(session, WaitTimedOut); });
    // The handler is queued so that a session whose socket emitted disconnected is not deleted
    // while that signal is still on the stack. Using the session as the context object ends the
    // connection along with the session.
    connect(session, &Session::closed, session, [this, session] {
        sessions.removeAll(session);
        session->input.clear();
        session->deleteLater();
    }, Qt::QueuedConnection);
}

// Only non-serial sessions are candidates. If the limit is filled by the serial session alone,
// nothing can be ended and false turns the new client away.
bool Simulator::makeRoomForSession()
{
    if (sessions.size() < opts.maxSessions)
        return true;
    Session *oldest = nullptr;
    for (const QPointer<Session> &s : std::as_const(sessions)) {
        // The serial line is the controller's own port, not a connection to end.
        if (s && s->transport() != Session::Transport::Serial && (!oldest || s->idleMs() > oldest->idleMs()))
            oldest = s;
    }
    if (!oldest)
        return false;
    endSession(oldest, QStringLiteral("[%1 connections held: the one idle longest (%2 ms) closed]")
                           .arg(opts.maxSessions).arg(oldest->idleMs()));
    return true;
}

void Simulator::closeIdleSessions()
{
    // A copy is iterated because endSession() removes entries from sessions.
    const QList<QPointer<Session>> current = sessions;
    for (const QPointer<Session> &s : current) {
        // A pending "wait next" has a bound of its own; the serial line stays.
        if (s && s->transport() != Session::Transport::Serial && !s->waitingNext && s->idleMs() > opts.idleTimeoutMs)
            endSession(s, QStringLiteral("[no request for %1 ms: connection closed]").arg(opts.idleTimeoutMs));
    }
}

// The session is removed from the list before drop(), so process() sees it gone at its
// sessions.contains() check. For TCP, drop() emits closed, and the queued handler from
// addSession() deletes the session. Other transports emit nothing here.
void Simulator::endSession(Session *s, const QString &why)
{
    record(s->transportName(), why.toLatin1());
    sessions.removeAll(s);
    s->input.clear();
    s->uploadData.clear();
    s->drop();
    // A session that has no connection to lose goes at once.
    if (s->transport() != Session::Transport::Tcp)
        s->deleteLater();
}

// This runs after every pump while input is held. With maxQueuedBytes at 1 MiB, input is held at 1
// MiB or more and released only once 512 KiB or less is still queued.
void Simulator::drained(Session *s)
{
    // Half the bound, so that a client reading slowly is not held and let go at every reply.
    if (!s->inputHeld() || s->queuedBytes() > opts.maxQueuedBytes / 2)
        return;
    s->backlogNoted = false;
    s->holdInput(false);
    process(s);
}

// Bytes received plus bytes still expected equal each upload's announced length. That length is
// summed for the uploads under way on this controller, leaving out the asking session.
qint64 Simulator::uploadBytesUnderWay(int controller, const Session *except) const
{
    qint64 total = 0;
    for (const QPointer<Session> &s : sessions) {
        if (s && s != except && s->controller() == controller && s->uploadRemaining >= 0)
            total += s->uploadData.size() + s->uploadRemaining;
    }
    return total;
}

// The session list belongs to the simulator's thread. A call from any other thread blocks until
// that thread's event loop has computed the figures.
Usage Simulator::usage() const
{
    if (QThread::currentThread() == thread())
        return currentUsage();
    Usage u;
    QMetaObject::invokeMethod(const_cast<Simulator *>(this), [this, &u] { u = currentUsage(); },
                              Qt::BlockingQueuedConnection);
    return u;
}

Usage Simulator::currentUsage() const
{
    Usage u;
    // Sessions are read without the lock because only this thread changes them. Controller sizes
    // are read under it.
    for (const QPointer<Session> &s : sessions) {
        if (!s)
            continue;
        ++u.sessions;
        u.queuedOutput += s->queuedBytes();
        u.bufferedInput += s->input.size();
        // This counts the upload bytes received so far, not the announced lengths.
        u.uploadsInProgress += s->uploadData.size();
    }
    QMutexLocker locker(&lock);
    for (const auto &c : controllers)
        u.storedUploads += c->storedBytes();
    u.requestsKept = log.size();
    return u;
}

void Simulator::process(Session *s)
{
    // While a "wait next" is pending, nothing more is taken in. finishWait() calls process() again
    // once it is answered.
    while (!s->waitingNext && (!s->input.isEmpty() || s->pull())) {
        // A client that does not read its replies gets no more until it has taken them.
        if (s->queuedBytes() >= opts.maxQueuedBytes) {
            s->holdInput(true);
            if (!s->backlogNoted) {
                s->backlogNoted = true;
                record(s->transportName(), QStringLiteral("[%1 bytes of replies unread: requests wait until they are taken]")
                                               .arg(s->queuedBytes()).toLatin1());
            }
            return;
        }
        // While an upload is under way, input is raw file data and '#' has no meaning. For
        // example, with 10 bytes announced, 4 bytes then 8 bytes in: the first pass takes 4 and
        // leaves 6, the second takes 6 and leaves 2 bytes to be read as the next request.
        if (s->uploadRemaining >= 0) {
            s->touch();
            const qsizetype n = qMin<qint64>(s->uploadRemaining, s->input.size());
            s->uploadData += s->input.left(n);
            s->input.remove(0, n);
            s->uploadRemaining -= n;
            // More data is expected, so the loop pulls again or stops when the transport has none.
            if (s->uploadRemaining > 0)
                continue;
            {
                QMutexLocker locker(&lock);
                controllers[size_t(s->controller())]->store(s->uploadName, s->uploadData);
            }
            s->uploadRemaining = -1;
            s->uploadData.clear();
            reply(s, resultMessage(Ok));
            continue;
        }
        // Line ends typed by a person at a terminal are not part of any request.
        qsizetype lineEnds = 0;
        // Only line ends before a request are stripped. Those inside a request stay part of it.
        while (lineEnds < s->input.size() && (s->input.at(lineEnds) == '\r' || s->input.at(lineEnds) == '\n'))
            ++lineEnds;
        s->input.remove(0, lineEnds);
        const qsizetype end = s->input.indexOf('#');
        // Bytes are skipped up to and including the next '#', the end of the over-long request,
        // and reading then resumes as normal.
        if (s->discarding) {
            if (end < 0) {
                s->input.clear();
                continue;
            }
            s->input.remove(0, end + 1);
            s->discarding = false;
            continue;
        }
        // Without '#', too much has been buffered. With '#', it lies beyond the bound: with a
        // bound of N, a '#' at index N is still accepted, and at N+1 the request is dropped.
        if (end < 0 ? s->input.size() > MaxRequestBytes : end > MaxRequestBytes) {
            record(s->transportName(), "[request over 4096 bytes dropped]");
            // When no '#' has come yet, the buffer is emptied and discarding set, so the tail up
            // to its '#' is skipped as well. Either way there is one TooLong reply.
            if (end < 0) {
                s->input.clear();
                s->discarding = true;
            } else {
                s->input.remove(0, end + 1);
            }
            reply(s, resultMessage(TooLong));
            continue;
        }
        if (end < 0) {
            // The rest of this request may still wait at the transport.
            if (s->input.size() < Session::InputRoom && s->pull())
                continue;
            // The received signal brings the rest of the request later.
            return;
        }
        const QByteArray request = s->input.left(end + 1);
        s->input.remove(0, end + 1);
        s->touch();
        handle(s, request);
        // handle() may have dropped the session because of the close fault. Its queued deletion is
        // still to come, but it takes no more requests.
        if (!sessions.contains(s))
            return;   // dropped
    }
}

void Simulator::handle(Session *s, const QByteArray &request)
{
    // The request is recorded before anything else, so requests swallowed by faults still show in
    // the log. The '#' is cut off and the text read as Latin-1.
    record(s->transportName(), request);
    const QString text = QString::fromLatin1(request.chopped(1));

    if (text == QLatin1String("REQ:status")) {
        QMutexLocker locker(&lock);
        // This is checked before any answer is built. Over TCP the connection is dropped. On other
        // transports the request simply goes unanswered, and the session stays.
        if (faultMode.kind == Fault::Close) {
            faultMode = Fault();   // once: the client is to see one dropped connection
            locker.unlock();
            if (s->transport() == Session::Transport::Tcp) {
                sessions.removeAll(s);
                s->input.clear();
                s->drop();
            }
            return;
        }
    }

    QByteArray bytes;
    // A "wait next" sets this to false: no reply goes now, and finishWait() sends the later reply.
    bool finished = true;
    QByteArray afterGap;
    {
        QMutexLocker locker(&lock);
        bytes = answer(s, *controllers[size_t(s->controller())], text, &finished, &afterGap);
    }
    if (finished)
        reply(s, bytes);
    // Queued on the session behind the first reply, it goes when the session goes: a timer of
    // its own would outlive the session until it fired.
    if (!afterGap.isEmpty())
        reply(s, afterGap, EmptyUploadGapMs);
}

namespace {
// What a request handler gets: the request's session and controller, and the text after the
// request's key (empty unless the key is a prefix).
struct Request {
    Simulator &sim;
    Session *session;
    Controller &c;
    QString argument;
    bool *finished;      // set false when the reply is to come later
    QByteArray *afterGap; // a second reply, to leave EmptyUploadGapMs after the first
};
} // namespace

// Runs under the lock taken in handle(). Routes are tried in table order and the first match wins.
QByteArray Simulator::answer(Session *s, Controller &c, const QString &text, bool *finished, QByteArray *afterGap)
{
    enum class Match { Whole, Prefix };
    struct Route {
        QLatin1String key;
        Match match;
        bool beforeLogin;   // answered on a TCP connection that has not logged in
        QByteArray (*handle)(Request &);
    };
    // These are captureless lambdas stored as function pointers, so the table is built once and
    // shared by all calls.
    static const Route routes[] = {
        {QLatin1String("CMD:C;"), Match::Prefix, true, [](Request &r) {
             // Over serial there is no login; a login sent there is answered all the same.
             r.session->loggedIn = r.argument == r.sim.opts.password;
             // A password that matches gives LoginAccepted (10), anything else PasswordRefused. A
             // refused attempt also logs out a session that had logged in.
             return resultMessage(r.session->loggedIn ? LoginAccepted : PasswordRefused);
         }},
        {QLatin1String("CMD:D"), Match::Whole, true, [](Request &r) {
             r.session->loggedIn = false;
             return resultMessage(Ok);
         }},
        {QLatin1String("REQ:device name"), Match::Whole, true, [](Request &r) { return r.c.deviceNameReply(); }},
        {QLatin1String("REQ:status"), Match::Whole, false, [](Request &r) {
             return r.c.statusReply(r.sim.fixedClock.isValid() ? r.sim.fixedClock : QDateTime::currentDateTime());
         }},
        {QLatin1String("REQ:version"), Match::Whole, false, [](Request &r) { return r.c.versionReply(); }},
        {QLatin1String("REQ:dir"), Match::Whole, false, [](Request &r) { return r.c.dirReply(); }},
        {QLatin1String("REQ:object list"), Match::Whole, false, [](Request &r) { return r.c.objectListReply(); }},
        {QLatin1String("REQ:object data;"), Match::Prefix, false, [](Request &r) { return r.c.objectDataReply(r.argument); }},
        {QLatin1String("REQ:parameters"), Match::Whole, false, [](Request &r) { return r.c.parametersReply(); }},
        {QLatin1String("REQ:wait next"), Match::Whole, false, [](Request &r) {
             if (!r.c.printing())
                 return resultMessage(NotPrinting);
             r.session->waitingNext = true;
             // For example, a 4000 ms print interval gives a bound of max(10000, 12000) = 12000
             // ms.
             r.session->waitBound.start(qMax(MinWaitNextBoundMs, 3 * r.sim.opts.printIntervalMs));
             *r.finished = false;
             return QByteArray();
         }},
        {QLatin1String("CMD:R"), Match::Whole, false, [](Request &r) {
             r.c.startPrinting();
             // value() gives null for an index with no timer.
             QTimer *timer = r.sim.printTimers.value(r.session->controller());
             if (timer && !timer->isActive())
                 timer->start();
             return resultMessage(Ok);
         }},
        {QLatin1String("CMD:S"), Match::Whole, false, [](Request &r) {
             r.c.stopPrinting();
             const int index = r.session->controller();
             if (QTimer *timer = r.sim.printTimers.value(index))
                 timer->stop();
             // Its replies take the lock this answer is built under.
             Simulator *sim = &r.sim;
             // Because it is queued, the waits finish only after this request's Ok has been handed
             // to reply().
             QMetaObject::invokeMethod(sim, [sim, index] { sim->finishWaits(index, NotPrinting); }, Qt::QueuedConnection);
             return resultMessage(Ok);
         }},
        {QLatin1String("CMD:U"), Match::Whole, false, [](Request &) { return resultMessage(Ok); }},
        {QLatin1String("CMD:P"), Match::Whole, false, [](Request &r) {
             r.c.purge();
             return resultMessage(Ok);
         }},
        {QLatin1String("CMD:F;"), Match::Prefix, false, [](Request &r) { return resultMessage(r.c.selectFile(r.argument)); }},
        {QLatin1String("OBJ:"), Match::Prefix, false, [](Request &r) { return resultMessage(r.c.setObject(r.argument)); }},
        {QLatin1String("PAR:"), Match::Prefix, false, [](Request &r) { return resultMessage(r.c.setParameter(r.argument)); }},
        {QLatin1String("FIL:N;"), Match::Prefix, false, [](Request &r) {
             return r.sim.announceUpload(r.session, r.c, r.argument, r.afterGap);
         }},
    };

    const auto route = std::find_if(std::begin(routes), std::end(routes), [&text](const Route &r) {
        return r.match == Match::Prefix ? text.startsWith(r.key) : text == r.key;
    });
    const bool known = route != std::end(routes);
    // A TCP session that has not logged in gets NotLoggedIn even for unknown requests. Serial and
    // memory sessions never need a login.
    if (s->transport() == Session::Transport::Tcp && !s->loggedIn && !(known && route->beforeLogin))
        return resultMessage(NotLoggedIn);
    if (!known)
        return resultMessage(UnknownRequest);
    // For a prefix route the argument is the text after the key: "CMD:F;job" gives "job".
    Request request{*this, s, c, route->match == Match::Prefix ? text.mid(route->key.size()) : QString(), finished, afterGap};
    return route->handle(request);
}

QByteArray Simulator::announceUpload(Session *s, Controller &c, const QString &announcement, QByteArray *afterGap)
{
    QString name;
    qint64 length = 0;
    // Any code other than Ok, such as a bad name or length, goes back as the reply, and nothing is
    // started.
    const int code = c.checkAnnouncement(announcement, &name, &length);
    if (code != Ok)
        return resultMessage(code);
    // Uploads are kept in memory: what is stored and under way stays within a bound. A file
    // stored again replaces the one of its name.
    const bool replaces = c.hasStoredFile(name);
    // For example: 900 bytes are stored, 100 of them under this name, 50 bytes are under way
    // elsewhere, 200 are announced, and the bound is 1000. kept is 850, and 850 + 200 = 1050, so
    // the reply is StoreFull.
    const qint64 kept = c.storedBytes() - c.storedFile(name).size() + uploadBytesUnderWay(s->controller(), s);
    if (kept + length > opts.maxStoredBytes || (!replaces && c.storedCount() >= Controller::MaxStoredFiles))
        return resultMessage(StoreFull);
    // An empty upload is stored at once and no raw data follows. Its final Ok is sent after the
    // gap.
    if (length == 0) {
        c.store(name, {});
        *afterGap = resultMessage(Ok);
    } else {
        s->uploadName = name;
        s->uploadRemaining = length;
        s->uploadData.clear();
    }
    // The go-ahead goes out in both cases. A non-empty upload gets its Ok in process() once the
    // last byte has come.
    return "FIL:G#";
}

void Simulator::reply(Session *s, QByteArray bytes, int laterMs)
{
    // The fault is read once, so one reply sees one mode even if setFault() runs meanwhile.
    const Fault f = currentFault();
    switch (f.kind) {
    case Fault::Silent:
        return;
    case Fault::Garbage:
        bytes = GarbageReply;
        break;
    case Fault::NoResult: {
        // For example, "X;1RES:0#" goes out as "X;1". A reply without "RES" is left whole.
        const qsizetype at = bytes.lastIndexOf("RES");
        if (at >= 0)
            bytes.truncate(at);
        break;
    }
    default:
        break;
    }
    // Any delay from the caller, such as the empty-upload gap, is added to the Delay fault.
    s->send(bytes, laterMs + (f.kind == Fault::Delay ? f.delayMs : 0), f.kind == Fault::Split);
}

void Simulator::readDatagrams()
{
    // At most 2048 bytes of each datagram are read.
    const bool loopbackOnly = QHostAddress(opts.bind).isLoopback();
    while (udp && udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp->receiveDatagram(2048);
        const QHostAddress sender = datagram.senderAddress();
        // Bound to loopback, the simulator never sends anything off the machine.
        if (loopbackOnly && !sender.isLoopback())
            continue;
        const QByteArray data = datagram.data();
        record(QStringLiteral("udp"), data);
        Fault f;
        QList<QByteArray> answers;
        {
            QMutexLocker locker(&lock);
            f = faultMode;
            // "PNG:ZT#" is answered by every controller, one datagram each. "REQ:MAC#" is answered
            // by the controller at the datagram's destination address, or by the first controller
            // when none matches.
            if (data == "PNG:ZT#") {
                for (const auto &c : controllers)
                    answers << c->pingAnswer(boundTcpPort);
            } else if (data == "REQ:MAC#") {
                const Controller *which = controllers.front().get();
                for (const auto &c : controllers) {
                    if (c->address() == datagram.destinationAddress())
                        which = c.get();
                }
                answers << which->pingAnswer(boundTcpPort);
            }
        }
        // The silent fault still records the datagram, but nothing is sent back.
        if (f.kind == Fault::Silent)
            continue;
        for (const QByteArray &a : std::as_const(answers))
            udp->writeDatagram(a, sender, datagram.senderPort());
    }
}

// Each tick advances one controller's print under the lock. The waits are finished outside it,
// because reply() takes the lock itself.
void Simulator::printTick(int controller)
{
    {
        QMutexLocker locker(&lock);
        Controller &c = *controllers[size_t(controller)];
        if (!c.printing())
            return;
        c.advancePrint();
    }
    finishWaits(controller, Ok);
}

void Simulator::finishWait(Session *s, int code)
{
    // Both the bound timer and a print tick may arrive, and only the first one answers.
    if (!s->waitingNext)
        return;
    s->waitingNext = false;
    s->waitBound.stop();
    reply(s, resultMessage(code));
    // Requests that arrived during the wait were held in input and are handled now.
    process(s);   // requests that came meanwhile
}

void Simulator::finishWaits(int controller, int code)
{
    // A copy is iterated because finishWait() calls process(), which can end sessions.
    const QList<QPointer<Session>> waiting = sessions;
    for (const QPointer<Session> &s : waiting) {
        if (s && s->controller() == controller && s->waitingNext)
            finishWait(s, code);
    }
}

// A login is logged as a fixed masked text, so the password never reaches the log. Other
// non-printing bytes are written as hex, for example a newline as "\x0a".
QString Simulator::loggable(const QByteArray &text)
{
    if (text.startsWith("CMD:C;"))
        return QStringLiteral("CMD:C;***#");
    QString out;
    out.reserve(text.size());
    for (const char ch : text) {
        const uchar u = uchar(ch);
        if (u >= 0x20 && u < 0x7f)
            out += QLatin1Char(ch);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Nothing is built when neither the request log nor a transcript is wanted. The line is formatted
// before the lock is taken.
void Simulator::record(const QString &transport, const QByteArray &text)
{
    if (!opts.recordRequests && !transcriptFile)
        return;
    const QString line = transport + QLatin1Char(' ') + loggable(text);
    QMutexLocker locker(&lock);
    if (opts.recordRequests) {
        if (log.size() >= MaxLoggedRequests)
            log.removeFirst();
        log.append(line);
    }
    if (transcriptFile && transcriptFile->isOpen()) {
        // Each line is flushed at once, so the transcript is complete even if the process dies.
        transcriptFile->write(QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n');
        transcriptFile->flush();
    }
}

// The simulator is created without a parent so it can move to the thread. It is deleted by
// deleteLater once the thread finishes.
SimThread::SimThread(Options options)
    : simulator(new Simulator(std::move(options)))
{
    simulator->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, simulator, &QObject::deleteLater);
}

SimThread::~SimThread()
{
    // When the thread never ran, no event loop could run deleteLater, so the simulator is deleted
    // here.
    if (!thread.isRunning()) {
        delete simulator;
        return;
    }
    // stop() runs on the simulator's own thread before the loop quits. After that, finished
    // triggers the deleteLater.
    QMetaObject::invokeMethod(simulator, [this] { simulator->stop(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

bool SimThread::start(QString *error)
{
    if (!thread.isRunning())
        thread.start();
    bool ok = false;
    QString why;
    // The simulator's start() runs on its thread while this thread waits for ok and why.
    QMetaObject::invokeMethod(simulator, [this, &ok, &why] { ok = simulator->start(&why); }, Qt::BlockingQueuedConnection);
    if (error)
        *error = why;
    return ok;
}

Simulator *SimThread::sim()
{
    return simulator;
}

} // namespace ZtSim
