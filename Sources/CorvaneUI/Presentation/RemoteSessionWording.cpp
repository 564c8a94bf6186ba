/*
 * Builds the texts that cover a remote session's terminal, and those about stopping it or keeping
 * its tab listed. The caller decides which situation holds: overlay() words a connection state,
 * while the other Overlay makers word sessions that can't be read or a computer that has not
 * answered. The functions keep no state between calls and return finished text, so a caller whose
 * situation changes has to ask again.
 */
#include "CorvaneUI/Presentation/RemoteSessionWording.h"

#include "CorvaneUI/Kit/Shortcuts.h"

#include "model/Unicode.h"

namespace corvane::ui::RemoteSessionWording {

namespace {

using MachineKind = core::MachineState::Kind;

std::string comesBackWhenAnswered(const std::string &computer) {
    return "If this session is still running there, it comes back here once " + computer +
           " answers.";
}

// The detail, with what could not be read on a line of its own when there is something to say.
std::string withShortfall(std::string detail, const std::optional<std::string> &shortfall) {
    // A shortfall of nothing but whitespace adds no line, so the detail never ends in a bare line
    // break.
    if (shortfall) {
        const std::string trimmed = unicode::trimmingWhitespace(*shortfall);
        if (!trimmed.empty())
            detail += "\n" + trimmed;
    }
    return detail;
}

} // namespace

Overlay overlay(const std::string &computer, const MachineWording::State &state, bool keptTab) {
    Overlay shown;
    // An absent state becomes off here. Only the needsYou case below dereferences `state`, and
    // that case can't be reached without one.
    const MachineKind kind = state ? state->kind : MachineKind::off;
    switch (kind) {
    case MachineKind::off:
    case MachineKind::connected:
        // A connected state is worded like off and offers Connect, so a computer that has
        // connected but stays silent needs notAnswered() or waitingForAnswer() instead.
        shown = {computer + " is not connected", std::nullopt, Overlay::Action::connect, false};
        break;
    case MachineKind::connecting:
        shown = {"Connecting to " + computer + "\u2026", std::nullopt, std::nullopt, true};
        break;
    case MachineKind::unreachable:
        shown = {computer + " is unreachable \u00b7 Reconnecting\u2026", std::nullopt,
                 Overlay::Action::tryNow, true};
        break;
    case MachineKind::needsYou:
        if (state->attention.kind == core::MachineAttention::Kind::signIn)
            shown = {computer + " needs you to sign in",
                     "Sign In\u2026 is in Settings \u203a Remote Computers.", std::nullopt, false};
        else
            shown = {computer + " needs you in Settings \u203a Remote Computers", std::nullopt,
                     std::nullopt, false};
        break;
    }
    // Fills only an empty detail. For a kept tab whose computer needs a sign-in, the pointer to
    // Settings stays and the sentence about coming back is left out.
    if (keptTab && !shown.detail)
        shown.detail = comesBackWhenAnswered(computer);
    return shown;
}

Overlay unreadServer(const std::string &computer, const std::optional<std::string> &shortfall) {
    return {"Corvane's sessions on " + computer + " couldn't be read",
            withShortfall("If this session is still running there, it comes back here once they "
                          "can be read.",
                          shortfall),
            std::nullopt, false};
}

// Differs from waitingForAnswer() in isWaiting: this one is shown as an end state, the other with
// progress.
Overlay notAnswered(const std::string &computer) {
    return {computer + " hasn't answered since it connected", comesBackWhenAnswered(computer),
            std::nullopt, false};
}

Overlay waitingForAnswer(const std::string &computer) {
    return {"Waiting for " + computer + " to answer\u2026", comesBackWhenAnswered(computer),
            std::nullopt, true};
}

// Unlike unreadServer() this sets isWaiting, which matches its sentence that Corvane keeps trying.
Overlay unreadThisComputer(const std::optional<std::string> &shortfall) {
    return {"Corvane's sessions on this computer couldn't be read",
            withShortfall("If this session is still running, it comes back here once they can "
                          "be read. Corvane keeps trying.",
                          shortfall),
            std::nullopt, true};
}

std::string stopTitle(const std::string &session, const std::optional<std::string> &computer) {
    return computer ? "Stop " + session + " on " + *computer + "?" : "Stop " + session + "?";
}

std::string stopHelp(const std::optional<std::string> &computer) {
    // Carries its own leading space, so that without a computer the sentence closes up: "Stop the
    // agent's process, not just its reply."
    const std::string where = computer ? " on " + *computer : "";
    return "Stop the agent's process" + where +
           ", not just its reply. The conversation is kept, and " +
           Shortcuts::displayText("closeSessionView") + " only puts the view away.";
}

std::string keptTabStays(const std::string &computer, bool unread) {
    if (unread)
        return "Whether this session is running on " + computer +
               " is unknown until Corvane's sessions there can be read, so it stays listed.";
    return "Whether this session is running on " + computer + " is unknown until " + computer +
           " answers, so it stays listed.";
}

// `clause` must come without a final period, because the rest of the sentence follows it after a
// comma. Any count other than 1, including 0, takes the plural.
std::string cannotCloseTerminals(const std::string &clause, int count) {
    if (count == 1)
        return clause + ", so the terminal beside this session can't be closed now.";
    return clause + ", so the terminals beside this session can't be closed now.";
}

std::string notFound(ProviderID agent, const std::string &computer) {
    return MachineWording::agentNotFound(agent, computer);
}

} // namespace corvane::ui::RemoteSessionWording
