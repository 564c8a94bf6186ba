#pragma once

#include "CorvaneCore/RunningElsewherePrompt.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Phone/ConsoleLiveState.h"
#include "CorvaneUI/Phone/ConsoleRunningSession.h"
#include "model/CorvaneError.h"
#include "model/ExecutionID.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

// How a resume asked for by the phone ended.
struct ResumeOutcome {
    enum class Kind {
        alreadyRunning,
        blocked,
        runningElsewhere,
        machineDidNotAnswer,
        launched,
        failed
    };

    Kind kind = Kind::failed;
    // alreadyRunning, launched.
    std::optional<SessionKey> key;
    // blocked.
    std::string reason;
    std::optional<core::ExternalSessionPrompt> prompt;
    std::optional<core::UnansweredMachinePrompt> unanswered;
    std::optional<CorvaneError> error;

    static ResumeOutcome alreadyRunning(SessionKey key);
    static ResumeOutcome blocked(std::string reason);
    static ResumeOutcome runningElsewhere(core::ExternalSessionPrompt prompt);
    static ResumeOutcome machineDidNotAnswer(core::UnansweredMachinePrompt prompt);
    static ResumeOutcome launched(SessionKey key);
    static ResumeOutcome failed(CorvaneError error);
};

// How a new session asked for by the phone ended.
struct StartOutcome {
    enum class Kind { launched, failed };

    Kind kind = Kind::failed;
    std::optional<SessionKey> key;
    std::optional<CorvaneError> error;

    static StartOutcome launched(SessionKey key);
    static StartOutcome failed(CorvaneError error);
};

// The user's agent sessions as the phone console sees and drives them. The session runner is
// its one implementation. Main thread only.
class PhoneConsoleSessions {
public:
    virtual ~PhoneConsoleSessions() = default;

    virtual std::vector<ConsoleRunningSession> runningClaudeSessions() const = 0;
    virtual std::optional<ConsoleRunningSession>
    runningSession(const SessionSummary &summary) const = 0;
    virtual bool isRunningElsewhere(const SessionSummary &summary) const = 0;
    virtual QCoro::Task<ResumeOutcome> resumeIfClear(SessionSummary summary) = 0;
    virtual std::optional<ConsoleRunningSession> session(const SessionKey &launchedAs) const = 0;
    virtual QCoro::Task<> refreshSurvey() = 0;
    virtual QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder,
                                                     ProviderInstance instance,
                                                     std::vector<UserProjectID> userProjects) = 0;
    virtual QCoro::Task<std::optional<std::string>> screen(SessionKey key) = 0;
    virtual QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) = 0;
    virtual QCoro::Task<bool> submit(std::string text, SessionKey key) = 0;
    virtual QCoro::Task<> abandonLaunch(SessionKey key) = 0;
    virtual std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const = 0;
    virtual std::optional<ProviderAvailability> claudeAvailability() const = 0;
    virtual std::optional<std::string> hostingNotice() const = 0;
};

} // namespace corvane::ui
