/*
 * Splits the work on sessions into const lookups that answer at once with values of their own, and
 * coroutines that must be awaited before their result counts. A session is found by its summary or
 * by the key it was launched as, and that key is also what reading its screen, typing into it and
 * abandoning its launch take. The coroutines take their arguments by value, so a caller's
 * temporaries may go away while one is suspended.
 */
#pragma once

#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Runner/ConsoleLiveState.h"
#include "CorvaneUI/Runner/ConsoleOutcomes.h"
#include "CorvaneUI/Runner/ConsoleRunningSession.h"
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
    // The optional keeps a screen that could not be had apart from one that is merely empty.
    virtual QCoro::Task<std::optional<std::string>> screen(SessionKey key) = 0;
    virtual QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) = 0;
    virtual QCoro::Task<bool> submit(std::string text, SessionKey key) = 0;
    virtual QCoro::Task<> abandonLaunch(SessionKey key) = 0;
    virtual std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const = 0;
    // Having no value is an answer of its own here, so test for it before reading the
    // availability.
    virtual std::optional<ProviderAvailability> claudeAvailability() const = 0;
    virtual std::optional<std::string> hostingNotice() const = 0;
};

} // namespace corvane::ui
