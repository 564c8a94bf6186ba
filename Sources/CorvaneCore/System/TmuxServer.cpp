#include "CorvaneCore/System/TmuxServer.h"

#include "CorvaneCore/ExecutableSearch.h"
#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/TmuxText.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {

namespace {

constexpr auto commandTimeout = std::chrono::seconds(5);

std::filesystem::path homeFolder() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd *found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/";
}

} // namespace

TmuxServer::Failure::Failure(Kind kind, std::string text)
    : kind_(kind), text_(std::move(text)),
      description_(kind == Kind::refused ? text_ : "tmux could not be reached: " + text_) {}

TmuxServer::TmuxServer(std::filesystem::path executable, std::filesystem::path socket,
                       std::filesystem::path configuration, std::shared_ptr<CommandRunning> runner)
    : executable_(std::move(executable)), socket_(std::move(socket)),
      configuration_(std::move(configuration)), runner_(std::move(runner)) {}

const std::string &TmuxServer::configurationText() {
    static const std::string text =
        "# Written by Corvane at every launch. Not a user file: edits are lost.\n"
        "# `-q` on every line: a tmux too old for one option skips it instead of reporting a "
        "config\n"
        "# error inside the first session it opens.\n"
        "# No status line and no prefix key, so nothing tmux draws or swallows reaches a Corvane "
        "pane.\n"
        "set -gq status off\n"
        "# Before 3.5 the default was 500 ms: every Escape reached the CLI half a second late.\n"
        "set -sq escape-time 10\n"
        "set -gq prefix None\n"
        "set -gq prefix2 None\n"
        "# Modified keys reach the CLI as CSI u, the encoding both CLIs parse.\n"
        "set -gq extended-keys always\n"
        "set -gq extended-keys-format csi-u\n"
        "set -gq focus-events on\n"
        "set -gq history-limit 50000\n"
        "# A pane whose program exits stays, with its last screen and no status line, until "
        "Corvane\n"
        "# has read how it ended and the person has closed its tab.\n"
        "set -gq remain-on-exit on\n"
        "set -gq remain-on-exit-format \"\"\n"
        "# A program's clipboard reaches the terminal view, and nothing on this server can read "
        "one\n"
        "# back. `on` would pass a bare OSC 52, but it also keeps every copy as a buffer of\n"
        "# this server, and answers any pane's request to read the clipboard with the newest "
        "copy\n"
        "# made in any session. So `external`: tmux's own copies and `load-buffer -w` (how "
        "Claude Code\n"
        "# copies inside tmux) reach the view. Passthrough carries an OSC 52 a program wraps for "
        "tmux\n"
        "# (Claude Code and Codex both do), with no buffer kept and no read answered by tmux.\n"
        "set -gq set-clipboard external\n"
        "set -gq allow-passthrough on\n"
        "# What the terminal view can do, so tmux uses it: truecolor, synchronized output, "
        "extended keys, the\n"
        "# clipboard, focus reporting, titles and OSC 8 links. tmux stops reading a feature list "
        "at the\n"
        "# first name it does not know, and `hyperlinks` is 3.4's: last, so that 3.2a and 3.3a "
        "still\n"
        "# read `extkeys` and the rest.\n"
        "set -gq terminal-features[100] "
        "'xterm-256color:RGB:sync:extkeys:clipboard:focus:title:hyperlinks'\n"
        "# 3.4's own Sync string. 3.2a and 3.3a otherwise send an older DCS form of it, which the "
        "terminal view ignores.\n"
        "set -gq terminal-overrides[100] 'xterm-256color:Sync=\\E[?2026%?%p1%{1}%-%tl%eh%;'\n"
        "# The CLIs' own mouse tracking still reaches them; tmux does not take selection.\n"
        "set -gq mouse off\n"
        "# Scrolling a CLI's history is copy mode driven by Corvane, without the position "
        "indicator.\n"
        "set -gq copy-mode-position-format \"\"\n";
    return text;
}

std::string TmuxServer::configurationText(const std::optional<std::string> &defaultTerminal) {
    if (!defaultTerminal) {
        return configurationText();
    }
    return configurationText() +
           "# The panes' terminal, where its terminfo entry is there: some older tmux default to "
           "`screen`.\n"
           "set -gq default-terminal " +
           *defaultTerminal + "\n";
}

TmuxServer::Availability TmuxServer::prepare(const std::map<std::string, std::string> &environment,
                                             const CoreConfiguration &configuration,
                                             FileSystemReading &fileSystem,
                                             std::shared_ptr<CommandRunning> runner,
                                             const Trial *earlier) {
    const auto programs = candidates(environment, configuration, fileSystem);
    if (programs.empty()) {
        return Availability::unavailable(
            "tmux is not installed, so sessions end when Corvane quits");
    }
    std::string reason;
    for (std::size_t index = 0; index < programs.size(); ++index) {
        // Only the first program may have been tried already: a later one is tried after those
        // before it failed, which may have left a server of theirs on the socket.
        auto tried = index == 0 && earlier && earlier->executable == programs[index]
                         ? *earlier
                         : trial(programs[index], configuration, runner);
        if (tried.answer) {
            return std::move(*tried.answer);
        }
        reason = std::move(tried.reason);
    }
    return Availability::unavailable(reason);
}

std::vector<std::filesystem::path>
TmuxServer::candidates(const std::map<std::string, std::string> &environment,
                       const CoreConfiguration &configuration, FileSystemReading &fileSystem) {
    std::vector<std::filesystem::path> programs;
    if (configuration.bundledTmuxURL) {
        try {
            if (fileSystem.metadata(*configuration.bundledTmuxURL)) {
                programs.push_back(*configuration.bundledTmuxURL);
            }
        } catch (...) {
            // A bundled tmux that cannot be looked at counts as absent.
        }
    }
    try {
        const auto found = ExecutableSearch::first("tmux", environment, fileSystem,
                                                   ExecutableSearch::Place::thisComputer);
        if (found && std::find(programs.begin(), programs.end(), *found) == programs.end()) {
            programs.push_back(*found);
        }
    } catch (...) {
        // A PATH that cannot be searched offers no candidate.
    }
    return programs;
}

TmuxServer::Trial TmuxServer::trial(const std::filesystem::path &executable,
                                    const CoreConfiguration &configuration,
                                    std::shared_ptr<CommandRunning> runner) {
    TmuxServer server(executable, configuration.tmuxSocketURL(),
                      configuration.tmuxConfigurationURL(), std::move(runner));
    if (!server.socketPathFits()) {
        return {executable,
                Availability::unavailable("The tmux socket path is too long: " +
                                          server.socket().string()),
                {}};
    }
    try {
        server.writeConfiguration();
    } catch (const std::exception &error) {
        return {executable,
                Availability::unavailable(std::string("Could not write the tmux configuration: ") +
                                          error.what()),
                {}};
    }
    auto failure = server.verify();
    if (!failure) {
        return {executable, Availability::available(std::move(server)), {}};
    }
    return {executable, std::nullopt, std::move(*failure)};
}

CommandResult TmuxServer::run(const std::vector<std::string> &words) const {
    Command command;
    command.executable = executable_;
    command.arguments = {"-u", "-S", socket_.string(), "-f", configuration_.string()};
    command.arguments.insert(command.arguments.end(), words.begin(), words.end());
    // An inherited TMUX would make tmux think it runs inside another server's pane.
    command.environment = {{"TMUX", ""}};
    command.inheritsEnvironment = true;
    command.timeout = commandTimeout;
    command.outputLimit = Command::defaultOutputLimit;
    return runner_->run(command);
}

std::optional<CommandResult> TmuxServer::attempt(const std::vector<std::string> &words) const {
    try {
        return run(words);
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// tmux drops a pane's OSC 52 unless `set-clipboard` is `on`, which also keeps each copy as a
// buffer of the server; tmux 3.3 answers no pane's request to read the clipboard either way.
std::vector<std::string> clipboardWords(bool mayCopy) {
    return {"set-option", "-s", "set-clipboard", mayCopy ? "on" : "external"};
}

} // namespace

void TmuxServer::setProgramsMayCopy(bool mayCopy) const {
    programsMayCopy_->store(mayCopy);
    // With no server this fails, which is fine: the session that starts one sets it.
    static_cast<void>(attempt(clipboardWords(mayCopy)));
}

void TmuxServer::writeConfiguration() const {
    const auto folder = configuration_.parent_path();
    if (!folder.empty())
        makePrivateFolders(folder);
    // Read by the user's own tmux only, like every other file of the support folder.
    writeFileAtomically(configuration_, configurationText(), 0600);
    // A server left running by an earlier launch takes the settings at once; with no server
    // this fails, which is fine.
    static_cast<void>(attempt({"source-file", commandWord(configuration_.string())}));
}

std::optional<std::string> TmuxServer::verify() const {
    if (!socketPathFits()) {
        return "The tmux socket path is too long: " + socket_.string();
    }
    const std::string name =
        std::string(checkSessionPrefix) + Uuid::random().lowercaseText().substr(0, 8);
    const std::string token = Uuid::random().uppercaseText();
    CommandResult result;
    try {
        result = runCreating(checkWords(name, token));
    } catch (const Failure &failure) {
        return "tmux could not start a session: " + failure.description();
    }
    const std::string output = result.outputText();
    const CheckReport report = checkReport(output, name);
    if (result.exitCode != 0 && !report.created) {
        return "tmux could not start a session: " + creationFailure(result).description();
    }
    // tmux stopped short of killing the session.
    if (result.exitCode != 0 || !report.variables) {
        static_cast<void>(killSession(name));
    }
    if (!report.variables) {
        return "tmux did not report a session's environment";
    }
    const auto check = report.variables->find("CORVANE_CHECK");
    if (check == report.variables->end() || check->second != token) {
        return "tmux did not keep a session's environment";
    }
    if (!report.pane) {
        return "tmux did not report a session's pane";
    }
    return std::nullopt;
}

// One tmux client creates the check session, reads its variables and its pane, and kills it:
// the check runs at every launch, and each client is a process start and a round trip to the
// server. tmux stops at the first command that fails, so the session's name, printed alone on
// a line after the creation and again after the variables, tells how far it got.
std::vector<std::string> TmuxServer::checkWords(const std::string &name, const std::string &token) {
    auto words = newSessionWords(name, homeFolder(), {"/bin/sleep", "30"},
                                 {{"CORVANE_CHECK", token}}, 80, 24);
    words.insert(words.begin() + 2, {"-P", "-F", name});
    const std::vector<std::string> commands[] = {
        {"show-environment", "-t", sessionTarget(name)},
        {"display-message", "-p", name},
        sessionPanesWords(name),
        {"kill-session", "-t", sessionTarget(name)},
    };
    for (const auto &command : commands) {
        words.push_back(";");
        words.insert(words.end(), command.begin(), command.end());
    }
    return words;
}

// A line of variables holds "=" or begins with "-", and a pane's line goes on after the
// session's name: neither is the name alone.
TmuxServer::CheckReport TmuxServer::checkReport(const std::string &output,
                                                const std::string &name) {
    const auto printed = tmuxText::lines(output);
    const auto created = std::find(printed.begin(), printed.end(), name);
    if (created == printed.end()) {
        return {};
    }
    CheckReport report;
    report.created = true;
    const auto listed = std::find(created + 1, printed.end(), name);
    if (listed == printed.end()) {
        return report;
    }
    report.variables = variables({created + 1, listed});
    for (auto line = listed + 1; line != printed.end() && !report.pane; ++line) {
        auto pane = paneFromLine(*line);
        if (pane && pane->session == name) {
            report.pane = std::move(pane);
        }
    }
    return report;
}

bool TmuxServer::socketPathFits() const {
    return socket_.string().size() <= socketPathLimit;
}

TmuxServer::Reach TmuxServer::reach(const CommandResult &failure) {
    const std::string text(tmuxText::trimmed(failure.errorText()));
    // A server ending with its last session still accepts a client for a moment, then closes it
    // unanswered: tmux says so in its own words, and no server runs on the socket any more.
    if (text.starts_with("no server running on") || text == "server exited unexpectedly") {
        return Reach::noServer();
    }
    // Asked in the same moment, with no session left to take as the current one, it says this:
    // only a command naming no target can read it, and no session runs there.
    if (text == "no current target") {
        return Reach::noServer();
    }
    if (text.starts_with("error connecting to")) {
        if (text.ends_with("(No such file or directory)")) {
            return Reach::noServer();
        }
        return Reach::unknown(text);
    }
    return Reach::reached();
}

std::string TmuxServer::formatLiteral(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char character : text) {
        result += character;
        if (character == '#') {
            result += '#';
        }
    }
    return result;
}

std::string TmuxServer::commandWord(std::string_view text) {
    std::string result(text);
    if (!result.empty() && result.back() == ';') {
        result.insert(result.size() - 1, 1, '\\');
    }
    return result;
}

std::string TmuxServer::sessionTarget(const std::string &name) {
    return commandWord("=" + name);
}

std::string TmuxServer::currentPaneTarget(const std::string &name) {
    return "=" + name + ":";
}

} // namespace corvane::core
