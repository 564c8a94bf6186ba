#include "CorvaneUI/Terminal/ExecutionIOBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace corvane::ui {

namespace {

void onMain(QObject *context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

} // namespace

// The reading thread's state, shared with it so that a reader stuck in a feed can be let go.
struct ExecutionIOBridge::Reader {
    std::stop_source stop;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

ExecutionIOBridge::ExecutionIOBridge(std::shared_ptr<core::ExecutionIO> io) : io_(std::move(io)) {
    worker_ = std::jthread([this](std::stop_token stop) { workLoop(stop); });
}

ExecutionIOBridge::~ExecutionIOBridge() {
    worker_.request_stop();
    wake_.notify_all();
    if (!reader_)
        return;
    reader_->stop.request_stop();
    // A reader stops within one block's feed; one whose feed never ends is let go, with what it
    // holds, rather than hang the window.
    std::unique_lock guard(reader_->lock);
    if (reader_->done.wait_for(guard, readerStopBudget, [this] { return reader_->finished; })) {
        guard.unlock();
        reader_->thread.join();
    } else {
        guard.unlock();
        reader_->thread.detach();
    }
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
            if (!wake_.wait(guard, stop, [this] { return !work_.empty(); }))
                return;
            work = std::move(work_.front());
            work_.pop_front();
        }
        work();
    }
}

void ExecutionIOBridge::send(std::string bytes, std::function<void()> done) {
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
    reader_ = std::make_shared<Reader>();
    reader_->thread =
        std::thread(&ExecutionIOBridge::readLoop, reader_, io_, QPointer<QObject>(context),
                    std::move(emulation), std::move(ended));
}

void ExecutionIOBridge::readLoop(std::shared_ptr<Reader> reader,
                                 std::shared_ptr<core::ExecutionIO> io, QPointer<QObject> context,
                                 std::shared_ptr<TerminalEmulation> emulation,
                                 std::function<void()> ended) {
    const std::stop_token stop = reader->stop.get_token();
    core::OutputStream &stream = io->output();
    bool reachedEnd = false;
    while (!stop.stop_requested()) {
        std::optional<Bytes> block = stream.next(stop);
        if (!block) {
            reachedEnd = !stop.stop_requested();
            break;
        }
        emulation->feed(
            std::string_view(reinterpret_cast<const char *>(block->data()), block->size()));
    }
    if (reachedEnd)
        if (QObject *target = context.data())
            onMain(target, ended);
    {
        std::lock_guard guard(reader->lock);
        reader->finished = true;
    }
    reader->done.notify_all();
}

} // namespace corvane::ui
