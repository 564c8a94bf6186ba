/*
 * Turns the facts about an agent session found running elsewhere into the words and choices shown
 * to the user: button labels, a title, a multi-paragraph message and the reason stopping is
 * withheld. The action factories pair a kind with the payload it needs, and the prompt's text then
 * depends on which actions it holds as well as on the principal session. The message starts with a
 * sentence on where the session runs and adds paragraphs on risk and on other matches. A second,
 * smaller prompt covers a machine whose running sessions could not be fully checked. Nothing here
 * stops, opens or resumes a session.
 */
#include "CorvaneCore/RunningElsewherePrompt.h"

#include "CorvaneCore/Execution/TmuxNavigator.h"

#include "model/ProviderID.h"

namespace corvane::core {

namespace {

using Match = ExternalSession::Match;
using Holder = ExternalSession::Holder;
using Urgency = ExternalSession::Urgency;

std::string inCurlyQuotes(const std::string &name) {
    return "\u201C" + name + "\u201D";
}

// Narrows a half-open range from both ends. Both loops stop when the ends meet, so text made only
// of whitespace gives an empty string, which lets the caller leave out its parentheses.
std::string trimmed(const std::string &text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace

// --- Actions ---

ExternalSessionPrompt::Action ExternalSessionPrompt::Action::openHere(std::string target,
                                                                      ProcessRef process) {
    // Each factory fills only the payload its kind uses; the other fields stay as of() left them,
    // so readers must switch on kind before relying on one.
    Action action = of(Kind::openHere);
    action.target = std::move(target);
    action.process = std::move(process);
    return action;
}

ExternalSessionPrompt::Action ExternalSessionPrompt::Action::openOnWeb(Url url) {
    Action action = of(Kind::openOnWeb);
    action.url = std::move(url);
    return action;
}

ExternalSessionPrompt::Action
ExternalSessionPrompt::Action::stopAndResume(std::vector<Stoppable> processes) {
    Action action = of(Kind::stopAndResume);
    action.stoppable = std::move(processes);
    return action;
}

// Joins the kind with its payload, so two actions of one kind with different targets get different
// ids. Stopping processes described as a and b gives "stop:a,b"; their order matters, so b and a
// would give another id.
std::string ExternalSessionPrompt::Action::id() const {
    switch (kind) {
    case Kind::openHere:
        return "here:" + (process ? process->description() : std::string()) + ":" + target;
    case Kind::openOnWeb:
        return "web:" + (url ? url->absoluteString() : std::string());
    case Kind::stopAndResume: {
        std::string text = "stop:";
        for (std::size_t index = 0; index < stoppable.size(); ++index)
            text += (index ? "," : "") + stoppable[index].process.description();
        return text;
    }
    case Kind::resumeAfterCodex:
        return "resume";
    case Kind::startSecondAgent:
        return "second";
    // Leaves the switch for the shared return below, which also gives the function a result should
    // kind hold no listed value.
    case Kind::cancel:
        break;
    }
    return "cancel";
}

std::string ExternalSessionPrompt::Action::title() const {
    switch (kind) {
    case Kind::openHere:
        return "Open Here";
    case Kind::openOnWeb:
        return "Open on " + (url && url->host() ? *url->host() : std::string());
    case Kind::stopAndResume:
        // Only a count of exactly one takes the singular wording.
        return stoppable.size() == 1 ? "Stop It and Resume Here\u2026"
                                     : "Stop Them and Resume Here\u2026";
    case Kind::resumeAfterCodex:
        return "Resume Here";
    case Kind::startSecondAgent:
        return "Start a Second Agent\u2026";
    case Kind::cancel:
        break;
    }
    return "Cancel";
}

// --- The prompt ---

std::string ExternalSessionPrompt::suffix() const {
    return machineName ? " on " + *machineName : std::string();
}

// The same-thread test comes before the holder test, as it does in message(), so heading and body
// agree when both hold.
std::string ExternalSessionPrompt::title() const {
    if (principal.match == Match::sameThread)
        return "Another part of this conversation is running" + suffix();
    if (principal.holder == Holder::codexService)
        return "This conversation is open in Codex" + suffix();
    return "This conversation is already running" + suffix();
}

// Whole units are cut, not rounded: 30 seconds is 0 minutes and is raised to "1 min", and 119
// minutes gives "1 h". Hours run up to 2879 minutes ("47 h"), and days start at 2880, which is 2
// days, so the plural "days" always fits.
std::string ExternalSessionPrompt::duration(double seconds) {
    const long long minutes = static_cast<long long>(seconds / 60);
    if (minutes < 60)
        return std::to_string(std::max(minutes, 1LL)) + " min";
    if (minutes < 2880)
        return std::to_string(minutes / 60) + " h";
    return std::to_string(minutes / 1440) + " days";
}

// Prefers the target of the first openHere action, so the text names the place that button leads
// to, and uses the session's own target only when there is no such action. Only the tmux session
// part is returned. An address that does not parse gives nullopt, with no second try at the other
// source.
std::optional<std::string> ExternalSessionPrompt::tmuxPlace() const {
    std::optional<std::string> address;
    for (const auto &action : actions) {
        if (action.kind == Action::Kind::openHere) {
            address = action.target;
            break;
        }
    }
    if (!address)
        address = principal.session.tmuxTarget;
    if (!address)
        return std::nullopt;
    const auto target = TmuxNavigator::Target::fromAddress(*address);
    return target ? std::optional<std::string>(target->session) : std::nullopt;
}

std::string ExternalSessionPrompt::where() const {
    const auto &record = principal.session;
    // The service case returns before urgency is looked at, since its sentence already lists the
    // ways the conversation may be held open.
    if (principal.holder == Holder::codexService) {
        return (record.name ? inCurlyQuotes(*record.name) : std::string("It")) +
               " is open in Codex's background service" + suffix() +
               ": in a Codex window, in a turn still running, or for about a minute after those "
               "end.";
    }
    const auto tmux = tmuxPlace();
    const std::string place = suffix() + (tmux ? " in tmux (" + *tmux + ")" : std::string());
    const std::string subject =
        record.name ? inCurlyQuotes(*record.name)
                    : "A " + std::string(displayName(principal.provider())) + " session";
    switch (principal.urgency(now)) {
    case Urgency::active:
        if (record.status == LiveSessionRecord::Status::shell)
            return subject + " has a shell open" + place + ".";
        return subject + " is working right now" + place + ".";
    case Urgency::waiting:
        return subject + " is waiting for someone" +
               (record.waitingFor ? " (" + *record.waitingFor + ")" : std::string()) + place + ".";
    case Urgency::unknown:
        return subject + " is running" + place + ". Corvane cannot tell whether it is mid-turn.";
    // Both quiet states share the closing sentence after the switch, which adds the idle time only
    // when it is known.
    case Urgency::idle:
    case Urgency::dormant:
        break;
    }
    const auto quiet = principal.quietFor(now);
    return subject + " is open" + place +
           (quiet ? ", idle for " + duration(*quiet) : std::string()) + ".";
}

// Builds paragraphs in a fixed order: where it runs, what that means for the user, then how
// complete the finding is.
std::string ExternalSessionPrompt::message() const {
    std::vector<std::string> paragraphs{where()};
    bool resumesAfterCodex = false;
    // The advice to press Resume Here is given only if that action is really among the choices;
    // otherwise a Codex-held session gets the general refusal text.
    for (const auto &action : actions)
        resumesAfterCodex = resumesAfterCodex || action.kind == Action::Kind::resumeAfterCodex;
    if (principal.match == Match::sameThread) {
        paragraphs.push_back("It is writing a different part of the conversation, so nothing "
                             "would be overwritten \u2014 but you would have two agents on the "
                             "same thread.");
    } else if (principal.holder == Holder::codexService && resumesAfterCodex) {
        paragraphs.push_back("Resume Here opens it here, where Codex waits until the service lets "
                             "it go. Close it in the other Codex, then press R.");
    } else {
        paragraphs.push_back("Corvane won't start a second agent on it \u2014 two in one "
                             "conversation would mix up its history.");
    }
    if (others == 1)
        paragraphs.push_back("One other process also matched.");
    else if (others > 1)
        paragraphs.push_back(std::to_string(others) + " other processes also matched.");
    if (shortfall)
        paragraphs.push_back("There may be more: " + *shortfall + ".");
    std::string text;
    // The separator goes before every paragraph but the first, so the text has no leading or
    // trailing blank line.
    for (std::size_t index = 0; index < paragraphs.size(); ++index)
        text += (index ? "\n\n" : "") + paragraphs[index];
    return text;
}

// Gives the explanation only, without looking at the actions, so nullopt means there is nothing to
// explain. The order matters: a session held by the service gets the service reason even while
// active, and a same-thread match gets none.
std::optional<std::string> ExternalSessionPrompt::stopWithheldReason() const {
    if (principal.match == Match::sameThread)
        return std::nullopt;
    if (principal.holder == Holder::codexService)
        return "Stopping it isn't offered: the service runs your other Codex sessions too.";
    if (principal.urgency(now) != Urgency::active)
        return std::nullopt;
    if (principal.session.status == LiveSessionRecord::Status::shell)
        return "It has a shell open, so stopping it isn't offered.";
    return "It's mid-turn, so stopping it isn't offered.";
}

// Ties a process reference to the recorded session before it can be stopped. The number must match
// the recorded pid and the machine must match too, as pids repeat across machines. A start time is
// required because a pid can be reused after a process ends; it travels in the result with the
// start ticks so that the process can be told from a later one.
std::optional<ExternalSessionPrompt::Stoppable>
ExternalSessionPrompt::proof(const ProcessRef &process) const {
    const auto &record = principal.session;
    if (!record.processStartedAt || process.number() != record.pid)
        return std::nullopt;
    if (process.machine() != principal.instance.machine)
        return std::nullopt;
    return Stoppable{process, *record.processStartedAt, record.processStartTicks};
}

// --- The unanswered computer ---

std::string UnansweredMachinePrompt::title(Action action) {
    return action == Action::tryAgain ? "Try Again" : "Cancel";
}

std::string UnansweredMachinePrompt::title() const {
    return "Corvane can't tell whether this is running on " + machineName;
}

// Separates a partial answer from no answer, though both lead to the same warning. A reason of "
// timed out\n" appears as " (timed out)", while a blank one adds nothing.
std::string UnansweredMachinePrompt::message() const {
    const std::string shown = trimmed(reason);
    return machineName +
           (answeredInPart ? " answered, but not all of what runs there could be read"
                           : " didn't answer just now") +
           (shown.empty() ? std::string() : " (" + shown + ")") +
           ", so Corvane can't check whether this conversation is already running there.\n\n"
           "Starting it again while it runs would put two agents in one conversation.";
}

} // namespace corvane::core
