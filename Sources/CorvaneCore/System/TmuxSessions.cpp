/*
 * Turns executions into tmux sessions and tmux's printed text and exit codes back into typed
 * answers. A session name is a fixed prefix plus the execution's UUID, so the mapping works both
 * ways. Creation runs through runCreating, which turns an exception into a Failure, while the
 * other commands built here go through attempt, where an empty result is taken as no answer. After
 * a non-zero exit, reach tells whether the answer can be relied on or the outcome stays unknown.
 * Both pane listings share one format string, and paneFromLine reads its fields by position, so
 * the two must change together.
 */
#include "CorvaneCore/System/TmuxServer.h"

#include "CorvaneCore/System/ProcessHandle.h"
#include "CorvaneCore/System/TmuxText.h"
#include "model/Uuid.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <limits>
#include <unordered_map>

namespace corvane::core {

namespace {

// A constant, not a string object: an exit watch's work may still ask for panes while the
// process ends and its static objects are destroyed.
constexpr const char *sessionPaneFormat =
    "#{session_name}\t#{pane_pid}\t#{pane_dead}\t"
    "#{pane_dead_status}\t#{pane_dead_signal}\t#{session_created}\t"
    "#{window_width}\t#{window_height}";

// An exception_ptr gives up its object only by being rethrown. The pointer must not be null, which
// holds for one taken by current_exception inside a handler.
std::string errorWords(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return caught.what();
    } catch (...) {
        return "unknown error";
    }
}

// The host's signals by their lower-case names without "sig".
const std::unordered_map<std::string, std::int32_t> &signalTable() {
    // Built on the first call, once even when several threads arrive together. The numbers come
    // from the host's own macros because they differ between systems: SIGUSR1 is 10 on common
    // Linux machines and 30 on macOS. The two guarded names do not exist everywhere.
    static const std::unordered_map<std::string, std::int32_t> table = {
        {"hup", SIGHUP},       {"int", SIGINT},   {"quit", SIGQUIT},   {"ill", SIGILL},
        {"trap", SIGTRAP},     {"abrt", SIGABRT}, {"bus", SIGBUS},     {"fpe", SIGFPE},
        {"kill", SIGKILL},     {"usr1", SIGUSR1}, {"segv", SIGSEGV},   {"usr2", SIGUSR2},
        {"pipe", SIGPIPE},     {"alrm", SIGALRM}, {"term", SIGTERM},   {"chld", SIGCHLD},
        {"cont", SIGCONT},     {"stop", SIGSTOP}, {"tstp", SIGTSTP},   {"ttin", SIGTTIN},
        {"ttou", SIGTTOU},     {"urg", SIGURG},   {"xcpu", SIGXCPU},   {"xfsz", SIGXFSZ},
        {"vtalrm", SIGVTALRM}, {"prof", SIGPROF}, {"winch", SIGWINCH}, {"io", SIGIO},
        {"sys", SIGSYS},
#ifdef SIGSTKFLT
        {"stkflt", SIGSTKFLT},
#endif
#ifdef SIGPWR
        {"pwr", SIGPWR},
#endif
    };
    return table;
}

} // namespace

std::optional<std::int32_t> TmuxServer::parseInt32(std::string_view text) {
    return wholeInteger<std::int32_t>(text, PlusSign::allowed);
}

// A pane still running has no exit, while a dead one has one even if tmux gave no reason. The
// signal is looked at before the status, so a pane with both counts as signalled. Dead with status
// 3 and no signal gives exited(3); dead with neither gives unknown.
std::optional<ExitStatus> TmuxServer::Pane::exit() const {
    if (!isDead) {
        return std::nullopt;
    }
    if (deadSignal) {
        // paneFromLine never stores a zero here, since signal() turns it into nothing; the test
        // covers a Pane filled in another way.
        return *deadSignal == 0 ? ExitStatus::unknown() : ExitStatus::signalled(*deadSignal);
    }
    if (!deadStatus) {
        return ExitStatus::unknown();
    }
    return ExitStatus::exited(*deadStatus);
}

std::string TmuxServer::sessionName(const ExecutionID &execution) {
    return std::string(sessionPrefix) + execution.rawValue.lowercaseText();
}

// The inverse of sessionName. A name without the prefix, or with something other than a UUID after
// it, gives nothing, which lets callers pass over sessions that stand for no execution.
std::optional<ExecutionID> TmuxServer::execution(std::string_view sessionName) {
    if (!sessionName.starts_with(sessionPrefix)) {
        return std::nullopt;
    }
    const auto uuid = Uuid::parse(sessionName.substr(sessionPrefix.size()));
    if (!uuid) {
        return std::nullopt;
    }
    return ExecutionID(*uuid);
}

std::vector<std::string>
TmuxServer::newSessionWords(const std::string &name, const std::filesystem::path &folder,
                            const std::vector<std::string> &program,
                            const std::map<std::string, std::string> &metadata, int columns,
                            int rows) {
    // The session starts detached, with no terminal to take a size from, so the size is given in
    // the command. tmux expands the -c value as a format, so the folder is made literal first and
    // then wrapped as a command word like the other caller text.
    std::vector<std::string> words = {"new-session", "-d",
                                      "-s",          commandWord(name),
                                      "-x",          std::to_string(columns),
                                      "-y",          std::to_string(rows),
                                      "-c",          commandWord(formatLiteral(folder.string()))};
    // The map is ordered by name already.
    for (const auto &[variable, value] : metadata) {
        words.push_back("-e");
        // Name and value are joined before commandWord sees them, because it is the end of the
        // whole word that matters to tmux's command parser.
        words.push_back(commandWord(variable + "=" + value));
    }
    // Ends tmux's options, so a program word that begins with a dash is not read as one of them.
    // With an empty program nothing follows, and tmux starts its default command.
    words.push_back("--");
    for (const auto &word : program) {
        words.push_back(commandWord(word));
    }
    return words;
}

// An exception does not tell whether tmux made the session before the call broke off, so it is
// reported as unknown and not as a refusal.
CommandResult TmuxServer::runCreating(const std::vector<std::string> &words) const {
    try {
        return run(words);
    } catch (...) {
        throw Failure::unknown(errorWords(std::current_exception()));
    }
}

// Expects a result with a non-zero exit. Only an unknown reach stays unknown; the other kinds
// count as a refusal, with tmux's own error text as the reason.
TmuxServer::Failure TmuxServer::creationFailure(const CommandResult &result) {
    const Reach reached = reach(result);
    if (reached.kind == Reach::Kind::unknown) {
        return Failure::unknown(reached.text);
    }
    return Failure::refused(std::string(tmuxText::trimmed(result.errorText())));
}

void TmuxServer::createSession(const std::string &name, const std::filesystem::path &folder,
                               const std::vector<std::string> &program,
                               const std::map<std::string, std::string> &metadata, int columns,
                               int rows) const {
    const CommandResult result =
        runCreating(newSessionWords(name, folder, program, metadata, columns, rows));
    if (result.exitCode == 0) {
        // The session may have started the server, which then read the configuration's safe
        // choice.
        if (programsMayCopy())
            setProgramsMayCopy(true);
        return;
    }
    throw creationFailure(result);
}

// has-session exits non-zero for a missing session and for a missing server alike, and both mean
// absent. A failure that reach cannot place is kept apart as unknown, so that a caller does not
// take a session for gone when tmux merely could not be asked.
TmuxServer::Presence TmuxServer::presence(const std::string &name) const {
    const auto result = attempt({"has-session", "-t", sessionTarget(name)});
    if (!result) {
        return Presence::unknown("has-session did not answer");
    }
    if (result->exitCode == 0) {
        return Presence::present();
    }
    const Reach reached = reach(*result);
    if (reached.kind == Reach::Kind::unknown) {
        return Presence::unknown(reached.text);
    }
    return Presence::absent();
}

// True only when tmux confirmed the kill. A session that was already gone makes tmux fail, so
// false does not mean that it still runs.
bool TmuxServer::killSession(const std::string &name) const {
    const auto result = attempt({"kill-session", "-t", sessionTarget(name)});
    return result && result->exitCode == 0;
}

std::optional<std::int32_t> TmuxServer::serverPID() const {
    const auto result = attempt({"display-message", "-p", "#{pid}"});
    if (!result || result->exitCode != 0)
        return std::nullopt;
    return parseInt32(tmuxText::trimmed(result->outputText()));
}

bool TmuxServer::collectEndedProcesses() const {
    const auto pid = serverPID();
    if (!pid)
        return false;
    // Opened before the server is asked again: when it names the same pid then, the handle can
    // only be the server, whatever happens to the pid afterwards.
    const auto server = ProcessHandle::open(*pid);
    // An empty second answer differs from the pid as well, so a server that stopped answering in
    // between is not signalled.
    if (!server || serverPID() != pid)
        return false;
    // The child signal only makes the server collect its ended children; nothing else hears it.
    return server->signal(SIGCHLD);
}

// tmux gives the session's environment to programs started afterwards; those already running keep
// what they had.
bool TmuxServer::setMetadata(const std::string &variable, const std::string &value,
                             const std::string &session) const {
    // Name and value are caller text like any other: a final ";" would cut the command short.
    const auto result = attempt({"set-environment", "-t", sessionTarget(session),
                                 commandWord(variable), commandWord(value)});
    return result && result->exitCode == 0;
}

std::optional<std::map<std::string, std::string>>
TmuxServer::metadata(const std::string &name) const {
    const auto result = attempt({"show-environment", "-t", sessionTarget(name)});
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    // The lines are views into this string, so it must stay alive until variables has copied what
    // it keeps.
    const std::string output = result->outputText();
    const auto lines = tmuxText::lines(output);
    return variables(lines);
}

std::map<std::string, std::string>
TmuxServer::variables(const std::vector<std::string_view> &lines) {
    std::map<std::string, std::string> variables;
    // Reading front() needs a non-empty line, which tmuxText::lines ensures by dropping empty
    // ones; another source of lines must do the same.
    for (const auto line : lines) {
        // A variable removed from the session.
        if (line.front() == '-') {
            continue;
        }
        // The first equals sign splits the line, so "A=b=c" gives A the value "b=c". When a name
        // comes twice, the later line wins.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        variables[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return variables;
}

// Gives the session's first readable pane, or with a pid only the pane of that process. No answer,
// a refusal and no match all give nothing, so absence here does not prove that the pane is gone.
std::optional<TmuxServer::Pane> TmuxServer::pane(const std::string &session,
                                                 std::optional<std::int32_t> pid) const {
    const auto result = attempt(sessionPanesWords(session));
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    const std::string output = result->outputText();
    for (const auto line : tmuxText::lines(output)) {
        auto parsed = paneFromLine(line);
        if (parsed && parsed->session == session && (!pid || parsed->pid == *pid)) {
            return parsed;
        }
    }
    return std::nullopt;
}

// With -s the target is a session and the panes of all its windows are listed, not just those of
// the current window.
std::vector<std::string> TmuxServer::sessionPanesWords(const std::string &session) {
    return {"list-panes", "-s", "-t", sessionTarget(session), "-F", sessionPaneFormat};
}

TmuxServer::Listing TmuxServer::panes() const {
    const auto result = attempt({"list-panes", "-a", "-F", sessionPaneFormat});
    if (!result) {
        return Listing::unknown("list-panes did not answer");
    }
    if (result->exitCode == 0) {
        std::vector<Pane> found;
        const std::string output = result->outputText();
        for (const auto line : tmuxText::lines(output)) {
            // A line that does not parse is left out without making the whole listing unknown.
            if (auto parsed = paneFromLine(line)) {
                found.push_back(std::move(*parsed));
            }
        }
        return Listing::complete(std::move(found));
    }
    const Reach reached = reach(*result);
    switch (reached.kind) {
    case Reach::Kind::noServer:
        // Without a server there can be no panes, so this is a full answer and not a failure.
        return Listing::complete({});
    case Reach::Kind::unknown:
        return Listing::unknown(reached.text);
    case Reach::Kind::reached:
        break;
    }
    // The server was reached and still failed the command, so an empty list would be a false
    // claim.
    return Listing::unknown(std::string(tmuxText::trimmed(result->errorText())));
}

// Only a wrong field count or an unreadable pid rejects the line; the other fields merely stay
// unset. For example "s\t4321\t1\t3\t\t1700000000\t80\t24" is a dead pane of session s with pid
// 4321, status 3, no signal and a size of 80 by 24.
std::optional<TmuxServer::Pane> TmuxServer::paneFromLine(std::string_view line) {
    const auto fields = tmuxText::fields(line, '\t');
    // A tab inside the session name would shift the later fields; it makes nine of them, and the
    // line is dropped.
    if (fields.size() != 8) {
        return std::nullopt;
    }
    const auto pid = parseInt32(fields[1]);
    if (!pid) {
        return std::nullopt;
    }
    Pane result;
    result.session = std::string(fields[0]);
    result.pid = *pid;
    result.isDead = fields[2] == "1";
    result.deadStatus = parseInt32(fields[3]);
    result.deadSignal = signal(fields[4]);
    double created = 0;
    const auto &text = fields[5];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), created);
    // The number must fill the whole field, since from_chars stops quietly at the first character
    // it cannot use. It also accepts "inf" and "nan", which have no date, hence the finite test.
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() &&
        std::isfinite(created)) {
        result.createdAt = Date(
            std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(created)));
    }
    const auto columns = parseInt32(fields[6]);
    const auto rows = parseInt32(fields[7]);
    // tmux keeps a window within 10,000 cells each way; anything else is not its answer.
    constexpr std::int32_t largest = 10'000;
    // The size is kept as a pair: if either side is missing or out of range, both stay unset.
    if (columns && rows && *columns > 0 && *rows > 0 && *columns <= largest && *rows <= largest) {
        result.columns = columns;
        result.rows = rows;
    }
    return result;
}

// Reads a signal given as a number or as a name in any case, with or without "sig": "9" gives 9,
// and "SIGTERM" becomes "term" and gives SIGTERM. Zero, empty text and unknown names give nothing,
// and exit() then falls back on the status.
std::optional<std::int32_t> TmuxServer::signal(std::string_view text) {
    std::string word(tmuxText::trimmed(text, " \t"));
    if (word.empty()) {
        return std::nullopt;
    }
    // tolower is undefined for negative values, which a plain char can hold, so the character is
    // taken as unsigned.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char character) { return std::tolower(character); });
    if (const auto number = parseInt32(word)) {
        if (*number == 0) {
            return std::nullopt;
        }
        return number;
    }
    std::string_view name = word;
    if (name.starts_with("sig")) {
        name.remove_prefix(3);
    }
    const auto &table = signalTable();
    const auto found = table.find(std::string(name));
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A full argument list that begins with the program, unlike the word lists above, which begin with
// a tmux command. With -u tmux writes UTF-8 whatever the locale says.
std::vector<std::string> TmuxServer::attachArguments(const std::string &session) const {
    return {"tmux", "-u", "-S", socket_.string(), "attach", "-t", sessionTarget(session)};
}

} // namespace corvane::core
