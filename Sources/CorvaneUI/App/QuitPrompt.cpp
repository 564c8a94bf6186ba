/*
 * Words the quit question from plain descriptions of the sessions and terminal programs. make
 * first has sessionsPrompt write the part about sessions. Without sessions it asks about the
 * terminals' programs alone, or gives nothing when none would end; with sessions it appends the
 * terminals to that part's body. Both paths set quitEndsNothing, which answer reads later to let a
 * quit for an update through unasked. Nothing is kept between calls.
 */
#include "CorvaneUI/App/QuitPrompt.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include <algorithm>

namespace corvane::ui {

namespace {

// Caps the named sessions only; the line counting the rest comes on top of these.
constexpr std::size_t listedAtMost = 8;
const std::string paragraph = "\n\n";

} // namespace

std::string QuitPrompt::running(const std::vector<std::string> &programs) {
    if (programs.empty())
        return "Something is running";
    if (programs.size() == 1)
        return curlyQuoted(programs.front()) + " is running";
    std::string text;
    // Stops before the last name, which is joined with "and" instead of a comma. For a, b and c
    // the loop writes “a”, “b” and the return adds “c”. The early returns leave at least two names
    // here.
    for (std::size_t i = 0; i + 1 < programs.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += curlyQuoted(programs[i]);
    }
    return text + " and " + curlyQuoted(programs.back()) + " are running";
}

// The mark on ending sessions is wanted only in a mixed list; where all share one fate, the text
// after the list says it once.
std::string QuitPrompt::names(const std::vector<Session> &sessions, bool markingEnding) {
    std::string text;
    const std::size_t shown = std::min(sessions.size(), listedAtMost);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto &session = sessions[i];
        if (i > 0)
            text += "\n";
        text += "\u2022 " + session.name;
        if (session.machine)
            text += " on " + *session.machine;
        if (markingEnding && !session.outlivesTheApp)
            text += " (not kept running)";
    }
    // Eleven sessions give eight names and "and 3 more"; exactly eight give no extra line.
    if (sessions.size() > listedAtMost)
        text += "\n\u2022 and " + std::to_string(sessions.size() - listedAtMost) + " more";
    return text;
}

// Expects the sessions that quitting stops, and at least one: an empty list would be worded as
// several. A single session reachable elsewhere is enough to word the whole group that way.
std::string QuitPrompt::consequence(const std::vector<Session> &sessions) {
    const bool one = sessions.size() == 1;
    std::string text = one ? "Quitting stops it" : "Quitting stops them";
    if (std::any_of(sessions.begin(), sessions.end(),
                    [](const Session &s) { return s.isReachableElsewhere; }))
        text += one ? " here and anywhere else it's open" : " here and anywhere else they're open";
    text += ". ";
    text += one ? "The conversation is kept and can be resumed."
                : "Their conversations are kept and can be resumed.";
    return text;
}

std::optional<std::string> QuitPrompt::unreachableNote(const std::vector<Session> &sessions) {
    // A vector searched in order, not a map, so that machines are told in the order their first
    // unreachable session comes.
    std::vector<std::pair<std::string, int>> groups;
    for (const auto &session : sessions) {
        if (!session.isUnreachable)
            continue;
        // Sessions without a machine's name are counted together under this wording.
        const std::string machine = session.machine.value_or("another computer");
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto &group) { return group.first == machine; });
        if (found == groups.end())
            groups.emplace_back(machine, 1);
        else
            ++found->second;
    }
    if (groups.empty())
        return std::nullopt;
    // Two unreachable sessions on atlas and one on birch give "2 sessions on atlas can't be
    // reached, and keep running. One session on birch can't be reached, and keeps running."
    std::string text;
    for (const auto &[machine, count] : groups) {
        if (!text.empty())
            text += " ";
        if (count == 1)
            text += "One session on " + machine + " can't be reached, and keeps running.";
        else
            text += std::to_string(count) + " sessions on " + machine +
                    " can't be reached, and keep running.";
    }
    return text;
}

std::optional<QuitPrompt::Part>
QuitPrompt::sessionsPrompt(const std::vector<Session> &sessions,
                           const std::optional<std::string> &hostingNotice) {
    const std::size_t n = sessions.size();
    if (n == 0)
        return std::nullopt;
    // Each half keeps the order given. Which halves are empty decides the buttons and the body
    // below.
    std::vector<Session> outliving, ending;
    for (const auto &session : sessions)
        (session.outlivesTheApp ? outliving : ending).push_back(session);
    Part part;
    part.title = n == 1 ? "One session is still running."
                        : std::to_string(n) + " sessions are still running.";
    // When no session outlives the application, quitting and stopping all come to the same, so a
    // single button goes ahead and it carries stopAllAndQuit.
    if (outliving.empty()) {
        part.body = names(sessions, false) + paragraph + consequence(sessions);
        if (hostingNotice)
            part.body += paragraph + *hostingNotice + ".";
        part.buttons = {{"Quit Anyway", Choice::stopAllAndQuit}, {"Cancel", Choice::cancel}};
        return part;
    }
    const auto note = unreachableNote(outliving);
    part.buttons.push_back({"Quit", Choice::quit});
    // Stopping is offered only if at least one outliving session can be reached; otherwise the
    // button would promise to stop sessions that cannot be stopped now.
    if (std::any_of(outliving.begin(), outliving.end(),
                    [](const Session &s) { return !s.isUnreachable; }))
        part.buttons.push_back(
            {n == 1 ? "Stop It and Quit" : "Stop All and Quit", Choice::stopAllAndQuit});
    part.buttons.push_back({"Cancel", Choice::cancel});
    // The list names every session, but the consequence is worded from the ending ones alone. With
    // three sessions of which one ends, it reads "2 keep running after Corvane quits. Quitting
    // stops it".
    if (!ending.empty()) {
        part.body = names(sessions, true) + paragraph +
                    (outliving.size() == 1 ? std::string("One keeps")
                                           : std::to_string(outliving.size()) + " keep") +
                    " running after Corvane quits. " + consequence(ending);
    } else {
        part.body = names(sessions, false) + paragraph +
                    (n == 1 ? "It keeps running after Corvane quits, and will be here when "
                              "Corvane opens again."
                            : "They keep running after Corvane quits, and will be here when "
                              "Corvane opens again.");
    }
    if (note)
        part.body += paragraph + *note;
    return part;
}

std::optional<QuitPrompt> QuitPrompt::make(const std::vector<Session> &sessions,
                                           const std::optional<std::string> &hostingNotice,
                                           int terminals,
                                           const std::vector<std::string> &endingPrograms) {
    const std::string busy = running(endingPrograms);
    auto part = sessionsPrompt(sessions, hostingNotice);
    if (!part) {
        // The number of terminals is not looked at here: without sessions, terminals whose
        // programs do not end raise no question.
        if (endingPrograms.empty())
            return std::nullopt;
        QuitPrompt prompt;
        prompt.title = endingPrograms.size() == 1 ? "A terminal is still running something."
                                                  : std::to_string(endingPrograms.size()) +
                                                        " terminals are still running something.";
        prompt.body = busy + " in a terminal beside a session, and quitting ends it.";
        if (hostingNotice)
            prompt.body += paragraph + *hostingNotice + ".";
        prompt.buttons = {{"Quit Anyway", Choice::quit}, {"Cancel", Choice::cancel}};
        // The button above carries plain quit, so this flag is what makes ends() count it as
        // ending something.
        prompt.quitEndsNothing = false;
        return prompt;
    }
    QuitPrompt prompt;
    prompt.title = part->title;
    prompt.body = part->body;
    prompt.buttons = part->buttons;
    // Added after everything sessionsPrompt wrote, so it follows the note on unreachable sessions
    // too.
    if (terminals >= 1) {
        prompt.body +=
            paragraph +
            (terminals == 1 ? std::string("The terminal beside them goes")
                            : "The " + std::to_string(terminals) + " terminals beside them go") +
            " the same way.";
        if (!endingPrograms.empty())
            prompt.body += " " + busy + " in one, and quitting ends it.";
    }
    // Unreachable sessions count as outliving here, and idle terminals do not matter. One ending
    // session or one ending program makes it false, and then even a quit for an update has to ask.
    prompt.quitEndsNothing = std::all_of(sessions.begin(), sessions.end(),
                                         [](const Session &s) { return s.outlivesTheApp; }) &&
                             endingPrograms.empty();
    return prompt;
}

std::optional<QuitPrompt::Choice> QuitPrompt::answer(bool forUpdate) const {
    if (forUpdate && quitEndsNothing)
        return Choice::quit;
    return std::nullopt;
}

} // namespace corvane::ui
