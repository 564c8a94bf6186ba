#include "CorvaneUI/WindowModel/SessionRestart.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"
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

bool SessionRestart::canRestart(const SessionSummary &session) const {
    const SessionRunner *runner = services_.runner;
    if (!runner || facets_.resuming.restarting().contains(session.key()) ||
        runner->installations().updating().contains(session.provider()))
        return false;
    std::optional<SessionKey> key = runner->resuming().restartableKey(session);
    return key && runner->resuming().restartTarget(*key).has_value();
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
    SessionRunner *runner = services_.runner;
    if (!runner || isRestarting(session))
        return;
    std::optional<SessionKey> key = runner->resuming().restartableKey(session);
    std::optional<SessionRunner::Running> run = key ? runner->lookup().running(*key) : std::nullopt;
    if (!run)
        return;
    ProviderInstance instance{run->session.machine(), run->execution.provider()};
    KeySet keys{session.key(), *key};
    addRestarting(keys);
    QPointer<SessionRestart> self(this);
    SessionSummary restarted = session;
    SessionKey runKey = *key;
    Execution execution = run->execution;
    detach(sequence(self, restarted, runKey, execution, instance, keys), "restarting a session");
}

QCoro::Task<> SessionRestart::sequence(QPointer<SessionRestart> self, SessionSummary session,
                                       SessionKey run, Execution execution,
                                       ProviderInstance instance, KeySet keys) {
    QPointer<SessionRunner> runner(self->services_.runner);
    const ProviderID provider = execution.provider();
    auto finish = [&](std::optional<CorvaneError> error, bool launched) {
        if (runner) {
            if (error)
                runner->launching().setLaunchFailure(error);
            if (launched)
                runner->installations().endLaunch(instance);
        }
        if (self)
            self->removeRestarting(keys);
    };
    if (!runner->installations().beginLaunch(instance)) {
        finish(CorvaneError::providerUpdating(provider), false);
        co_return;
    }
    co_await runner->survey().refresh();
    if (!self || !runner) {
        finish(std::nullopt, true);
        co_return;
    }
    std::optional<RunResuming::RestartTarget> target = runner->resuming().restartTarget(run);
    if (!target) {
        finish(CorvaneError::restartAmbiguous(provider), true);
        co_return;
    }
    core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<SessionSummary> conversation;
    if (target->conversation) {
        SessionKey wanted = *target->conversation;
        auto read = [store, wanted] { return store->session(wanted); };
        try {
            conversation = co_await offMain(*background, std::move(read));
        } catch (const std::exception &) {
            conversation.reset(); // read as no row: the restart starts anew
        }
        if (!self || !runner) {
            finish(std::nullopt, true);
            co_return;
        }
        if (conversation) {
            if (runner->resuming().resumeBlockedReason(*conversation)) {
                if (conversation->availability() == SessionAvailability::transcriptDeleted) {
                    finish(CorvaneError::transcriptDeleted(conversation->key()), true);
                } else {
                    std::optional<std::string> version;
                    const auto &availability = runner->installations().availability();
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
    QCoro::Task<> reprobe = runner->installations().reprobe(std::move(probed));
    SessionKey stopping = run;
    const bool ended = co_await runner->stopping().stopAndWait(std::move(stopping));
    if (ended && runner) {
        SessionKey forgotten = run;
        co_await runner->stopping().forget(std::move(forgotten));
    }
    co_await std::move(reprobe);
    if (!self || !runner) {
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

    SessionRunner::Request request =
        SessionRunner::Request::newSession(execution.workingDirectory(), instance, {});
    SessionRunner::LaunchResult result =
        co_await runner->launching().launchReporting(std::move(request));
    if (!self || !runner) {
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
