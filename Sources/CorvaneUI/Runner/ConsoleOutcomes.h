#pragma once

#include "CorvaneCore/RunningElsewherePrompt.h"
#include "model/CorvaneError.h"
#include "model/SessionKey.h"

#include <optional>
#include <string>

namespace corvane::ui {

// How a resume asked for by the window or the phone ended.
struct ResumeOutcome {
    enum class Kind {
        alreadyRunning,
        blocked,
        runningElsewhere,
        machineDidNotAnswer,
        launched,
        // Another resume of the conversation is launching it now.
        alreadyStarting,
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
    static ResumeOutcome alreadyStarting();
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

} // namespace corvane::ui
