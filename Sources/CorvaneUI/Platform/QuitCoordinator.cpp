/*
 * Funnels quit requests through one run of the quit sequence at a time, and turns SIGTERM and
 * SIGINT into such requests. The handler writes a byte to a pipe, the notifier sees it in the
 * event loop, and signalArrived() starts requestQuit() there. The pipe and the previous signal
 * actions are process-wide, so one coordinator at a time can own them.
 */
#include "CorvaneUI/Platform/QuitCoordinator.h"

#include "CorvaneUI/Kit/MainTask.h"

#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::ui {

namespace {

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};

void onTerminationSignal(int) {
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitCoordinator::QuitCoordinator(Sequence sequence, std::function<void()> exit, QObject *parent)
    : QObject(parent), sequence_(std::move(sequence)), exit_(std::move(exit)) {}

QuitCoordinator::~QuitCoordinator() {
    if (!handlesSignals_)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    // The old actions are back by now, so the handler can't write to a closed pipe; the notifier
    // goes before the descriptor it watches.
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

QCoro::Task<bool> QuitCoordinator::requestQuit() {
    if (running_) {
        Park answered;
        joined_.push_back(answered);
        QPointer<QuitCoordinator> self(this);
        co_await answered;
        co_return self ? self->lastAnswer_ : false;
    }
    running_ = true;
    QPointer<QuitCoordinator> self(this);
    const bool goesAhead = co_await sequence_();
    if (!self)
        co_return goesAhead;
    // The answer is stored before the waiters wake, since each reads lastAnswer_ on resuming.
    // Swapping the list out leaves joined_ empty for the next run.
    running_ = false;
    lastAnswer_ = goesAhead;
    for (const Park &waiting : std::exchange(joined_, {}))
        waiting.wake();
    if (goesAhead && exit_)
        exit_();
    co_return goesAhead;
}

void QuitCoordinator::handleTerminationSignals() {
    if (handlesSignals_ || signalPipe[0] >= 0)
        return;
    // Non-blocking at both ends: the handler can't hang on a full pipe, and the draining loop ends
    // once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    handlesSignals_ = true;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this,
                     [this] { signalArrived(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

void QuitCoordinator::signalArrived() {
    char bytes[64];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    // The coordinator is passed as a parameter, not captured: the coroutine keeps its parameters,
    // while captures would die with the temporary lambda.
    detach([](QuitCoordinator *self) -> QCoro::Task<> { co_await self->requestQuit(); }(this),
           "quitting on a signal");
}

} // namespace corvane::ui
