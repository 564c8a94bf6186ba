#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/Runner/ConsoleOutcomes.h"
#include "CorvaneUI/Runner/RunActionParts.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/ProviderAvailability.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace corvane::ui {

class ElsewhereSessions;
class RunLookup;

// Resuming listed sessions and restarting runs: why a session cannot be resumed now, what
// resuming it starts, the one resume the window and the phone ask for, the launch itself, what
// Restart Process starts, and reopening a view onto a conversation that runs outside the
// application. Main thread; after every await it finds the runs again through the lookup. A part
// of the session runner, living as long as it.
class RunResuming {
public:
    // What Restart Process starts.
    struct RestartTarget {
        enum class Kind { conversation, newSession };

        Kind kind = Kind::newSession;
        std::optional<SessionKey> conversation;

        static RestartTarget ofConversation(SessionKey key) { return {Kind::conversation, key}; }
        static RestartTarget newSession() { return {Kind::newSession, {}}; }
        bool operator==(const RestartTarget &) const = default;
    };

    // Who asks for a resume. Unset members ask nothing and are told nothing.
    struct Asker {
        // Whether the asker still wants the resume (the window that asked is still there),
        // asked after every wait before the launch.
        std::function<bool()> wants;
        // Told the session the resume acts on, once it is known.
        std::function<void(const SessionSummary &)> targeted;
    };

    RunResuming(RunActionParts parts, const RunLookup &lookup, ElsewhereSessions &elsewhere,
                const SessionRunnerServices &services);

    // The one resume of a gesture's session, for the window and the phone: the run that stands
    // for the session where one lives; else what resuming it starts (`resumeTarget`), why that
    // cannot be resumed now, the check that no process elsewhere holds it, the launch (in
    // `folder` where given), and the ended run the session held let go once another started.
    // After every wait it asks whether the target still stands: a run that came for the
    // session meanwhile is answered as already running, and nothing is launched beside it.
    QCoro::Task<ResumeOutcome> resumeIfClear(ActionTarget target,
                                             std::optional<std::filesystem::path> folder,
                                             Asker asker = {});

    // Why the listed session cannot be resumed now, or none.
    std::optional<std::string> resumeBlockedReason(const SessionSummary &summary) const;
    // Whether it can, without wording why not.
    bool canResume(const SessionSummary &summary) const;
    class ResumeCheck;
    // The same question for a walk over the whole list: what the answer depends on is read
    // (and tracked) once, not once per row.
    ResumeCheck resumeCheck() const;
    // The session's live run, else a launch that resumes it (in `folder` where given), with no
    // check: for an answer to the question that check asked.
    QCoro::Task<std::optional<SessionKey>> resume(SessionSummary summary,
                                                  std::optional<std::filesystem::path> folder);
    // What resuming the listed session starts: the one other segment its held run writes, or
    // the newest segment of its conversation, where either may be resumed; else the session.
    QCoro::Task<SessionSummary> resumeTarget(SessionSummary summary);
    // The key of the session's run where Restart Process can stop and start it again.
    std::optional<SessionKey> restartableKey(const SessionSummary &summary) const;
    std::optional<RestartTarget> restartTarget(const SessionKey &key) const;
    // A view again onto the listed session where it runs outside the application and may be
    // opened here; none when it runs here or cannot be.
    QCoro::Task<std::optional<SessionKey>> reopenForeignView(SessionSummary summary);

private:
    // What stops a resume, in the order the reasons are told.
    enum class Block {
        none,
        notConnected,
        transcriptDeleted,
        neverStarted,
        notFoundHere,
        notFoundThere,
        cannotResume,
        unusable
    };
    using Availability = std::unordered_map<ProviderInstance, ProviderAvailability>;
    Block blockOf(const SessionSummary &summary, const Availability &availability) const;
    // The live run that stands for the session now, if any.
    std::optional<SessionKey> liveRun(const SessionSummary &summary) const;
    // The launch of a clear resume and its outcome; `held` is let go once another run started.
    QCoro::Task<ResumeOutcome> launchResume(SessionSummary resumed,
                                            std::optional<std::filesystem::path> folder,
                                            std::optional<SessionKey> held);

    RunActionParts parts_;
    const RunLookup &lookup_;
    ElsewhereSessions &elsewhere_;
    const SessionRunnerServices &services_;
    // Awaits that are nobody's task check it: it ends with the runner.
    TaskSlot lifeSlot_;
    Token life_ = lifeSlot_.begin();
};

class RunResuming::ResumeCheck {
public:
    bool operator()(const SessionSummary &summary) const {
        return resuming_.blockOf(summary, availability_) == Block::none;
    }

private:
    friend class RunResuming;
    ResumeCheck(const RunResuming &resuming, const Availability &availability)
        : resuming_(resuming), availability_(availability) {}
    const RunResuming &resuming_;
    const Availability &availability_;
};

} // namespace corvane::ui
