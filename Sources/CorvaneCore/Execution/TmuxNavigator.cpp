/*
 * Asks a tmux server about its panes by running commands through the given runner, and builds the
 * word lists that start a viewer in a grouped session. Questions go through query, which turns a
 * nonzero exit and a thrown failure alike into nothing, so callers cannot tell a missing pane from
 * a server that does not answer. Target is the parsed form of a pane address, used both to read
 * tmux's listings and to build commands. The builders run nothing: viewCommands gives the tmux
 * commands, and the other two put different leading words before them. Members are set in the
 * constructor and only read afterwards.
 */
#include "CorvaneCore/Execution/TmuxNavigator.h"

#include "CorvaneCore/ExecutableSearch.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneCore/System/TmuxText.h"
#include "model/Hashing.h"
#include "model/StringWarnings.h"
#include "model/WholeNumber.h"

#include <charconv>
#include <chrono>
#include <unordered_map>

namespace corvane::core {

namespace {

constexpr auto navigatorCommandTimeout = std::chrono::seconds(5);
constexpr std::int64_t navigatorOutputLimit = 16'777'216;

// paneAddress reads these tab-separated parts by position: pid, session group, address. The last
// part has the form that Target::fromAddress parses, so the two must change together. The group is
// empty for a session that belongs to none.
const std::string navigatorPaneFormat = "#{pane_pid}\t#{session_group}\t"
                                        "#{session_name}:#{window_id}.#{pane_id}";

// The first character must be a digit, so a sign or a leading blank is refused before the number
// is parsed.
std::optional<std::int32_t> processID(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    return wholeInteger<std::int32_t>(text);
}

} // namespace

// --- Target ---

std::optional<TmuxNavigator::Target> TmuxNavigator::Target::fromAddress(std::string_view address) {
    // "work:@3.%7" splits into "work", "@3" and "%7". The prefix tests below also refuse an empty
    // window or pane. Only the form is checked here; whether the pane exists is for resolve to
    // find out.
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    const auto rest = address.substr(colon + 1);
    const auto dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto window = rest.substr(0, dot);
    const auto pane = rest.substr(dot + 1);
    if (!window.starts_with('@') || !pane.starts_with('%')) {
        return std::nullopt;
    }
    return Target{std::string(address.substr(0, colon)), std::string(window), std::string(pane)};
}

std::string TmuxNavigator::Target::address() const {
    return session + ":" + window + "." + pane;
}

// --- Navigator ---

TmuxNavigator::TmuxNavigator(std::shared_ptr<CommandRunning> runner,
                             std::filesystem::path executable,
                             std::optional<std::filesystem::path> socket,
                             std::map<std::string, std::string> environment)
    : runner_(std::move(runner)), executable_(std::move(executable)), socket_(std::move(socket)),
      environment_(std::move(environment)) {}

// These are options of tmux itself, not of one of its commands, so every list that uses them puts
// them before the first command name.
std::vector<std::string> TmuxNavigator::serverWords() const {
    std::vector<std::string> words = {"-u"};
    if (socket_) {
        words.push_back("-S");
        words.push_back(socket_->string());
    }
    return words;
}

std::optional<std::string> TmuxNavigator::query(const std::vector<std::string> &words) const {
    Command command;
    command.executable = executable_;
    command.arguments = serverWords();
    command.arguments.insert(command.arguments.end(), words.begin(), words.end());
    command.environment = environment_;
    command.inheritsEnvironment = true;
    command.timeout = navigatorCommandTimeout;
    command.outputLimit = navigatorOutputLimit;
    try {
        const CommandResult result = runner_->run(command);
        if (result.exitCode != 0) {
            return std::nullopt;
        }
        return result.outputText();
    } catch (...) {
        // A runner that fails means tmux cannot tell; the questions answer nothing.
        return std::nullopt;
    }
}

std::optional<TmuxNavigator::Target> TmuxNavigator::resolve(std::string_view address) const {
    auto target = Target::fromAddress(address);
    if (!target) {
        return std::nullopt;
    }
    // Asked for "session:@window.%pane", tmux finds the pane by its identity wherever it is and
    // echoes the window it was given, so that answer cannot show a pane that moved. The panes
    // listed for the window itself can: a line is a pane of that very window of that very
    // session. "=" keeps tmux from matching the session by prefix or pattern.
    const auto output = query(
        {"list-panes", "-t", TmuxServer::commandWord("=" + target->session + ":" + target->window),
         "-F", "#{session_name}\t#{window_id}\t#{pane_id}"});
    if (!output) {
        return std::nullopt;
    }
    // A window with several panes gives one line for each, so lines of other panes are passed over
    // until all three parts agree. If pane %7 has moved from @3 to @5, the listing of @3 no longer
    // holds it and the old address gives nothing.
    for (const auto line : tmuxText::lines(*output)) {
        const auto answer = tmuxText::fields(line, '\t');
        if (answer.size() == 3 && answer[0] == target->session && answer[1] == target->window &&
            answer[2] == target->pane) {
            return target;
        }
    }
    return std::nullopt;
}

std::optional<std::string> TmuxNavigator::paneAddress(std::int32_t pid,
                                                      const ParentLookup &parents) const {
    const auto output = query({"list-panes", "-a", "-F", navigatorPaneFormat});
    if (!output) {
        return std::nullopt;
    }
    // One listing of all sessions fills this map from pane pid to address, so the walk up the
    // ancestors needs no further tmux command.
    std::unordered_map<std::int32_t, std::string> addresses;
    for (const auto line : tmuxText::lines(*output)) {
        const auto parts = tmuxText::fields(line, '\t', 3);
        if (parts.size() != 3) {
            continue;
        }
        const auto panePid = processID(parts[0]);
        const auto target = Target::fromAddress(parts[2]);
        if (!panePid || !target) {
            continue;
        }
        // Every session of a group lists the group's panes; a session grouped under another
        // session's name (a view) never displaces the session it belongs to.
        const auto group = parts[1];
        // Suppose pid 900 is listed under "work" and under "corvane-view-1", both in group "work".
        // If the view comes first, it is inserted and then replaced, because "work" equals the
        // group's name. If it comes second, its name differs from the group and the entry stays.
        // Either order ends with the address in "work".
        const auto [found, inserted] = addresses.try_emplace(*panePid, target->address());
        if (!inserted && (group.empty() || group == target->session)) {
            found->second = target->address();
        }
    }
    std::int32_t current = pid;
    // The bound also ends the walk when the lookup returns a cycle of parents.
    for (int look = 0; look < ancestorLookLimit; ++look) {
        // Pid 1 is the root of the process tree and smaller values name no single process, so the
        // walk ends there without an answer.
        if (current < 2) {
            return std::nullopt;
        }
        if (const auto found = addresses.find(current); found != addresses.end()) {
            return found->second;
        }
        // Calling an empty std::function throws, so a missing lookup is treated as one that knows
        // no parent: only the given pid itself can match.
        const auto parent = parents ? parents(current) : std::nullopt;
        if (!parent) {
            return std::nullopt;
        }
        current = *parent;
    }
    return std::nullopt;
}

std::optional<bool> TmuxNavigator::programTracksMouse(std::string_view address) const {
    const auto output = query(
        {"display-message", "-p", "-t", TmuxServer::commandWord(address), "#{mouse_any_flag}"});
    if (!output) {
        return std::nullopt;
    }
    // The printed flag ends in a newline, hence the trimming. Anything other than "1" or "0", an
    // empty answer included, counts as unknown and not as false.
    const auto flag = tmuxText::trimmed(*output);
    if (flag == "1") {
        return true;
    }
    if (flag == "0") {
        return false;
    }
    return std::nullopt;
}

CORVANE_STRING_WARNINGS_OFF
void TmuxNavigator::closeView(std::string_view name) const {
    if (!name.starts_with(viewPrefix) || name.find_first_of(":.") != std::string_view::npos) {
        return;
    }
    // Without "=", tmux could match by prefix: once "corvane-view-1" is gone, its name would also
    // fit "corvane-view-12" and end that view instead. The result is dropped because a view that
    // has already ended leaves nothing to do.
    static_cast<void>(
        query({"kill-session", "-t", TmuxServer::commandWord("=" + std::string(name))}));
}
CORVANE_STRING_WARNINGS_ON

std::vector<std::string> TmuxNavigator::viewCommands(const Target &target, std::string_view name) {
    // Each lone ";" separates two tmux commands, so one invocation runs them in order. new-session
    // must come first: it makes the view the current session, which the set-option commands
    // without a target then change. The view shares its windows with the target's session but has
    // its own options and current window, so hiding the status line or dropping the prefix key
    // leaves the person's session as it was. The active-pane flag gives this client a pane
    // selection of its own, and destroy-unattached ends the view once no client is attached.
    return {"new-session",
            "-f",
            "active-pane",
            "-t",
            TmuxServer::commandWord("=" + target.session),
            "-s",
            TmuxServer::commandWord(name),
            ";",
            "set-option",
            "destroy-unattached",
            "on",
            ";",
            "set-option",
            "status",
            "off",
            ";",
            "set-option",
            "prefix",
            "None",
            ";",
            "set-option",
            "mouse",
            "off",
            ";",
            "select-window",
            "-t",
            TmuxServer::commandWord(target.window),
            ";",
            "select-pane",
            "-t",
            TmuxServer::commandWord(target.pane)};
}

// With the socket "/tmp/s" the list begins "tmux -u -S /tmp/s new-session". The navigator's
// environment is not part of it, unlike in terminalWords.
std::vector<std::string> TmuxNavigator::viewerArguments(const Target &target,
                                                        std::string_view name) const {
    std::vector<std::string> words = {"tmux"};
    const auto server = serverWords();
    words.insert(words.end(), server.begin(), server.end());
    const auto commands = viewCommands(target, name);
    words.insert(words.end(), commands.begin(), commands.end());
    return words;
}

std::vector<std::string> TmuxNavigator::terminalWords(const Target &target, std::string_view name,
                                                      const std::filesystem::path &env) const {
    std::vector<std::string> words;
    // With one variable TERM=xterm the words begin with the env program, "TERM=xterm" and the tmux
    // path; with none, env is left out and the tmux path comes first. Values and paths are added
    // as they are, without shell quoting.
    if (!environment_.empty()) {
        words.push_back(env.string());
        // The map is ordered by name already.
        for (const auto &[variable, value] : environment_) {
            words.push_back(variable + "=" + value);
        }
    }
    words.push_back(executable_.string());
    const auto server = serverWords();
    words.insert(words.end(), server.begin(), server.end());
    const auto commands = viewCommands(target, name);
    words.insert(words.end(), commands.begin(), commands.end());
    return words;
}

std::optional<std::filesystem::path>
TmuxNavigator::locate(const std::map<std::string, std::string> &environment,
                      FileSystemReading &fileSystem, std::string_view name) {
    try {
        return ExecutableSearch::first(name, environment, fileSystem,
                                       ExecutableSearch::Place::thisComputer);
    } catch (...) {
        // A PATH that cannot be searched offers no program.
        return std::nullopt;
    }
}

} // namespace corvane::core

// Hashes the same three members that the defaulted equality compares, so equal targets have equal
// hashes, as unordered containers require.
std::size_t std::hash<corvane::core::TmuxNavigator::Target>::operator()(
    const corvane::core::TmuxNavigator::Target &target) const noexcept {
    return corvane::hashValues(target.session, target.window, target.pane);
}
