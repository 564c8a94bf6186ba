// Starting and stopping the runner's tasks, applying process events and forgetting runs.
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "model/Log.h"

namespace corvane::ui {

namespace {

// A clean or unknown end: nothing in it for the person to look at.
bool endedQuietly(const ExitStatus &status) {
    // Exit code 0 is quiet, while code 1 or a signal is not. applyExit forgets by itself only runs
    // that ended quietly, so a new kind listed as quiet here would make its runs disappear from
    // view.
    switch (status.kind()) {
    case ExitStatus::Kind::exited:
        return status.code() == 0;
    case ExitStatus::Kind::unknown:
    case ExitStatus::Kind::connectionDropped:
    case ExitStatus::Kind::supportFolderRemoved:
        return true;
    case ExitStatus::Kind::signalled:
        return false;
    }
    return false;
}

} // namespace

// A second call without a stop() in between does nothing, so there is never more than one set of
// intake tasks reading the events.
void SessionRunner::start() {
    if (started_)
        return;
    started_ = true;

    // Both subscriptions are made before anything runs, so no event posted after start() is
    // missed.
    auto events = services_.processes->events();
    // The subscription is kept for stop() to drop, while the queue is shared between this member
    // and the task that reads it.
    eventSubscription_ = events.subscription;
    eventQueue_ = events.queue;
    auto remote = services_.processes->remoteEvents();
    remoteSubscription_ = remote.subscription;
    remoteQueue_ = remote.queue;

    detach(takeEvents(events.queue, watcher_.begin()), "process events");
    detach(takeRemoteEvents(remote.queue, remoteWatcher_.begin()), "remote hosting events");
    // The probe holds the life token and not a slot of its own, so stop() does not end it; it runs
    // until it is done or the runner is gone.
    detach(probeLocalAgents(life()), "the first probe of the agents");
    detach(pollElsewhere(elsewhereWatcher_.begin()), "the live-session poll");
}

// The tokens are cancelled before the queues are closed, so a task that wakes up finds its token
// dead and drops what it was given. The queues are tested for null, so a stop() without a start()
// does no harm.
void SessionRunner::stop() {
    watcher_.cancel();
    hosting_->stopAskingAgain();
    remoteWatcher_.cancel();
    elsewhereWatcher_.cancel();
    // Closing the queues wakes the intake tasks, which then see their cancelled tokens; the
    // dropped subscriptions deliver nothing more.
    if (eventQueue_)
        eventQueue_->close();
    if (remoteQueue_)
        remoteQueue_->close();
    eventQueue_.reset();
    remoteQueue_.reset();
    eventSubscription_.reset();
    remoteSubscription_.reset();
    // Lets a later start() subscribe again, with new queues and new tokens.
    started_ = false;
}

// Owns a share of the queue, which therefore outlives the reset in stop() until this task has
// returned. Events are applied one by one in the order they arrive.
QCoro::Task<> SessionRunner::takeEvents(std::shared_ptr<AsyncQueue<ProcessEvent>> queue,
                                        Token token) {
    while (true) {
        auto event = co_await queue->next();
        // The token comes first: after a cancellation even an event already taken from the queue
        // is not applied. An empty event means the queue is closed.
        if (!token.alive() || !event)
            co_return;
        handle(*event);
    }
}

QCoro::Task<> SessionRunner::takeRemoteEvents(std::shared_ptr<AsyncQueue<RemoteHostingEvent>> queue,
                                              Token token) {
    while (true) {
        auto event = co_await queue->next();
        if (!token.alive() || !event)
            co_return;
        // Awaited before the next event is taken, so two remote events are never handled at the
        // same time; a slow one holds up those behind it.
        co_await hosting_->handle(std::move(*event));
        if (!token.alive())
            co_return;
    }
}

// Asks one agent after another in the background and publishes each answer as it comes, so the
// first ones can be used before the last is known.
QCoro::Task<> SessionRunner::probeLocalAgents(Token token) {
    // Named: a temporary of a range-for does not survive a suspension with GCC 12.
    const auto instances = ProviderInstance::allLocal();
    for (const auto &instance : instances) {
        if (!token.alive())
            co_return;
        auto launcher = services_.launcher;
        auto job1 = [launcher, instance] { return launcher->availability(instance); };
        auto answer = co_await offMain(*services_.background, job1);
        if (!token.alive())
            co_return;
        installations_->setAvailability(instance, std::move(answer));
    }
}

QCoro::Task<> SessionRunner::pollElsewhere(Token token) {
    for (;;) {
        if (!token.alive())
            co_return;
        // The pause starts only when the refresh is done, so this loop's refreshes cannot overlap.
        // A refresh that takes 1 second puts the next one 3 seconds after its start.
        co_await survey_->refresh();
        if (!token.alive())
            co_return;
        const Duration pause = elsewhereInterval;
        const bool slept = co_await services_.sleeper->sleep(pause, token);
        if (!slept)
            co_return;
    }
}

// Only ends change anything here: that of a shell goes to the shells, that of a session to its
// run.
void SessionRunner::handle(const ProcessEvent &event) {
    switch (event.kind()) {
    case ProcessEvent::Kind::started:
    case ProcessEvent::Kind::activity:
    case ProcessEvent::Kind::consoleEnded:
        return;
    case ProcessEvent::Kind::shellEnded:
        shells_->ended(*event.execution());
        return;
    case ProcessEvent::Kind::exited:
        applyExit(*event.execution());
        return;
    }
}

void SessionRunner::applyExit(const Execution &ended) {
    const auto *run = table_->find(ended.id());
    if (!run) {
        // A short-lived process can end before its run is recorded. Without this its end would be
        // lost and the run would later be shown as live.
        table_->keepEarlyEnd(ended);
        return;
    }
    // Copied, because the queued forget below runs long after the pointer into the table may have
    // gone stale.
    const SessionKey key = run->session;
    // Asked before the update, so the callback sees the run as it was. With no callback installed
    // each run counts as held, and none is forgotten on its own.
    const bool held = !isHeld || isHeld(*run);
    table_->update(ended.id(), [&](Running &again) { again.execution = ended; });
    reports_->forgetTurns(ended.id());
    // The forget runs after this handler and onEnded, as its own task.
    if (!held && ended.exit() && endedQuietly(*ended.exit()))
        QMetaObject::invokeMethod(
            this, [this, key] { detach(stopping_->forget(key), "forgetting an ended run"); },
            Qt::QueuedConnection);
    // Called for quiet and loud ends alike, but not for an end kept for a run that is still
    // unrecorded.
    if (onEnded)
        onEnded();
}

QCoro::Task<> SessionRunner::forget(SessionKey key, RunnerContext::Forget what) {
    co_await stopping_->forget(std::move(key), what);
}

} // namespace corvane::ui
