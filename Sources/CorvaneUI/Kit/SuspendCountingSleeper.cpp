/*
 * Parks the sleeping coroutine on a Park that either the token's end or a timer wakes, whichever
 * comes first. The timer is a boot-time timerfd watched by a socket notifier, or a Qt single shot
 * when bootTimer returns -1. After waking, sleep does not ask which source it was: the token's
 * state alone decides the answer.
 */
#include "CorvaneUI/Kit/SuspendCountingSleeper.h"

#include "CorvaneUI/Kit/Park.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <memory>

namespace corvane::ui {

namespace {

// A one-shot timer on the boot-time clock; -1 when the system gives none.
int bootTimer(Duration duration) {
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
        return -1;
    // A zero it_value would disarm the timer: the shortest wait is one nanosecond.
    const auto nanoseconds = std::max<Duration::rep>(duration.count(), 1);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    spec.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (::timerfd_settime(fd, 0, &spec, nullptr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QCoro::Task<bool> SuspendCountingSleeper::sleep(Duration duration, const Token &given) {
    // The parameter is a reference that may no longer be valid after the suspension; the copy
    // lives in the coroutine frame.
    const Token token = given;
    if (!token.alive())
        co_return false;
    Park wakeUp;
    const auto watcher = token.onEnd([wakeUp] { wakeUp.wake(); });
    const int fd = bootTimer(duration);
    std::unique_ptr<QSocketNotifier> notifier;
    if (fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [wakeUp] { wakeUp.wake(); });
    } else {
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(duration),
                           QCoreApplication::instance(), [wakeUp] { wakeUp.wake(); });
    }
    co_await wakeUp;
    token.forget(watcher);
    if (fd >= 0) {
        // The notifier goes before its descriptor is closed, so that it does not watch a closed or
        // reused number.
        notifier.reset();
        ::close(fd);
    }
    co_return token.alive();
}

} // namespace corvane::ui
