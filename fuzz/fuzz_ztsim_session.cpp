// The simulated controller's request handling fed any bytes, in pieces of any size, through
// a session without a socket: every request answered, nothing kept beyond its bounds.

#include "sim/session.h"
#include "sim/simulator.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Timers and sessions want an application object. It lives until the process ends and is
    // never destroyed: at exit Qt's own statics are gone before it could be.
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

namespace {
void run(FuzzedDataProvider &input)
{
    ZtSim::Options options;
    options.listen = false;
    options.recordRequests = input.ConsumeBool();
    options.maxQueuedBytes = 4096;
    options.maxStoredBytes = 64 * 1024;
    ZtSim::Simulator sim(options);
    if (!sim.start())
        __builtin_trap();
    auto *session = new ZtSim::MemorySession(nullptr);
    session->capacity = input.ConsumeIntegralInRange<qint64>(1, 8192);
    sim.addSession(session);
    while (input.remaining_bytes() > 0) {
        const size_t piece = input.ConsumeIntegralInRange<size_t>(1, 256);
        const std::string bytes = input.ConsumeBytesAsString(piece);
        session->feed(QByteArray(bytes.data(), qsizetype(bytes.size())));
        // A client that takes its replies now and then.
        if (input.ConsumeBool())
            session->take();
        const ZtSim::Usage usage = sim.usage();
        if (usage.storedUploads + usage.uploadsInProgress > options.maxStoredBytes)
            __builtin_trap();
        // Held at the bound, plus at most the one reply that crossed it.
        if (usage.queuedOutput > options.maxQueuedBytes + 64 * 1024)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Single-shot timers live with the event dispatcher until they fire, and here none ever
    // fires: one that a run leaves behind is kept for good, input after input.
    const qsizetype timersBefore = QAbstractEventDispatcher::instance()->children().size();
    FuzzedDataProvider input(data, size);
    run(input);
    // What the run left for the event loop (deferred deletes, queued calls) goes now, so that
    // every input frees what it took and nothing piles up from one to the next.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QAbstractEventDispatcher::instance()->children().size() > timersBefore)
        __builtin_trap();
    return 0;
}
