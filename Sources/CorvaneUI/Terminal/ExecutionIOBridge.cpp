/*
 * Turns blocking calls on a core execution into asynchronous ones for the main thread. Each port
 * method packs its call and its callback into a job, which `workLoop` takes from a queue in order
 * and runs on the worker thread, posting the answer back through the Qt event loop. Output takes a
 * separate path: `readLoop` runs on the reader's thread and shares only the execution and the
 * emulation with the rest, so a slow history question does not hold up the screen.
 */
#include "CorvaneUI/Terminal/ExecutionIOBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace corvane::ui {

namespace {

// Queued even when called on the main thread, so the action runs from the event loop and not
// inside the caller. It is called unconditionally, so it must not be an empty `std::function`.
void onMain(QObject *context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

} // namespace

ExecutionIOBridge::ExecutionIOBridge(std::shared_ptr<core::ExecutionIO> io) : io_(std::move(io)) {
    // Started in the body, once every member exists, because `workLoop` uses the lock, the
    // condition and the queue at once.
    worker_ = std::jthread([this](std::stop_token stop) { workLoop(stop); });
}

ExecutionIOBridge::~ExecutionIOBridge() {
    worker_.request_stop();
    wake_.notify_all();
    // A reader stops within one block's feed; one whose feed never ends is let go, with what it
    // holds, rather than hang the window.
    reader_.stopWithin(readerStopBudget);
}

void ExecutionIOBridge::enqueue(std::function<void()> work) {
    {
        std::lock_guard guard(lock_);
        work_.push_back(std::move(work));
    }
    wake_.notify_all();
}

void ExecutionIOBridge::workLoop(std::stop_token stop) {
    while (true) {
        std::function<void()> work;
        {
            std::unique_lock guard(lock_);
            // After a stop request this wait returns whether work is left, so jobs already queued
            // still run before the loop ends, and joining the thread waits for them.
            if (!wake_.wait(guard, stop, [this] { return !work_.empty(); }))
                return;
            work = std::move(work_.front());
            work_.pop_front();
        }
        // Run without the lock: the call may block, and `enqueue` on the main thread must not wait
        // for it.
        work();
    }
}

void ExecutionIOBridge::send(std::string bytes, std::function<void()> done) {
    // The job holds its own reference to the execution and does not touch the bridge.
    auto io = io_;
    enqueue([io, bytes = std::move(bytes), done = std::move(done)] {
        io->send(Bytes(bytes.begin(), bytes.end()));
        onMain(QCoreApplication::instance(), done);
    });
}

void ExecutionIOBridge::resize(int columns, int rows, std::function<void()> done) {
    auto io = io_;
    enqueue([io, columns, rows, done = std::move(done)] {
        io->resize(columns, rows);
        onMain(QCoreApplication::instance(), done);
    });
}

void ExecutionIOBridge::leaveHistory(std::function<void()> done) {
    auto io = io_;
    enqueue([io, done = std::move(done)] {
        io->leaveHistory();
        onMain(QCoreApplication::instance(), done);
    });
}

void ExecutionIOBridge::programTracksMouse(std::function<void(std::optional<bool>)> answer) {
    auto io = io_;
    enqueue([io, answer = std::move(answer)] {
        // An absent answer is passed on as it is, for the caller to interpret.
        const std::optional<bool> tracks = io->programTracksMouse();
        onMain(QCoreApplication::instance(), [answer, tracks] { answer(tracks); });
    });
}

void ExecutionIOBridge::scrollHistory(int lines, std::function<void()> done) {
    auto io = io_;
    enqueue([io, lines, done = std::move(done)] {
        io->scrollHistory(lines);
        onMain(QCoreApplication::instance(), done);
    });
}

void ExecutionIOBridge::startOutput(QObject *context, std::shared_ptr<TerminalEmulation> emulation,
                                    std::function<void()> ended) {
    // The context is looked at on the main thread only, where it may be destroyed.
    auto endedHere = [context = QPointer<QObject>(context), ended = std::move(ended)] {
        if (context)
            ended();
    };
    reader_ = core::StoppableWorker::start(
        [io = io_, emulation = std::move(emulation),
         endedHere = std::move(endedHere)](std::stop_token stop) {
            readLoop(stop, io, emulation, endedHere);
        });
}

// Static, with everything it needs held by the thread's function, so a reader that is let go can
// outlive the bridge.
void ExecutionIOBridge::readLoop(std::stop_token stop,
                                 const std::shared_ptr<core::ExecutionIO> &io,
                                 const std::shared_ptr<TerminalEmulation> &emulation,
                                 const std::function<void()> &ended) {
    core::OutputStream &stream = io->output();
    bool reachedEnd = false;
    while (!stop.stop_requested()) {
        std::optional<Bytes> block = stream.next(stop);
        if (!block) {
            // No block means either the end of the output or a stop; only the former may report
            // `ended`.
            reachedEnd = !stop.stop_requested();
            break;
        }
        // What else is ready already goes in the same feed.
        while (block->size() < batchBytes) {
            std::optional<Bytes> more = stream.ready();
            if (!more)
                break;
            block->insert(block->end(), more->begin(), more->end());
        }
        emulation->feed(
            std::string_view(reinterpret_cast<const char *>(block->data()), block->size()));
    }
    // Posted after the last feed returned, so the emulation has all the output when `ended` runs.
    if (reachedEnd)
        onMain(QCoreApplication::instance(), ended);
}

} // namespace corvane::ui
