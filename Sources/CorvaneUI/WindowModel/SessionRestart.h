#pragma once

#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/CorvaneError.h"
#include "model/Execution.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <unordered_set>

namespace corvane::ui {

class SessionResuming;
class SessionStarting;
class TabOpening;
class WindowRows;
class WindowTabs;

// Restarting a session's process: stop the run, then resume the conversation it wrote, or start
// a new session in its folder when it wrote none.
class SessionRestart : public QObject {
    Q_OBJECT
public:
    // The store read off the main thread, the clock, and the runner's parts that restart: the
    // runs and their restart targets, the stopping, the installations a restart launches, the
    // launching and the survey read again first. All absent without a runner.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
        const RunLookup *lookup = nullptr;
        const RunResuming *resuming = nullptr;
        RunStopping *stopping = nullptr;
        AgentInstallations *installations = nullptr;
        RunLaunching *launching = nullptr;
        RunSurvey *survey = nullptr;
    };

    using KeySet = std::unordered_set<SessionKey>;

    // The tabs and rows a restart changes, and the facets that start and resume sessions.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowRows &rows;
        SessionStarting &starting;
        SessionResuming &resuming;
    };

    SessionRestart(Services services, Facets facets);

    bool canRestart(const SessionSummary &session) const;
    bool canRestartOpenSession() const;
    bool isRestarting(const SessionSummary &session) const;
    // Returns at once; the restart runs on a task of its own.
    void restart(const SessionSummary &session);
    // Whether the session's run ended before its conversation began, so that only a new
    // session in its folder can go on from it.
    bool canStartAgain(const SessionSummary &session) const;
    // Starts a new session in the folder of the session's ended run and puts it in that run's
    // tab, as a restart that has nothing to resume does. Returns at once.
    void startAgain(const SessionSummary &session);

private:
    // Whether every part a restart uses is there: they are, exactly when there is a runner.
    bool hasRunner() const;
    void addRestarting(const KeySet &keys);
    void removeRestarting(const KeySet &keys);
    // The runner's parts a restart uses, held weakly: they go with the runner.
    struct RunnerParts {
        QPointer<AgentInstallations> installations;
        QPointer<RunLaunching> launching;
        QPointer<RunSurvey> survey;
        QPointer<RunStopping> stopping;

        bool gone() const;
    };

    static QCoro::Task<> sequence(QPointer<SessionRestart> self, ActionTarget target,
                                  Execution execution, ProviderInstance instance, KeySet keys);
    static QCoro::Task<> startingAgain(QPointer<SessionRestart> self, ActionTarget target,
                                       Execution execution, ProviderInstance instance,
                                       KeySet keys);
    // Why the stopped run's conversation cannot be resumed, if it cannot.
    std::optional<CorvaneError> resumeRefusal(const SessionSummary &conversation) const;
    // Starts a new session in the stopped run's folder and puts it in the run's tab; the error
    // to report, if any.
    static QCoro::Task<std::optional<CorvaneError>> startAnew(QPointer<SessionRestart> self,
                                                              RunnerParts parts, SessionKey tab,
                                                              SessionKey run, Execution execution,
                                                              ProviderInstance instance);

    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
