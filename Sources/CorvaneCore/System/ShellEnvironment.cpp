/*
 * Learns the variables of the user's shell by running it in two ways at once and parsing the
 * NUL-separated output. The first values() starts one thread running capture(), which asks an
 * interactive login shell and a plain login shell through ask(), prefers the former's answer and
 * falls back on this process's own environment. The result reaches callers through a shared
 * future, so later calls read the stored answer. lock_ covers only starting the capture and
 * copying that future; the waiting happens outside it.
 */
#include "CorvaneCore/System/ShellEnvironment.h"

#include "model/Log.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace corvane::core {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view startMarker = "__CORVANE_ENVIRONMENT__";
constexpr std::string_view endMarker = "__CORVANE_ENVIRONMENT_END__";

std::string_view view(const Bytes &bytes) {
    return std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Splits at NUL and then at the first "=". The pieces "A=1", "B" and "A=x=y" give just A with the
// value "x=y": B has no "=", and the second A replaces the first.
ShellEnvironment::Variables parseText(std::string_view text) {
    ShellEnvironment::Variables variables;
    while (!text.empty()) {
        auto end = text.find('\0');
        std::string_view piece = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (piece.empty())
            continue;
        std::string entry = unicode::repairUtf8(piece);
        auto equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        variables.insert_or_assign(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return variables;
}

// Follows the same rules as parseText for names and repeats, but keeps the bytes as they are,
// without the UTF-8 repair.
ShellEnvironment::Variables processEnvironment() {
    ShellEnvironment::Variables variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        variables.insert_or_assign(std::string(text.substr(0, equals)),
                                   std::string(text.substr(equals + 1)));
    }
    return variables;
}

std::optional<std::string> passwordDatabaseShell() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means that the buffer was too small for the entry, so it is doubled and the lookup
    // repeated until the size reaches 1 MiB. If even that is too small, found stays null and no
    // shell is returned.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_shell || found->pw_shell[0] == '\0')
        return std::nullopt;
    return std::string(found->pw_shell);
}

// What one way of asking the shell gave: its variables (never an empty map), or none, when it
// failed or was stopped.
struct ShellAnswer {
    std::optional<ShellEnvironment::Variables> variables;
    // Stopped by the caller before it answered: no failure, and not logged as one.
    bool stopped = false;
};

ShellAnswer ask(CommandRunning &runner, const std::filesystem::path &shell,
                std::vector<std::string> arguments, std::string_view name, bool fenced,
                std::stop_token stop) {
    Command command;
    command.executable = shell;
    command.arguments = std::move(arguments);
    // The shell starts from our own environment.
    command.inheritsEnvironment = true;
    command.timeout = 5s;
    command.outputLimit = 16'777'216;
    CommandResult result;
    try {
        result = runner.run(command, stop);
    } catch (const std::exception &error) {
        if (stop.stop_requested())
            return {std::nullopt, true};
        Log::process().error("{} did not answer ({})", Log::pub(name), Log::priv(error));
        return {};
    }
    if (result.exitCode != 0) {
        Log::process().error("{} exited {}", Log::pub(name), Log::pub(result.exitCode));
        return {};
    }
    std::optional<ShellEnvironment::Variables> variables =
        fenced ? ShellEnvironment::parseFenced(result.standardOutput)
               : ShellEnvironment::parse(result.standardOutput);
    // An empty map counts as a failure, so that capture() turns to its next source instead of
    // handing callers no variables.
    if (!variables || variables->empty()) {
        Log::process().error("{} returned no variables", Log::pub(name));
        return {};
    }
    Log::process().info("captured {} variables from the {}", Log::pub(variables->size()),
                        Log::pub(name));
    return {std::move(variables), false};
}

} // namespace

ShellEnvironment::ShellEnvironment(std::shared_ptr<CommandRunning> runner,
                                   std::optional<std::filesystem::path> shell)
    : runner_(std::move(runner)), shell_(shell ? std::move(*shell) : defaultShell()) {}

ShellEnvironment::~ShellEnvironment() {
    // The capture thread uses this object's members, so it must end before they are destroyed. It
    // is joinable only if values() has started it; the stop request travels through capture() to
    // the tokens of both shells.
    if (capture_.joinable()) {
        capture_.request_stop();
        capture_.join();
    }
}

std::filesystem::path ShellEnvironment::defaultShell() {
    const char *shell = std::getenv("SHELL");
    if (shell && *shell)
        return shell;
    if (auto fromDatabase = passwordDatabaseShell())
        return *fromDatabase;
    return "/bin/sh";
}

const std::string &ShellEnvironment::interactiveScript() {
    static const std::string script = "/usr/bin/printf '" + std::string(startMarker) +
                                      "\\0'; /usr/bin/env -0; /usr/bin/printf '" +
                                      std::string(endMarker) + "'";
    return script;
}

ShellEnvironment::Variables ShellEnvironment::values() {
    std::shared_future<Variables> captured;
    {
        std::lock_guard guard(lock_);
        // The first caller starts the one capture before anyone waits, so that concurrent first
        // callers share it.
        if (!captured_.valid()) {
            std::promise<Variables> promise;
            captured_ = promise.get_future().share();
            capture_ =
                std::jthread([this, promise = std::move(promise)](std::stop_token stop) mutable {
                    promise.set_value(capture(stop));
                });
        }
        // Copied under the lock but waited on outside it, so that callers arriving during the
        // capture can take their own copy instead of queueing at lock_.
        captured = captured_;
    }
    return captured.get();
}

std::optional<std::string> ShellEnvironment::value(const std::string &name) {
    auto variables = values();
    auto found = variables.find(name);
    if (found == variables.end())
        return std::nullopt;
    return found->second;
}

std::optional<ShellEnvironment::Variables> ShellEnvironment::parseFenced(const Bytes &output) {
    std::string_view text = view(output);
    // With the NUL as part of the search, an echo of the script itself, where a backslash and a
    // "0" follow the marker, is not taken for the start.
    std::string start(startMarker);
    start.push_back('\0');
    auto begin = text.find(start);
    if (begin == std::string_view::npos)
        return std::nullopt;
    begin += start.size();
    auto end = text.find(endMarker, begin);
    if (end == std::string_view::npos)
        return std::nullopt;
    return parseText(text.substr(begin, end - begin));
}

ShellEnvironment::Variables ShellEnvironment::parse(const Bytes &output) {
    return parseText(view(output));
}

ShellEnvironment::Variables ShellEnvironment::capture(std::stop_token stop) {
    // Both ways of asking start at once; the interactive login shell is preferred because it
    // also reads the files that only interactive shells read.
    std::stop_source stopInteractive;
    std::stop_source stopLogin;
    // The two sources are separate because the login shell must be stoppable alone once the
    // interactive one has answered. This callback ties both to the caller's token, and runs at
    // once if that token was already stopped.
    std::stop_callback stopBoth(stop, [&] {
        stopInteractive.request_stop();
        stopLogin.request_stop();
    });
    // Declared before loginAttempt, whose thread writes it: locals are destroyed in reverse order,
    // so the thread is joined before login goes, even when an exception leaves the function.
    ShellAnswer login;
    std::jthread loginAttempt([&] {
        login =
            ask(*runner_, shell_, {"-lc", "env -0"}, "login shell", false, stopLogin.get_token());
    });
    ShellAnswer interactive = ask(*runner_, shell_, {"-ilc", interactiveScript()},
                                  "interactive login shell", true, stopInteractive.get_token());
    if (interactive.variables) {
        stopLogin.request_stop();
        // Only after the join may login be read, as the other thread writes it. Its stopped flag
        // stays false when the login shell had already answered before the request.
        loginAttempt.join();
        if (login.stopped && !stop.stop_requested())
            Log::process().info("login shell stopped: the interactive login shell answered");
        return std::move(*interactive.variables);
    }
    loginAttempt.join();
    if (login.variables)
        return std::move(*login.variables);
    Log::process().error("no shell answered; using the process environment");
    // A capture stopped before either shell answered ends here too, so the promise is given a
    // value in that case as well.
    return processEnvironment();
}

} // namespace corvane::core
