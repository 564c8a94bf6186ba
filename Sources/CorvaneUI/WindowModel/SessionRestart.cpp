/*
 * Restarts a running session's agent, or starts a session anew when its run ended before a
 * conversation began. restart and startAgain check their preconditions, mark the keys as
 * restarting in SessionResuming and detach a coroutine. sequence surveys the runs, settles whether
 * there is a conversation to resume, stops the old run and then resumes or calls startAnew;
 * startingAgain has no run to stop and goes straight to startAnew. Both bracket their work with
 * beginLaunch and endLaunch and take the restarting marks off again at the end.
 */
#include "CorvaneUI/WindowModel/SessionRestart.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "model/WallClock.h"

namespace corvane::ui {

SessionRestart::SessionRestart(Services services, Facets facets)
    : services_(services), facets_(facets) {}

// The other methods use these services without further tests, so each public action has to pass
// this check first. The store, background and clock are not part of it.
bool SessionRestart::hasRunner() const {
    const Services &services = services_;
    return services.lookup && services.resuming && services.stopping && services.installations &&
           services.launching && services.survey;
}

bool SessionRestart::canRestart(const SessionSummary &session) const {
    // The order matters: hasRunner must come first, as the installations are dereferenced in the
    // same condition. A session already restarting, or one whose provider is being updated, is
    // refused.
    if (!hasRunner() || facets_.resuming.restarting().contains(session.key()) ||
        services_.installations->updating().contains(session.provider()))
        return false;
    const RunResuming &resuming = *services_.resuming;
    std::optional<SessionKey> key = resuming.restartableKey(session);
    return key && resuming.restartTarget(*key).has_value();
}

bool SessionRestart::canRestartOpenSession() const {
    const auto &front = facets_.tabs.openSession();
    return front && canRestart(*front);
}

bool SessionRestart::isRestarting(const SessionSummary &session) const {
    return facets_.resuming.restarting().contains(session.key());
}

// The set lives in SessionResuming and is shared, so it is copied, extended and set back whole.
void SessionRestart::addRestarting(const KeySet &keys) {
    KeySet now = facets_.resuming.restarting();
    now.insert(keys.begin(), keys.end());
    facets_.resuming.setRestarting(std::move(now));
}

// Takes off only the given keys, so other restarts keep their marks: {a, b, c} without {a, b}
// leaves {c}.
void SessionRestart::removeRestarting(const KeySet &keys) {
    KeySet now = facets_.resuming.restarting();
    for (const SessionKey &key : keys)
        now.erase(key);
    facets_.resuming.setRestarting(std::move(now));
}

void SessionRestart::restart(const SessionSummary &session) {
    if (!hasRunner() || isRestarting(session))
        return;
    std::optional<SessionKey> key = services_.resuming->restartableKey(session);
    std::optional<RunTable::Running> run = key ? services_.lookup->running(*key) : std::nullopt;
    if (!run)
        return;
    // Taken before any wait: sequence compares it with the lookup later to notice that another run
    // has taken this one's place.
    ActionTarget target = ActionTarget::of(session, services_.lookup);
    ProviderInstance instance{run->session.machine(), run->execution.provider()};
    // The tab's session and its run can have different keys. Both are marked, so isRestarting
    // holds whichever of them a row carries; equal keys make a set of one.
    KeySet keys{session.key(), *key};
    addRestarting(keys);
    QPointer<SessionRestart> self(this);
    Execution execution = run->execution;
    detach(sequence(self, std::move(target), execution, instance, keys), "restarting a session");
}

// Holds only for a run that the runner still keeps, that has ended, and whose conversation never
// began. A live run goes through restart.
bool SessionRestart::canStartAgain(const SessionSummary &session) const {
    if (!hasRunner() || presentation::conversationBegan(session))
        return false;
    std::optional<SessionKey> held = services_.lookup->heldKey(session);
    std::optional<RunTable::Running> run = held ? services_.lookup->running(*held) : std::nullopt;
    return run && !run->isLive();
}

void SessionRestart::startAgain(const SessionSummary &session) {
    if (!canStartAgain(session) || isRestarting(session))
        return;
    // Both dereferences rest on canStartAgain, which has just found the held key and its run;
    // nothing waits in between.
    const SessionKey held = *services_.lookup->heldKey(session);
    const RunTable::Running run = *services_.lookup->running(held);
    ActionTarget target = ActionTarget::of(session, services_.lookup);
    target.run = held;
    target.execution = run.id();
    ProviderInstance instance{held.machine(), run.execution.provider()};
    KeySet keys{session.key(), held};
    addRestarting(keys);
    detach(startingAgain(QPointer<SessionRestart>(this), std::move(target), run.execution,
                         instance, keys),
           "starting a session again");
}

QCoro::Task<> SessionRestart::startingAgain(QPointer<SessionRestart> self, ActionTarget target,
                                            Execution execution, ProviderInstance instance,
                                            KeySet keys) {
    const RunnerParts parts{self->services_.installations, self->services_.launching,
                            self->services_.survey, self->services_.stopping};
    // A refused beginLaunch gets no endLaunch, which is why this path returns before the shared
    // ending below.
    if (!parts.installations->beginLaunch(instance)) {
        parts.launching->setLaunchFailure(CorvaneError::providerUpdating(instance.provider));
        self->removeRestarting(keys);
        co_return;
    }
    const SessionKey ended = target.runKey();
    std::optional<CorvaneError> error =
        co_await startAnew(self, parts, target.key(), ended, execution, instance);
    // The parts are tested again because the runner may have gone during the launch. They do not
    // depend on the window, so the launch is ended even when the window has closed.
    if (parts.installations)
        parts.installations->endLaunch(instance);
    if (error && parts.launching)
        parts.launching->setLaunchFailure(error);
    // The ended run is let go as the front leaves it for the new session in its tab.
    if (self)
        self->removeRestarting(keys);
}

bool SessionRestart::RunnerParts::gone() const {
    return !installations || !launching || !survey || !stopping;
}

QCoro::Task<> SessionRestart::sequence(QPointer<SessionRestart> self, ActionTarget target,
                                       Execution execution, ProviderInstance instance,
                                       KeySet keys) {
    // The reference points into the coroutine's own copy of the target, so it stays valid across
    // the waits.
    const SessionSummary &session = target.session;
    const SessionKey run = target.runKey();
    // The parts held weakly, as they go with the runner; the window may go first, and the
    // lookup and resuming, which are no objects to watch, are read through it after each wait.
    const RunnerParts parts{self->services_.installations, self->services_.launching,
                            self->services_.survey, self->services_.stopping};
    auto runnerGone = [&] { return parts.gone(); };
    const ProviderID provider = execution.provider();
    // Every way out goes through here, so the launch is ended and the marks are removed once.
    // `launched` says that beginLaunch succeeded, not that a session started. The keys are
    // captured by reference, so one added later is removed too.
    auto finish = [&](std::optional<CorvaneError> error, bool launched) {
        if (error && parts.launching)
            parts.launching->setLaunchFailure(error);
        if (launched && parts.installations)
            parts.installations->endLaunch(instance);
        if (self)
            self->removeRestarting(keys);
    };
    if (!parts.installations->beginLaunch(instance)) {
        finish(CorvaneError::providerUpdating(provider), false);
        co_return;
    }
    co_await parts.survey->refresh();
    // Another run in the place of the one asked about is not stopped for it.
    if (!self || runnerGone() || !target.isCurrent(self->services_.lookup)) {
        finish(std::nullopt, true);
        co_return;
    }
    // Asked anew after the survey, since the answer canRestart gave may be out of date. Without a
    // target the run is left running and the error is shown.
    std::optional<RunResuming::RestartTarget> restarting =
        self->services_.resuming->restartTarget(run);
    if (!restarting) {
        finish(CorvaneError::restartAmbiguous(provider), true);
        co_return;
    }
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<SessionSummary> conversation;
    // Whatever can refuse the restart is settled before the stop: a conversation that cannot be
    // resumed is reported while the old run still runs.
    if (restarting->conversation) {
        SessionKey wanted = *restarting->conversation;
        auto read = [store, wanted] { return store->session(wanted); };
        try {
            conversation = co_await offMain(*background, std::move(read));
        } catch (const std::exception &) {
            conversation.reset(); // read as no row: the restart starts anew
        }
        if (!self || runnerGone() || !target.isCurrent(self->services_.lookup)) {
            finish(std::nullopt, true);
            co_return;
        }
        if (conversation) {
            if (const auto refusal = self->resumeRefusal(*conversation)) {
                finish(refusal, true);
                co_return;
            }
            // The conversation may have a row of its own under a third key, which is marked as
            // restarting as well.
            keys.insert(conversation->key());
            self->addRestarting(keys);
        }
    }

    ProviderInstance probed = instance;
    // The probe is started before the stop and awaited after it, so the two waits overlap. It is
    // awaited even when the run did not stop, and before its outcome is reported.
    QCoro::Task<> reprobe = parts.installations->reprobe(std::move(probed));
    SessionKey stopped = run;
    const bool ended = co_await parts.stopping->stopAndWait(std::move(stopped));
    // Only a run known to have ended is forgotten; one that did not stop stays with the runner.
    if (ended && parts.stopping) {
        SessionKey forgotten = run;
        co_await parts.stopping->forget(std::move(forgotten));
    }
    co_await std::move(reprobe);
    if (!self || runnerGone()) {
        finish(std::nullopt, true);
        co_return;
    }
    if (!ended) {
        finish(CorvaneError::restartDidNotStop(provider), true);
        co_return;
    }

    if (conversation) {
        // The tab may be listed under the session's key or the run's, so both are given. It shows
        // the conversation before the resume begins, which may first ask the user.
        self->facets_.rows.replaceTab({session.key(), run}, *conversation);
        SessionSummary resumed = *conversation;
        std::optional<std::filesystem::path> folder = execution.workingDirectory();
        co_await self->facets_.resuming.resumeAskingFirst(std::move(resumed), std::move(folder));
        finish(std::nullopt, true);
        co_return;
    }

    finish(co_await startAnew(self, parts, session.key(), run, execution, instance), true);
}

// Returns nothing when the conversation can be resumed. A deleted transcript is named as the
// reason before the general refusal, which carries the agent's version if the installation is
// known.
std::optional<CorvaneError>
SessionRestart::resumeRefusal(const SessionSummary &conversation) const {
    if (services_.resuming->canResume(conversation))
        return std::nullopt;
    if (conversation.availability() == SessionAvailability::transcriptDeleted)
        return CorvaneError::transcriptDeleted(conversation.key());
    std::optional<std::string> version;
    const auto &availability = services_.installations->availability();
    auto known = availability.find(conversation.instance());
    if (known != availability.end())
        version = known->second.version();
    return CorvaneError::resumeUnsupported(conversation.provider(), version);
}

// Starts a new session in the old one's folder, on the same machine and with the same provider,
// and puts it in the old tab. An error comes back only from a launch that gave no key; nothing
// comes back on success or when the window or runner went meanwhile.
QCoro::Task<std::optional<CorvaneError>>
SessionRestart::startAnew(QPointer<SessionRestart> self, RunnerParts parts, SessionKey tab,
                          SessionKey run, Execution execution, ProviderInstance instance) {
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    LaunchRequest request = LaunchRequest::newSession(execution.workingDirectory(), instance, {});
    LaunchResult result = co_await parts.launching->launchReporting(std::move(request));
    if (!self || parts.gone())
        co_return std::nullopt;
    if (!result.key)
        co_return result.error;
    const SessionKey started = *result.key;
    auto read = [store, started] { return store->session(started); };
    std::optional<SessionSummary> row;
    try {
        row = co_await offMain(*background, std::move(read));
    } catch (const std::exception &) {
        // The session has started by now, so a failed read counts as a missing row and the
        // provisional summary below stands in.
        row.reset();
    }
    if (!self)
        co_return std::nullopt;
    if (!row) {
        std::optional<ProjectRef> project =
            self->facets_.starting.knownProject(execution.workingDirectory(), instance.machine);
        row = SessionStarting::provisionalSummary(started, execution.workingDirectory(),
                                                  execution.provider(),
                                                  self->services_.clock->now(), project);
    }
    // The old tab is replaced first and opened second, so the new session comes to the front in
    // that tab's place.
    self->facets_.rows.replaceTab({tab, run}, *row);
    self->facets_.opening.open(*row, true);
    co_return std::nullopt;
}

} // namespace corvane::ui
