#include "CorvaneUI/WindowModel/SessionRestart.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "model/WallClock.h"

namespace corvane::ui {

SessionRestart::SessionRestart(Services services, Facets facets)
    : services_(services), facets_(facets) {}

bool SessionRestart::hasRunner() const {
    const Services &services = services_;
    return services.lookup && services.resuming && services.stopping && services.installations &&
           services.launching && services.survey;
}

bool SessionRestart::canRestart(const SessionSummary &session) const {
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

void SessionRestart::addRestarting(const KeySet &keys) {
    KeySet now = facets_.resuming.restarting();
    now.insert(keys.begin(), keys.end());
    facets_.resuming.setRestarting(std::move(now));
}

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
    ActionTarget target = ActionTarget::of(session, services_.lookup);
    ProviderInstance instance{run->session.machine(), run->execution.provider()};
    KeySet keys{session.key(), *key};
    addRestarting(keys);
    QPointer<SessionRestart> self(this);
    Execution execution = run->execution;
    detach(sequence(self, std::move(target), execution, instance, keys), "restarting a session");
}

QCoro::Task<> SessionRestart::sequence(QPointer<SessionRestart> self, ActionTarget target,
                                       Execution execution, ProviderInstance instance,
                                       KeySet keys) {
    const SessionSummary &session = target.session;
    const SessionKey run = target.runKey();
    // The parts held weakly, as they go with the runner; the window may go first, and the
    // lookup and resuming, which are no objects to watch, are read through it after each wait.
    QPointer<AgentInstallations> installations(self->services_.installations);
    QPointer<RunLaunching> launching(self->services_.launching);
    QPointer<RunSurvey> survey(self->services_.survey);
    QPointer<RunStopping> stopping(self->services_.stopping);
    auto runnerGone = [&] { return !installations || !launching || !survey || !stopping; };
    const ProviderID provider = execution.provider();
    auto finish = [&](std::optional<CorvaneError> error, bool launched) {
        if (error && launching)
            launching->setLaunchFailure(error);
        if (launched && installations)
            installations->endLaunch(instance);
        if (self)
            self->removeRestarting(keys);
    };
    if (!installations->beginLaunch(instance)) {
        finish(CorvaneError::providerUpdating(provider), false);
        co_return;
    }
    co_await survey->refresh();
    // Another run in the place of the one asked about is not stopped for it.
    if (!self || runnerGone() || !target.isCurrent(self->services_.lookup)) {
        finish(std::nullopt, true);
        co_return;
    }
    std::optional<RunResuming::RestartTarget> restarting =
        self->services_.resuming->restartTarget(run);
    if (!restarting) {
        finish(CorvaneError::restartAmbiguous(provider), true);
        co_return;
    }
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<SessionSummary> conversation;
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
            if (!self->services_.resuming->canResume(*conversation)) {
                if (conversation->availability() == SessionAvailability::transcriptDeleted) {
                    finish(CorvaneError::transcriptDeleted(conversation->key()), true);
                } else {
                    std::optional<std::string> version;
                    const auto &availability = installations->availability();
                    auto known = availability.find(conversation->instance());
                    if (known != availability.end())
                        version = known->second.version();
                    finish(CorvaneError::resumeUnsupported(conversation->provider(), version),
                           true);
                }
                co_return;
            }
            keys.insert(conversation->key());
            self->addRestarting(keys);
        }
    }

    ProviderInstance probed = instance;
    QCoro::Task<> reprobe = installations->reprobe(std::move(probed));
    SessionKey stopped = run;
    const bool ended = co_await stopping->stopAndWait(std::move(stopped));
    if (ended && stopping) {
        SessionKey forgotten = run;
        co_await stopping->forget(std::move(forgotten));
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
        self->facets_.rows.replaceTab({session.key(), run}, *conversation);
        SessionSummary resumed = *conversation;
        std::optional<std::filesystem::path> folder = execution.workingDirectory();
        std::optional<SessionKey> none;
        co_await self->facets_.resuming.resumeAskingFirst(std::move(resumed), std::move(folder),
                                                          std::move(none));
        finish(std::nullopt, true);
        co_return;
    }

    LaunchRequest request = LaunchRequest::newSession(execution.workingDirectory(), instance, {});
    LaunchResult result = co_await launching->launchReporting(std::move(request));
    if (!self || runnerGone()) {
        finish(std::nullopt, true);
        co_return;
    }
    if (!result.key) {
        finish(result.error, true);
        co_return;
    }
    const SessionKey started = *result.key;
    auto read = [store, started] { return store->session(started); };
    std::optional<SessionSummary> row;
    try {
        row = co_await offMain(*background, std::move(read));
    } catch (const std::exception &) {
        row.reset();
    }
    if (!self) {
        finish(std::nullopt, true);
        co_return;
    }
    if (!row) {
        std::optional<ProjectRef> project =
            self->facets_.starting.knownProject(execution.workingDirectory(), instance.machine);
        row = SessionStarting::provisionalSummary(started, execution.workingDirectory(), provider,
                                                  self->services_.clock->now(), project);
    }
    self->facets_.rows.replaceTab({session.key(), run}, *row);
    self->facets_.tabs.open(*row, true);
    finish(std::nullopt, true);
}

} // namespace corvane::ui
