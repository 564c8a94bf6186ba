/*
 * Builds the English text shown about a remote computer: its connection, copied transcripts,
 * removal, and the files and git state read from it. The functions keep no state between calls;
 * they work from the values passed in, and the one static table is constant. Many sentences are
 * assembled from clauses such as those of notConnectedClause, whyNotSaved and cantBeAsked, which
 * carry no closing period so that the caller can go on with a comma or end the sentence. Text that
 * comes with an error is fitted into such clauses by lowerFirst or refusal. Changing the grammar
 * of a clause therefore changes each sentence built on it.
 */
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/Quoted.h"

#include "CorvaneUI/Presentation/GitPresentation.h"
#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/Presentation/ReadingAge.h"

#include "model/Characters.h"
#include "model/Unicode.h"

#include <array>
#include <cmath>
#include <memory>

namespace corvane::ui::MachineWording {

namespace {

using MachineKind = core::MachineState::Kind;
using AttentionKind = core::MachineAttention::Kind;
using ErrorKind = ProjectFileError::Kind;

using LocaleFormat::integer;
using LocaleFormat::joinedList;
using LocaleFormat::oneDecimal;

// The attention kind is read only when the state is needsYou, so an attention value in another
// state has no effect. Callers holding an optional State must check it before dereferencing it for
// this call.
bool needsSignIn(const core::MachineState &state) {
    return state.kind == MachineKind::needsYou && state.attention.kind == AttentionKind::signIn;
}

// "“vim” is running", "“a”, “b” and “c” are running".
std::string running(const std::vector<std::string> &programs) {
    std::string names;
    // The separator goes before each program but the first, and " and " goes before the last: with
    // three programs, i = 1 adds ", " and i = 2 adds " and ". An empty list would leave only " are
    // running", so removalDialog checks for programs before it asks for this text.
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (i > 0)
            names += i + 1 == programs.size() ? " and " : ", ";
        names += curlyQuoted(programs[i]);
    }
    return names + (programs.size() == 1 ? " is running" : " are running");
}

// A character counts as upper case only if lowering it changes it. Without the second test digits,
// spaces and punctuation would pass, since upper-casing leaves them as they are.
bool isUpper(const std::string &character) {
    return unicode::uppercased(character) == character &&
           unicode::lowercased(character) != character;
}

// Lowers the first letter, unless the second is upper case too (an abbreviation or a name).
std::string lowerFirst(std::string_view text) {
    auto characters = characters::split(text);
    if (characters.empty())
        return {};
    // "SSH failed" stays as it is because its second character is upper case, while "Permission
    // denied" becomes "permission denied". "A file" is lowered too, since a space is not upper
    // case.
    if (characters.size() > 1 && isUpper(characters[1]))
        return std::string(text);
    // Works on whole characters rather than bytes, so a first letter that takes several bytes in
    // UTF-8 is lowered intact.
    characters[0] = unicode::lowercased(characters[0]);
    std::string out;
    for (const std::string &c : characters)
        out += c;
    return out;
}

// emptyList puts this after each of its connection wordings, so it must read well both alone and
// after another sentence.
constexpr std::string_view afterCopied =
    "Its sessions appear here once they have been copied to this computer.";
// The trailing space is part of the text: emptyList appends afterCopied directly to it.
constexpr std::string_view settingsSays = "Settings \u203a Remote Computers says what it needs. ";

} // namespace

// The status as one line, with no closing period. A reason is added after a colon only when there
// is one, so an empty reason never leaves a dangling ": ".
std::string stateLine(const core::MachineStatus &status) {
    const core::MachineState &state = status.state;
    switch (state.kind) {
    case MachineKind::off:
        return "Off";
    case MachineKind::connecting:
        return "Connecting\u2026";
    case MachineKind::connected: {
        std::string line = "Connected";
        // Facts can be absent while the computer is already connected; the line is then just
        // "Connected".
        if (status.facts) {
            // Walks allProviderIDs rather than the tools map, so the agents appear in that fixed
            // order. An agent without an entry or without a path is left out, and one with a path
            // but no version is shown by name alone.
            for (ProviderID agent : allProviderIDs) {
                const auto tool = status.facts->tools.find(agent);
                if (tool == status.facts->tools.end() || !tool->second.path)
                    continue;
                line += " \u00b7 " + std::string(displayName(agent));
                if (tool->second.version)
                    line += " " + *tool->second.version;
            }
        }
        return line;
    }
    case MachineKind::needsYou: {
        const std::string &reason = state.attention.reason;
        switch (state.attention.kind) {
        case AttentionKind::signIn:
            return reason.empty() ? "Needs you to sign in" : "Needs you to sign in: " + reason;
        case AttentionKind::differentMachine:
            return "Needs you: " + status.machine.name +
                   " now reaches a different computer or account";
        case AttentionKind::unsafeControlFolder:
        case AttentionKind::unsupported:
            return reason.empty() ? "Needs you" : "Needs you: " + reason;
        }
        // Reached only if the attention kind is none of those listed; control then leaves both
        // switches and ends at the final "Off".
        break;
    }
    case MachineKind::unreachable:
        return state.reason.empty() ? "Unreachable" : "Unreachable: " + state.reason;
    }
    return "Off";
}

// Takes the attention itself rather than a whole state, so the caller has to know already that the
// computer needs the person. Sign-in leaves the reason out here, where stateLine includes it.
std::string needsYouTooltip(const std::string &name, const core::MachineAttention &attention) {
    switch (attention.kind) {
    case AttentionKind::signIn:
        return name + " \u00b7 needs you to sign in";
    case AttentionKind::differentMachine:
        return name + " \u00b7 " + name + " now reaches a different computer or account";
    case AttentionKind::unsafeControlFolder:
    case AttentionKind::unsupported:
        return attention.reason.empty() ? name + " \u00b7 needs you"
                                        : name + " \u00b7 needs you: " + attention.reason;
    }
    return name;
}

// The shared clause for why a computer can't be used now. Callers add ", so ...", a period or
// brackets, so it must stay a clause that starts with the name and has no closing punctuation. A
// missing state, off and connected all read "is not connected"; a caller that may hold a connected
// state and wants other words passes it through unanswered first.
std::string notConnectedClause(const std::string &name, const State &state) {
    if (!state)
        return name + " is not connected";
    switch (state->kind) {
    case MachineKind::off:
    case MachineKind::connected:
        return name + " is not connected";
    case MachineKind::connecting:
        return name + " is still connecting";
    case MachineKind::needsYou:
        // Sign-in is named outright; any other need points to Settings, where the reason is given.
        return needsSignIn(*state) ? name + " needs you to sign in"
                                   : name + " needs you in Settings \u203a Remote Computers";
    case MachineKind::unreachable:
        return name + " is unreachable";
    }
    return name + " is not connected";
}

std::string notCopiedYet(const std::string &name, const State &state) {
    return notConnectedClause(name, state) + ", so this transcript has not been copied yet.";
}

std::string cantStartThere(const std::string &name, const State &state) {
    std::string text = notConnectedClause(name, state) + ", so a session can't start there now.";
    // The test for a missing state must come first, because needsSignIn dereferences it in the
    // next branch. The other needs get no extra sentence, as their clause already names Settings,
    // and connecting or unreachable gives the person nothing to press there.
    if (!state || state->kind == MachineKind::off)
        text += " Connect it in Settings \u203a Remote Computers.";
    else if (needsSignIn(*state))
        text += " Settings \u203a Remote Computers has Sign In\u2026";
    return text;
}

// A connected computer is shown by its bare name; the other states add a short note after the dot.
// These are shorter than the clauses of notConnectedClause, so the two wordings are kept apart.
std::string machineChoice(const std::string &name, const State &state) {
    if (!state)
        return name + " \u00b7 not connected";
    switch (state->kind) {
    case MachineKind::off:
        return name + " \u00b7 not connected";
    case MachineKind::connecting:
        return name + " \u00b7 connecting";
    case MachineKind::connected:
        return name;
    case MachineKind::needsYou:
        return needsSignIn(*state) ? name + " \u00b7 needs you to sign in"
                                   : name + " \u00b7 needs you";
    case MachineKind::unreachable:
        return name + " \u00b7 unreachable";
    }
    return name;
}

// Chooses the title and description of an empty session list. The order of the tests is the rule:
// a copy in progress wins, then a finished first sync, and only then the connection state. A
// computer that drops out after its first sync therefore still reads as having its copied sessions
// read.
EmptyList emptyList(const std::string &name, const State &state,
                    const std::optional<MachineCopying> &copying, bool firstSyncDone) {
    if (copying) {
        std::string description = "They appear here as they arrive.";
        // With done = 3 and total = 12 the description becomes "3 of 12 copied. They appear here
        // as they arrive." With a total of 0 only the second sentence is shown.
        if (copying->total >= 1)
            description = integer(copying->done) + " of " + integer(copying->total) + " copied. " +
                          description;
        return {"Copying " + name + "'s sessions\u2026", description};
    }
    if (firstSyncDone)
        return {"Reading " + name + "'s sessions\u2026",
                "Sessions copied from " + name + " appear here as they are read."};
    // A missing state is treated as off, which also means that the needsYou case below can
    // dereference state without testing it again.
    const MachineKind kind = state ? state->kind : MachineKind::off;
    switch (kind) {
    case MachineKind::connecting:
        return {"Connecting to " + name + "\u2026", std::string(afterCopied)};
    case MachineKind::unreachable:
        return {name + " is unreachable", std::string(afterCopied)};
    case MachineKind::needsYou:
        return {needsSignIn(*state) ? name + " needs you to sign in" : name + " needs you",
                std::string(settingsSays) + std::string(afterCopied)};
    case MachineKind::off:
    case MachineKind::connected:
        break;
    }
    return {name + " is not connected",
            "Connect it in Settings \u203a Remote Computers. " + std::string(afterCopied)};
}

std::string agentNotFound(ProviderID agent, const std::string &computer) {
    return std::string(displayName(agent)) +
           " was not found. If it is installed, set where in Settings \u203a Remote Computers "
           "\u203a " +
           computer + ".";
}

// Returns nothing when tmux holds sessions, so a caller can use the presence of a value as the
// sign that a warning is due. Otherwise the first sentence is the same for each kind, and the
// switch adds the cause.
std::optional<std::string> notKeptRunning(const std::string &name,
                                          const core::RemoteTmuxSupport &tmux) {
    using TmuxKind = core::RemoteTmuxSupport::Kind;
    if (tmux.kind == TmuxKind::holds)
        return std::nullopt;
    std::string text =
        "Not kept running: this session ends when the connection to " + name + " does.";
    switch (tmux.kind) {
    case TmuxKind::tooOld:
        text +=
            " Its tmux, " + tmux.version + ", is too old to keep sessions running (3.2a or later).";
        break;
    // The reason is placed before a period added here, so it is expected to come without its own.
    case TmuxKind::unusable:
        text += tmux.reason.empty() ? " Its tmux can't keep sessions running."
                                    : " Its tmux can't keep sessions running: " + tmux.reason + ".";
        break;
    case TmuxKind::missing:
        text += " Install tmux there to keep sessions running.";
        break;
    // Not reached, because holds returned above; it is listed so that the switch names this kind
    // as well.
    case TmuxKind::holds:
        break;
    }
    return text;
}

std::string listedButNotStarted(const std::string &name) {
    return "Corvane's folder on " + name +
           " has a ' or \\ in its path, so sessions there can be listed but not started.";
}

std::string cantResumeYet(const std::string &name) {
    return "Sessions on " + name + " can be read here. Resuming them comes later.";
}

std::string welcomeSentence() {
    return "Sessions on remote computers are copied to this computer so that they can be "
           "listed.";
}

// Without a computer the path is returned unchanged; with one it becomes "name: path", the same
// form that panelRootHelp uses.
std::string folder(const std::string &path, const std::optional<std::string> &computer) {
    return computer ? *computer + ": " + path : path;
}

std::string abbreviated(const std::string &path, const std::optional<std::string> &home) {
    // A home of "/" is refused because trimming it would leave an empty base, and then each
    // absolute path would match: "/etc" would turn into "~/etc".
    if (!home || home->empty() || *home == "/")
        return path;
    std::string base = *home;
    // One trailing slash is dropped so that "/home/u/" and "/home/u" give the same result.
    if (base.ends_with('/'))
        base.pop_back();
    if (path == base)
        return "~";
    // The slash is part of the test so that only whole folder names match. With home "/home/u",
    // "/home/u/src" becomes "~/src", while "/home/user2" is left alone.
    if (path.starts_with(base + "/"))
        return "~" + path.substr(base.size());
    return path;
}

std::string iconName(const std::string &symbol) {
    // The row count is written by hand. Adding a row without raising it does not compile, and
    // raising it too far leaves empty pairs at the end, which an empty symbol would match.
    static const std::array<std::pair<std::string_view, std::string_view>, 15> names{{
        {"server.rack", "Server rack"},
        {"pc", "PC"},
        {"desktopcomputer", "Desktop computer"},
        {"laptopcomputer", "Laptop"},
        {"macmini", "Mac mini"},
        {"display", "Display"},
        {"cpu", "Chip"},
        {"externaldrive", "External drive"},
        {"shippingbox", "Box"},
        {"cube", "Cube"},
        {"hexagon", "Hexagon"},
        {"triangle", "Triangle"},
        {"diamond", "Diamond"},
        {"circle.grid.2x2", "Four circles"},
        {"questionmark.square.dashed", "Unknown computer"},
    }};
    for (const auto &[name, shown] : names) {
        if (name == symbol)
            return std::string(shown);
    }
    // A symbol missing from the table is shown under its own identifier, so a new icon still gets
    // some text, if not a readable one.
    return symbol;
}

// Makes one cell for each symbol, in the order given. Owners are looked up by symbol, so an owner
// whose symbol is not in the list does not appear.
std::vector<IconCell> iconCells(const std::vector<std::string> &symbols,
                                const std::string &selection,
                                const std::map<std::string, std::vector<std::string>> &owners) {
    std::vector<IconCell> cells;
    cells.reserve(symbols.size());
    for (const std::string &symbol : symbols) {
        // The caption starts as a single space, not an empty string, and is replaced only when the
        // icon has an owner. An entry with an empty owner list counts as having none.
        IconCell cell{symbol, " ", iconName(symbol), iconName(symbol), "", symbol == selection};
        if (const auto found = owners.find(symbol);
            found != owners.end() && !found->second.empty()) {
            const std::string names = joinedList(found->second);
            // Only the first owner fits the caption; the hover text and the accessible value list
            // all of them.
            cell.caption = found->second.front();
            cell.hoverText += ", used by " + names;
            cell.accessibleValue = "Used by " + names;
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

// Sizes use decimal units, with 1,000 bytes to a KB. Bytes and KB are whole numbers and larger
// units have one decimal: 1,500 bytes gives 2 KB, since llround rounds halves away from zero, and
// 2,500,000 bytes gives 2.5 MB.
std::string size(std::int64_t bytes) {
    // A negative size is shown as zero bytes.
    const std::int64_t count = std::max<std::int64_t>(bytes, 0);
    if (count < 1000)
        return integer(count) + " bytes";
    if (count < 1'000'000)
        return integer(static_cast<std::int64_t>(std::llround(count / 1000.0))) + " KB";
    static constexpr std::array<std::string_view, 3> units{"MB", "GB", "TB"};
    double value = count / 1'000'000.0;
    std::size_t unit = 0;
    // Divides until the value is below 1000 or the last unit is reached: 3,400,000,000 bytes
    // starts as 3400 MB and ends as 3.4 GB. The test on unit keeps the index inside the array, so
    // very large sizes stay in TB.
    while (value >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    return oneDecimal(value) + " " + std::string(units[unit]);
}

std::string mirrorSentence(const std::string &name, std::int64_t bytes) {
    return "Corvane keeps a copy of " + name +
           "'s Claude Code and Codex transcripts on this computer (" + size(bytes) +
           ") so that it can list and search them. Removing " + name + " deletes it.";
}

// The clause that follows "because" in the body of removalDialog, which asks for it only when the
// computer can't be reached. That is why off and connecting also say that it didn't answer, and
// why connected ends at "can't be reached" rather than claiming a connection.
std::string folderStaysBecause(const std::string &name, const core::MachineState &state) {
    switch (state.kind) {
    case MachineKind::off:
        return name + " is not connected, and didn't answer just now";
    case MachineKind::connecting:
        return name + " is still connecting, and didn't answer just now";
    case MachineKind::needsYou:
        switch (state.attention.kind) {
        case AttentionKind::signIn:
            return name + " needs you to sign in";
        case AttentionKind::differentMachine:
            return name + " now reaches a different computer or account";
        case AttentionKind::unsafeControlFolder:
        case AttentionKind::unsupported:
            return name + " needs you in Settings \u203a Remote Computers";
        }
        break;
    case MachineKind::unreachable:
    case MachineKind::connected:
        break;
    }
    return name + " can't be reached";
}

// Expects at least one program. The count settles "terminal" against "terminals" and "it" against
// "them", in step with the verb chosen by running.
std::string busyTerminals(const std::vector<std::string> &programs, const std::string &name) {
    if (programs.size() == 1)
        return running(programs) + " in a terminal on " + name + ", and removing " + name +
               " ends it.";
    return running(programs) + " in terminals on " + name + ", and removing " + name +
           " ends them.";
}

// Builds the question asked before a computer is removed. The body says what is deleted and what
// is kept; sentences about running work are then put in front of it. A reachable computer is told
// that its sessions are stopped first, while an unreachable one is told why they can't be, and its
// button reads "Remove Anyway" even when nothing is running.
RemovalDialog
removalDialog(const std::string &name, const core::MachineRemoval &removal,
              const std::function<std::optional<std::string>(const SessionKey &)> &sessionName) {
    const std::string sessions =
        removal.sessionCount == 1
            ? "Its one session leaves the list"
            : "Its " + integer(removal.sessionCount) + " sessions leave the list";
    const std::string copy =
        "the " + size(removal.mirrorBytes) + " copy of its transcripts on this computer is deleted";
    std::string body =
        removal.isReachable
            ? sessions + ", and " + copy + ", along with Corvane's folder on " + name + "."
            : sessions + ", and " + copy + ". Corvane's folder on " + name +
                  ", a few kilobytes, stays until it is deleted by hand, because " +
                  folderStaysBecause(name, removal.state) + ".";
    body += " Nothing of Claude Code's or Codex's on " + name +
            " is touched. Renames, pins, themes and favourites are kept, and come back if " + name +
            " is added again.";

    std::vector<std::string> items;
    // Each running session adds exactly one item, so `several`, counted from removal.running,
    // agrees with the list.
    for (const SessionKey &key : removal.running) {
        // The callback may be empty, and calling an empty std::function throws, so it is tested
        // first. A session without a name is described by the prefix of its key instead.
        if (auto named = sessionName ? sessionName(key) : std::nullopt)
            items.push_back(curlyQuoted(*named));
        else if (key.prefix() == "claude")
            items.emplace_back("a Claude Code session");
        else if (key.prefix() == "codex")
            items.emplace_back("a Codex session");
        else
            items.emplace_back("a new session");
    }
    const std::string list = joinedList(items);
    const bool several = removal.running.size() > 1;

    RemovalDialog dialog{"Remove " + name + "?", body, "Remove"};
    if (removal.isReachable) {
        // Each step puts its text in front of the message, so the order of the steps is the
        // reverse of the reading order: the sessions Corvane runs come first, then the busy
        // terminals, then the body.
        if (!removal.busyShells.empty())
            dialog.message = busyTerminals(removal.busyShells, name) + " " + dialog.message;
        if (!removal.running.empty()) {
            dialog.message = "Corvane is running " + list + " on " + name + ", and " +
                             (several ? "they are" : "it is") + " stopped first. " + dialog.message;
            dialog.confirm = "Stop Them and Remove";
        }
        return dialog;
    }
    if (!removal.running.empty()) {
        // This repeats the causes of folderStaysBecause with "it" for the name, because the
        // sentence below has just named the computer.
        std::string whyNot;
        switch (removal.state.kind) {
        case MachineKind::needsYou:
            whyNot = needsSignIn(removal.state)
                         ? "it needs you to sign in"
                         : "it needs you in Settings \u203a Remote Computers";
            break;
        case MachineKind::off:
            whyNot = "it is not connected and didn't answer just now";
            break;
        case MachineKind::connecting:
            whyNot = "it is still connecting and didn't answer just now";
            break;
        case MachineKind::unreachable:
        case MachineKind::connected:
            whyNot = "it can't be reached";
            break;
        }
        std::string lead = list + " may still be running on " + name +
                           ", and can't be stopped while " + whyNot + ".";
        // Only a computer that is off gets this advice, since connecting it is something the
        // person can do before removing it.
        if (removal.state.kind == MachineKind::off)
            lead += std::string(" To stop ") + (several ? "them" : "it") +
                    " first, Cancel and connect " + name + ".";
        dialog.message = lead + " " + dialog.message;
    }
    dialog.confirm = "Remove Anyway";
    return dialog;
}

std::string unsavedFile(const std::string &file, const std::string &computer) {
    return file + " on " + computer;
}

std::string quitTitle(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " on " + computer + " has unsaved changes.";
}

// A clause from notConnectedClause opens the sentence, so the computer's name comes first and the
// text needs no capital of its own. cantBeSaved uses the same clause in brackets.
std::string quitBody(const std::string &computer, const State &state) {
    return notConnectedClause(computer, state) +
           ", so it can't be saved. Your changes will be lost if you quit.";
}

std::string cantBeSaved(const std::string &computer, const State &state) {
    return "(" + notConnectedClause(computer, state) + ", so it can't be saved)";
}

std::string quitNoneCanBeSaved() {
    return "None of them can be saved now. Your changes will be lost if you quit.";
}

std::string quitSomeCantBeSaved() {
    return "Save Others saves the rest. Changes to files that can't be saved will be lost if "
           "you quit.";
}

std::string saveOthers() {
    return "Save Others";
}

std::string quitSaveChangedThere(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " changed on " + computer +
           " since it was opened. Save it from its editor, where you can choose which version "
           "to keep.";
}

std::string quitSaveAsksAboutAccessList(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " on " + computer +
           " has an access list that saving would drop. Save it from its editor, which asks "
           "first.";
}

std::string quitSaveUnknown(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " may not have been saved: " + computer +
           " didn't answer. Your edits are kept.";
}

// The error decides the cause where it can and the state fills in otherwise, by way of
// cantBeAsked.
std::string quitSaveRefused(const std::string &file, const std::string &computer,
                            const ProjectFileError &error, const State &state) {
    return curlyQuoted(file) + " wasn't saved: " + cantBeAsked(error, computer, state) +
           ". Your edits are kept.";
}

std::string protectedThere(const std::string &computer) {
    return "This file is part of an agent\u2019s own data on " + computer +
           ", which Corvane never changes. It is open read-only.";
}

std::string readOnlyThere(const std::string &computer) {
    return "This file is read-only on " + computer + ".";
}

// The cause stands after a colon and there is no closing period, as this is a label and not a
// sentence.
std::string readOnlyFiles(ReadOnlyCause cause, const std::string &computer) {
    switch (cause) {
    case ReadOnlyCause::noDigestTool:
        return "Read-only: " + computer + " has no sha256sum, shasum or openssl";
    case ReadOnlyCause::noBase64Decoder:
        return "Read-only: " + computer + "'s base64 can't decode";
    case ReadOnlyCause::noRuntimeFolder:
        return "Read-only: Corvane's folder on " + computer + " couldn't be made";
    }
    return "Read-only";
}

// Prefers what the error says over the state, which may not show the failure yet: an unreachable
// error reads "is unreachable" even if the state is still connected. Error kinds without a case of
// their own are worded from the state alone.
std::string cantBeAsked(const ProjectFileError &error, const std::string &computer,
                        const State &state) {
    switch (error.kind()) {
    case ErrorKind::machineUnreachable:
        return computer + " is unreachable";
    case ErrorKind::tooManyChannels:
        return computer + " has too many open terminals for a save to reach it; close one";
    default:
        return notConnectedClause(computer, state);
    }
}

// A clause for the error alone, without the computer's state, so machineNotConnected has one fixed
// wording. cantCreate and whyNotChanged word the kinds they treat differently and leave the rest
// to this function.
std::string whyNotSaved(const ProjectFileError &error, const std::string &computer) {
    // An error without text gives an empty detail, so denied would then read " on " and the name
    // with nothing in front.
    const std::string detail = error.text().value_or("");
    switch (error.kind()) {
    case ErrorKind::machineNotConnected:
        return computer + " is not connected";
    case ErrorKind::machineUnreachable:
        return computer + " is unreachable";
    case ErrorKind::denied:
        return detail + " on " + computer;
    case ErrorKind::readOnlyFileSystem:
        return "files on " + computer + " open read-only: " + detail;
    case ErrorKind::failed:
        return detail;
    case ErrorKind::notRegular:
        return "it is not a regular file on " + computer;
    case ErrorKind::protected_:
        return insideAgentData(computer);
    case ErrorKind::exists:
        return "there is already a file of that name on " + computer;
    case ErrorKind::corrupt:
        return "what reached " + computer +
               " was not what was sent, so the file was left as it was";
    case ErrorKind::tooManyChannels:
        return computer + " has too many open terminals for a save to reach it";
    }
    return detail;
}

std::string notSaved(const std::string &computer, const ProjectFileError &error,
                     const State &state) {
    return "Not saved: " + cantBeAsked(error, computer, state) + ". Your edits are kept.";
}

std::string saveRefusedRecovery() {
    return "Your changes are still in the editor.";
}

// Names only the losses passed in. Both are tested together before each alone, since a single test
// first would hide the other loss; with neither, the text is just "Saved on" and the name, without
// a period.
std::string saved(const std::string &computer, SaveLoss newlyLost) {
    const bool group = newlyLost.contains(SaveLoss::group);
    const bool attributes = newlyLost.contains(SaveLoss::attributes);
    const std::string text = "Saved on " + computer;
    if (group && attributes)
        return text + "; its group and attributes couldn't be kept.";
    if (group)
        return text + "; its group couldn't be kept.";
    if (attributes)
        return text + "; its attributes couldn't be kept.";
    return text;
}

// This and the next two texts belong to a save whose answer did not come: one for the time the
// outcome is checked, one for a file found as it was before, and one for a file that has changed
// since.
std::string checkingSave(const std::string &computer) {
    return computer + " didn't answer; checking whether the save landed";
}

std::string saveDidNotLand(const std::string &computer) {
    return computer + "'s file is as it was before the save. Your edits are kept.";
}

std::string saveAnswerLostAndChanged(const std::string &computer) {
    return "The save's answer never came, and " + computer +
           "'s file has changed since. Your edits are kept.";
}

std::string accessListQuestion(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " on " + computer +
           " has an access list that saving would drop. Save anyway?";
}

std::string accessListExplanation() {
    return "An access list decides who can read the file, and saving without it changes that.";
}

// Only a name already taken has advice to give; for other errors, or no error, there is no value
// rather than an empty string.
std::optional<std::string> createRefusedRecovery(const std::optional<ProjectFileError> &error) {
    if (error && error->kind() == ErrorKind::exists)
        return "Choose another name.";
    return std::nullopt;
}

std::string alreadyExists(const std::string &name) {
    return "There is already a file called " + name + " there.";
}

// Wraps a clause as "Can't create it: ... .", so each `why` must come without a period and start
// in lower case unless it starts with the computer's name.
std::string cantCreate(const ProjectFileError &error, const std::string &computer,
                       const State &state) {
    std::string why;
    switch (error.kind()) {
    case ErrorKind::machineNotConnected:
        why = notConnectedClause(computer, state);
        break;
    case ErrorKind::machineUnreachable:
        why = computer + " is unreachable";
        break;
    case ErrorKind::denied:
        why = lowerFirst(error.text().value_or("")) + " on " + computer;
        break;
    case ErrorKind::protected_:
        why = insideAgentData(computer);
        break;
    case ErrorKind::tooManyChannels:
        why = computer + " has too many open terminals; close one";
        break;
    default:
        // The kinds whose wording opens with the computer's name have cases above, so lowerFirst
        // is not applied to that name here. A new kind of that sort in whyNotSaved needs its own
        // case as well.
        why = lowerFirst(whyNotSaved(error, computer));
        break;
    }
    return "Can't create it: " + why + ".";
}

// Returns a bare clause, where cantCreate returns a full sentence. It also differs in naming the
// entry that is in the way and in a wider protected wording, since a folder being changed may hold
// protected data and not just lie inside it.
std::string whyNotChanged(const ProjectFileError &error, const std::string &entry,
                          const std::string &computer, const State &state) {
    switch (error.kind()) {
    case ErrorKind::machineNotConnected:
        return notConnectedClause(computer, state);
    case ErrorKind::machineUnreachable:
        return computer + " is unreachable";
    case ErrorKind::denied:
        return lowerFirst(error.text().value_or("")) + " on " + computer;
    case ErrorKind::protected_:
        return "it is, or holds, data on " + computer +
               " that Corvane never changes \u2014 an agent\u2019s own, the home folder, or "
               "Corvane\u2019s own folder";
    case ErrorKind::exists:
        return "there is already an item called " + curlyQuoted(entry) + " there";
    case ErrorKind::tooManyChannels:
        return computer + " has too many open terminals; close one";
    default:
        return lowerFirst(whyNotSaved(error, computer));
    }
}

// Begins with "it" because it follows a colon or a comma that has already named the file.
// whyNotSaved, cantCreate and cantOpen share it.
std::string insideAgentData(const std::string &computer) {
    return "it would be inside an agent\u2019s own data on " + computer +
           ", which Corvane never changes";
}

std::string changedThere(const std::string &computer) {
    return "This file changed on " + computer + ".";
}

std::string keepingYours(const std::string &computer) {
    return "Keeping your version. Saving will ask before replacing the file on " + computer + ".";
}

std::string deletedThere(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " was deleted on " + computer + ". Saving writes it again.";
}

std::string changedQuestion(const std::string &file, const std::string &computer) {
    return curlyQuoted(file) + " changed on " + computer + ".";
}

std::string reloadHelp(const std::string &computer) {
    // The undo key is the editor's own Ctrl+Z here.
    return "Replace your edits with the version on " + computer + ". Ctrl+Z brings them back.";
}

std::string keepMineHelp(const std::string &computer) {
    return "Keep editing your version. Saving will ask before replacing the file on " + computer +
           ".";
}

std::string compareHelp(const std::string &computer) {
    return "See what differs between your version and the one on " + computer + ".";
}

std::string compareSide(const std::string &computer) {
    return "On " + computer;
}

std::string deleteForGood(const std::string &computer) {
    return "It is deleted for good: " + computer + " has no Trash, so this can\u2019t be undone.";
}

std::string replacedForGood(const std::string &computer) {
    return "What is replaced is deleted for good: " + computer +
           " has no Trash, so this can\u2019t be undone.";
}

// One file is written out so that "has" and "closes that file" agree; other counts, zero included,
// take the plural.
std::string unsavedFilesClose(int count, const std::string &computer) {
    if (count == 1)
        return "1 file on " + computer + " has unsaved edits; removing it closes that file.";
    return integer(count) + " files on " + computer +
           " have unsaved edits; removing it closes them.";
}

// For use where a request got no answer although the state still says connected.
// notConnectedClause would call that state "not connected"; turned into connecting, it reads "is
// still connecting". Other states, and a missing one, pass through unchanged.
State unanswered(const State &state) {
    if (state && state->kind == MachineKind::connected)
        return core::MachineState::connecting();
    return state;
}

// Gives the reason as a clause without a period. An unreachable computer "didn't answer" here,
// where whyNotSaved says "is unreachable", and a denied error goes through refusal to lose its
// period before " on " and the name follow.
std::string cantOpen(const ProjectFileError &error, const std::string &computer,
                     const State &state) {
    switch (error.kind()) {
    case ErrorKind::machineNotConnected:
        return notConnectedClause(computer, unanswered(state));
    case ErrorKind::machineUnreachable:
        return computer + " didn't answer";
    case ErrorKind::denied:
        return refusal(error.text().value_or("")) + " on " + computer;
    case ErrorKind::readOnlyFileSystem:
    case ErrorKind::failed:
        return error.text().value_or("");
    case ErrorKind::notRegular:
        return "it is not a regular file on " + computer;
    case ErrorKind::protected_:
        return insideAgentData(computer);
    case ErrorKind::exists:
        return "there is already a file of that name there";
    case ErrorKind::corrupt:
        return "what arrived was not what was sent";
    case ErrorKind::tooManyChannels:
        return computer + " has too many open terminals for its files to be read; close one";
    }
    return {};
}

// Turns a refusal's own text into a clause that can stand mid-sentence: " Permission denied. "
// becomes "permission denied". Unlike lowerFirst it also trims spaces and final periods, and it
// never returns an empty string.
std::string refusal(std::string_view text) {
    std::string clause = unicode::trimmingWhitespace(text);
    while (clause.ends_with('.'))
        clause.pop_back();
    // Tested after the trimming, so text made only of spaces or periods also reads "refused". It
    // also guarantees that characters[0] exists below.
    if (clause.empty())
        return "refused";
    auto characters = characters::split(clause);
    // An abbreviation such as "EACCES" keeps its capitals because its second letter is upper case
    // too; a lone capital letter is lowered.
    if (isUpper(characters[0]) && (characters.size() < 2 || !isUpper(characters[1]))) {
        characters[0] = unicode::lowercased(characters[0]);
        clause.clear();
        for (const std::string &c : characters)
            clause += c;
    }
    return clause;
}

// The period added here is why refusal strips the one the text may have.
std::string folderCantBeRead(std::string_view refusalText, const std::string &computer) {
    return "Can't be read: " + refusal(refusalText) + " on " + computer + ".";
}

std::string namesCantBeShown(int count) {
    if (count == 1)
        return "1 name can't be shown";
    return integer(count) + " names can't be shown";
}

// Puts the computer's name into a notice written without it. No notice gives no value, even when
// an earlier listing is kept.
std::optional<std::string> listingNotice(const std::optional<std::string> &notice,
                                         const std::string &computer, bool kept) {
    if (!notice)
        return std::nullopt;
    std::string text = *notice;
    static constexpr std::string_view computerLead = "The computer ";
    static constexpr std::string_view filesLead = "Its files can't be listed";
    // For a computer called box, "The computer is busy." becomes "box is busy." The leads must
    // match the start of the notice letter for letter; text with another start passes through
    // unchanged, so rewording either side alone loses the name.
    if (text.starts_with(computerLead))
        text = computer + " " + text.substr(computerLead.size());
    else if (text.starts_with(filesLead))
        text = "Files on " + computer + " can't be listed" + text.substr(filesLead.size());
    // The notice is expected to end its own sentence, as this one follows after a space.
    if (kept)
        text += " These are the files as last listed.";
    return text;
}

std::string refreshedEvery(int seconds, int entries) {
    return "Refreshed every " + std::to_string(seconds) + " s: this folder has " +
           integer(entries) + " entries.";
}

std::string panelRootHelp(const std::string &path, const std::string &computer) {
    std::string trimmed = path;
    // The size test keeps the root folder: "/" stays "/", while "/srv/www//" becomes "/srv/www".
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.pop_back();
    return computer + ": " + trimmed;
}

// Uses unanswered so that a listing left over from a connection still marked connected says "is
// still connecting".
std::string filesAsLastSeen(const std::string &computer, const State &state) {
    return notConnectedClause(computer, unanswered(state)) + " \u00b7 files as last seen";
}

std::string cantBeReadWhileAway(const std::string &computer, const State &state) {
    return "Can't be read while " + notConnectedClause(computer, unanswered(state)) + ".";
}

std::string tooManyTerminals(const std::string &computer) {
    return computer + " has too many open terminals for its files to be read; close one.";
}

std::string openFilePrompt(const std::string &computer) {
    return "Open a file on " + computer + "\u2026";
}

std::string listingFiles(const std::string &computer) {
    return "Listing files on " + computer + "\u2026";
}

// Up to four lines: first the computer, head and changes, as in "On box · main · no uncommitted
// changes", then lines for the changes, the upstream and a linked worktree, each only when it
// applies.
std::string gitDetail(const GitStatus &status, const std::string &computer) {
    std::string head;
    switch (status.head.kind()) {
    case GitHead::Kind::branch:
        head = status.head.payload();
        break;
    case GitHead::Kind::unborn:
        head = status.head.payload() + ", with no commits yet";
        break;
    case GitHead::Kind::detached:
        head = "detached at " + status.head.payload();
        break;
    }
    std::string changes;
    switch (status.changes.kind()) {
    case ChangeState::Kind::dirty:
        changes = "changes in the working tree";
        break;
    case ChangeState::Kind::notChecked:
        changes = "changes not checked";
        break;
    case ChangeState::Kind::clean:
        changes = "no uncommitted changes";
        break;
    case ChangeState::Kind::checking:
        changes = "checking for changes";
        break;
    }
    std::string text = "On " + computer + " \u00b7 " + head + " \u00b7 " + changes;
    // Clean and checking have nothing to add beyond the first line, so only dirty and notChecked
    // get a line of their own.
    if (status.changes.kind() == ChangeState::Kind::dirty ||
        status.changes.kind() == ChangeState::Kind::notChecked)
        text += "\n" + GitPresentation::changes(status.changes);
    if (status.upstream)
        text += "\n" + GitPresentation::upstream(*status.upstream);
    if (status.isLinkedWorktree())
        text += "\nA linked worktree of " + status.repositoryName;
    return text;
}

// Adds a last line to gitDetail with the age of the reading and the reason it was kept. The
// current time is passed in, so the age depends only on the arguments.
std::string gitKept(const GitKeptReading &kept, const std::string &computer, Date now) {
    return gitDetail(kept.status, computer) + "\nlast read " +
           PlanUsagePresentation::age(kept.lastReadAt, now) + " · " + kept.reason;
}

std::string gitFromTranscriptBecause(const std::string &reason) {
    return "From the transcript; " + reason + ".";
}

std::string gitFromTranscriptOn(const std::string &computer) {
    return "From the transcript; not read live on " + computer + ".";
}

// Starts with a space so that it can be appended straight to a sentence; when no path is known it
// adds nothing. A path that is known but empty reads "(empty)", which keeps the two cases apart.
std::string searchedPathClause(const std::optional<std::string> &searched) {
    if (!searched)
        return {};
    return " on the login shell's PATH (" + (searched->empty() ? "empty" : *searched) + ")";
}

} // namespace corvane::ui::MachineWording
