#include "CorvaneUI/Terminal/TerminalTimers.h"

#include <QTimer>

namespace corvane::ui {

namespace {

class QtHandle : public TerminalTimers::Handle {
public:
    QtHandle(TerminalTimers::Duration delay, std::function<void()> action)
        : action_(std::move(action)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto action = std::move(action_))
                action();
        });
        timer_.start(delay);
    }
    void cancel() override {
        timer_.stop();
        action_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> action_;
};

class QtTimers : public TerminalTimers {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::unique_ptr<Handle> after(Duration delay, std::function<void()> action) override {
        return std::make_unique<QtHandle>(delay, std::move(action));
    }
};

} // namespace

std::shared_ptr<TerminalTimers> TerminalTimers::qt() {
    static const auto shared = std::make_shared<QtTimers>();
    return shared;
}

} // namespace corvane::ui
