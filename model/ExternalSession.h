#pragma once

#include "model/Date.h"
#include "model/LiveSession.h"
#include "model/ProcessRef.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A copy of a conversation that runs outside the application, found in an agent's register.
struct ExternalSession {
    // How the copy relates to the session asked about.
    enum class Match {
        // This very session: a second agent on it would write into the same transcript.
        sameConversation,
        // Another session of the same conversation thread.
        sameThread,
    };

    // What kind of process holds the copy.
    enum class Holder {
        agent,
        // One service process that runs several Codex sessions.
        codexService,
    };

    // What the copy is doing, graded; later cases compare greater.
    enum class Urgency {
        // Reports no status.
        unknown,
        // Idle and quiet for `dormantAfter` or longer, or never said when.
        dormant,
        idle,
        // Waits for the user.
        waiting,
        // Working, or has a shell open.
        active,
    };

    // How long an idle copy stays `idle` before it counts as `dormant`.
    static constexpr std::chrono::seconds dormantAfter{900};

    ProviderInstance instance;
    Match match = Match::sameConversation;
    LiveSessionRecord session;
    Holder holder = Holder::agent;

    ExternalSession(ProviderInstance instance, Match match, LiveSessionRecord session,
                    Holder holder)
        : instance(std::move(instance)), match(match), session(std::move(session)), holder(holder) {
    }

    ProviderID provider() const { return instance.provider; }
    // The holding process, on the instance's computer.
    ProcessRef process() const { return ProcessRef::make(instance.machine, session.pid); }
    bool wouldShareOneTranscript() const { return match == Match::sameConversation; }
    // Seconds since the register entry was last updated; negative when that lies after `now`,
    // absent when the entry never said.
    std::optional<double> quietFor(Date now) const;
    Urgency urgency(Date now) const;

    bool operator==(const ExternalSession &) const = default;
};

// Every copy of a session found running outside the application, and how sure that answer is.
struct ExternalSessionSurvey {
    // In the order the guard lists them; ties in `principal` go to the earlier one.
    std::vector<ExternalSession> matches;
    LiveSessionSurvey::Coverage coverage = LiveSessionSurvey::Coverage::complete();
    Date takenAt;
    // Why the session's own computer did not answer, when it did not.
    std::optional<std::string> machineDidNotAnswer;

    // Nothing found, and nothing could have been missed.
    bool isClear() const {
        return matches.empty() && coverage.isConclusive() && !machineDidNotAnswer;
    }
    // Nothing found, but some register went unread.
    bool isInconclusive() const { return matches.empty() && !coverage.isConclusive(); }
    // The copy that matters most: this very session over another of its thread, then the more
    // urgent at `now`; the earlier one wins a tie.
    std::optional<ExternalSession> principal(Date now) const;

    bool operator==(const ExternalSessionSurvey &other) const;
};

} // namespace corvane

template <> struct std::hash<corvane::ExternalSession> {
    std::size_t operator()(const corvane::ExternalSession &session) const noexcept;
};

template <> struct std::hash<corvane::ExternalSessionSurvey> {
    std::size_t operator()(const corvane::ExternalSessionSurvey &survey) const noexcept;
};
