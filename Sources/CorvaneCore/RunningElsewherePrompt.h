#pragma once

#include "model/Date.h"
#include "model/ExternalSession.h"
#include "model/ProcessRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/Url.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

// What to ask the user when a conversation about to be resumed is held by a process outside
// the application. Texts are composed from the fields alone, judged at the survey's instant.
struct ExternalSessionPrompt {
    // The identity under which a found process may be stopped: the process that has the pid
    // must still have this start.
    struct Stoppable {
        ProcessRef process;
        Date startedAt;
        std::optional<std::uint64_t> startTicks;

        bool operator==(const Stoppable &) const = default;
    };

    // One choice of the prompt.
    struct Action {
        enum class Kind {
            openHere,
            openOnWeb,
            stopAndResume,
            resumeAfterCodex,
            startSecondAgent,
            cancel
        };

        Kind kind = Kind::cancel;
        // openHere: the tmux pane that holds `process`.
        std::string target;
        std::optional<ProcessRef> process;
        // openOnWeb: the agent's web page of the conversation.
        std::optional<Url> url;
        // stopAndResume: the processes to stop first.
        std::vector<Stoppable> stoppable;

        static Action of(Kind kind) {
            Action action;
            action.kind = kind;
            return action;
        }
        static Action openHere(std::string target, ProcessRef process);
        static Action openOnWeb(Url url);
        static Action stopAndResume(std::vector<Stoppable> processes);
        static Action resumeAfterCodex() { return of(Kind::resumeAfterCodex); }
        static Action startSecondAgent() { return of(Kind::startSecondAgent); }
        static Action cancel() { return of(Kind::cancel); }

        // Stable across prompts with the same choices, so buttons keyed by it stay.
        std::string id() const;
        // The button label.
        std::string title() const;

        bool operator==(const Action &) const = default;
    };

    SessionSummary session;
    // Where the user asked to resume it; absent: its own folder.
    std::optional<std::filesystem::path> directory;
    ExternalSession principal;
    int others = 0;
    std::vector<Action> actions;
    // Why the survey may have missed processes.
    std::optional<std::string> shortfall;
    Date now;
    // The remote computer's display name; absent on this computer.
    std::optional<std::string> machineName;

    const SessionKey &id() const { return session.key(); }
    std::string title() const;
    std::string message() const;
    std::optional<std::string> stopWithheldReason() const;
    // The principal's identity, when the reference names its process and its start is known.
    std::optional<Stoppable> proof(const ProcessRef &process) const;

    // "1 min", "3 h", "2 days": how long a record has been quiet.
    static std::string duration(double seconds);

private:
    std::string suffix() const;
    std::optional<std::string> tmuxPlace() const;
    std::string where() const;
};

// What to say when the computer that holds the conversation could not be asked, or not fully.
struct UnansweredMachinePrompt {
    enum class Action { tryAgain, cancel };

    SessionSummary session;
    std::optional<std::filesystem::path> directory;
    std::string machineName;
    std::string reason;
    bool answeredInPart = false;

    const SessionKey &id() const { return session.key(); }
    std::vector<Action> actions() const { return {Action::tryAgain, Action::cancel}; }
    static std::string title(Action action);
    std::string title() const;
    std::string message() const;
};

// The guard's answer before a resume: ask, say the computer did not answer, or go ahead.
using LaunchGuardAnswer =
    std::variant<ExternalSessionPrompt, UnansweredMachinePrompt, std::monostate>;

} // namespace corvane::core
