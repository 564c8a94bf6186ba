#pragma once

#include "CorvaneCore/RunningElsewherePrompt.h"
#include "model/CorvaneError.h"
#include "model/SessionKey.h"

#include <string>
#include <variant>

namespace corvane::ui {

// How a resume asked for by the window or the phone ended: one of these, each with what the asker
// is told.
struct ResumeOutcome {
    // A run of the session was there already (or came meanwhile), under this key.
    struct AlreadyRunning {
        SessionKey key;
    };
    // The session cannot be resumed, for this reason.
    struct Blocked {
        std::string reason;
    };
    // The conversation runs outside the application.
    struct RunningElsewhere {
        core::ExternalSessionPrompt prompt;
    };
    // The session's computer did not answer whether it runs there.
    struct MachineDidNotAnswer {
        core::UnansweredMachinePrompt prompt;
    };
    struct Launched {
        SessionKey key;
    };
    // Another resume of the conversation is launching it now.
    struct AlreadyStarting {};
    struct Failed {
        CorvaneError error;
    };

    std::variant<AlreadyRunning, Blocked, RunningElsewhere, MachineDidNotAnswer, Launched,
                 AlreadyStarting, Failed>
        value;
};

// How a new session asked for by the phone ended.
struct StartOutcome {
    struct Launched {
        SessionKey key;
    };
    struct Failed {
        CorvaneError error;
    };

    std::variant<Launched, Failed> value;
};

} // namespace corvane::ui
