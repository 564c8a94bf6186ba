#include "CorvaneUI/Terminal/ExecutionIOBridge.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <future>

namespace corvane::ui {

namespace {

void onMain(QObject *context, std::function<void()> action) {
    QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

} // namespace

ExecutionIOBridge::ExecutionIOBridge(std::shared_ptr<core::ExecutionIO> io) : io_(std::move(io)) {
    worker_ = std::jthread([this](std::stop_token stop) { workLoop(stop); });
}

ExecutionIOBridge::~ExecutionIOBridge() {
    reader_.request_stop();
    worker_.request_stop();
    wake_.notify_all();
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

void ExecutionIOBridge::startOutput(QObject *context,
                                    std::function<void(std::string, std::function<void()>)> chunk,
                                    std::function<void()> ended) {
    reader_ = std::jthread(
        [this, guard = QPointer<QObject>(context), chunk = std::move(chunk),
         ended = std::move(ended)](std::stop_token stop) { readLoop(stop, guard, chunk, ended); });
}

void ExecutionIOBridge::readLoop(std::stop_token stop, QPointer<QObject> context,
                                 std::function<void(std::string, std::function<void()>)> chunk,
                                 std::function<void()> ended) {
    core::OutputStream &stream = io_->output();
    while (!stop.stop_requested()) {
        std::optional<Bytes> block = stream.next(stop);
        if (!block)
            break;
        auto fed = std::make_shared<std::promise<void>>();
        std::future<void> wait = fed->get_future();
        QObject *target = context.data();
        if (!target)
            return;
        onMain(target, [chunk, text = std::string(block->begin(), block->end()), fed]() mutable {
            chunk(std::move(text), [fed] { fed->set_value(); });
        });
        // Wait for the main thread to feed the block, but not past a stop.
        while (wait.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (stop.stop_requested() || !context)
                return;
        }
    }
    if (stop.stop_requested())
        return;
    if (QObject *target = context.data())
        onMain(target, ended);
}

} // namespace corvane::ui
