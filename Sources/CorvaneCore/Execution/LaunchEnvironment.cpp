/*
 * Prepares what a launched program is given, and answers questions about executions and processes
 * for the process manager. The environment is built in layers, where later steps win over earlier
 * ones. Placeholders in the arguments become paths of support files once those have been written
 * to a folder. That folder is named after the execution and is removed on a best-effort basis. A
 * separate check recognises Codex's shared service by its arguments, or by its program path when
 * the arguments cannot be read.
 */
#include "CorvaneCore/Execution/LaunchEnvironment.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/System/ProgramName.h"

#include "model/Json.h"
#include "model/Log.h"

#include <algorithm>

namespace corvane::core {

namespace {

std::string replaceAll(std::string text, const std::string &what, const std::string &with) {
    // An empty search text matches at every position, so the loop below would never end.
    if (what.empty())
        return text;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // Continues after the inserted text, so a replacement that contains the searched text is
        // not replaced again.
        at += with.size();
    }
    return text;
}

// Codex's shared background service runs as "codex app-server", directly or through node.
bool isServiceArguments(const std::vector<std::string> &arguments) {
    // Two places are enough for both forms: "codex app-server" matches at index 0, "node codex.js
    // app-server" at index 1. The first Codex name found decides, so "codex exec app-server" is
    // not the service.
    const std::size_t looked = std::min<std::size_t>(arguments.size(), 2);
    for (std::size_t index = 0; index < looked; ++index) {
        const auto program = programName(arguments[index]);
        if (program == "codex" || program == "codex.js")
            return index + 1 < arguments.size() && arguments[index + 1] == "app-server";
    }
    return false;
}

bool isServiceExecutable(const std::filesystem::path &path) {
    // Compares whole path components, so a folder named "app-server-daemon-old" does not match.
    for (const auto &component : path) {
        if (component == "app-server-daemon")
            return true;
    }
    return false;
}

} // namespace

LaunchVariables launchEnvironment(const LaunchVariables &captured,
                                  const LaunchVariables &overrides) {
    // The order matters: overrides replace captured values, the fixed values replace both, and the
    // removals come last. An override of TERM=dumb still ends as xterm-256color, and an override
    // cannot bring back a removed name.
    LaunchVariables result = captured;
    for (const auto &[name, value] : overrides)
        result[name] = value;
    result["TERM"] = "xterm-256color";
    result["COLORTERM"] = "truecolor";
    result["TERM_PROGRAM"] = "Corvane";
    result["CORVANE"] = "1";
    for (const char *name :
         {"CORVANE_EXECUTION_ID", "TERM_PROGRAM_VERSION", "TERM_SESSION_ID", "TMUX", "TMUX_PANE"})
        result.erase(name);
    for (const auto &name : inheritedAgentMarkers())
        result.erase(name);
    return result;
}

const std::set<std::string> &inheritedAgentMarkers() {
    static const std::set<std::string> markers{
        "CLAUDECODE",
        "CLAUDE_CODE_BRIDGE_SESSION_ID",
        "CLAUDE_CODE_CHILD_SESSION",
        "CLAUDE_CODE_ENTRYPOINT",
        "CLAUDE_CODE_EXECPATH",
        "CLAUDE_CODE_MESSAGING_SOCKET",
        "CLAUDE_CODE_MESSAGING_TOKEN",
        "CLAUDE_CODE_SESSION_ATTENDED",
        "CLAUDE_CODE_SESSION_ID",
        "CLAUDE_EFFORT",
        "CLAUDE_PID",
    };
    return markers;
}

std::vector<std::string>
ProcessManager::substitutePlaceholders(const std::vector<std::string> &arguments,
                                       const std::vector<SupportFile> &supportFiles,
                                       const std::optional<std::filesystem::path> &writtenTo) {
    // With no folder written there is no path to put in, so placeholders stay in the arguments as
    // they are.
    if (!writtenTo || supportFiles.empty())
        return arguments;
    std::vector<std::string> result;
    result.reserve(arguments.size());
    for (auto argument : arguments) {
        for (const auto &file : supportFiles) {
            // Each file works on the result of the one before, so one argument may name several
            // files, or the same file more than once.
            argument =
                replaceAll(std::move(argument), LaunchSpec::supportFilePlaceholder(file.name),
                           (*writtenTo / file.name).string());
        }
        result.push_back(std::move(argument));
    }
    return result;
}

std::string ProcessManager::what(ExecutionRole role, ProviderID provider) {
    switch (role) {
    case ExecutionRole::agent:
        return std::string(rawValue(provider));
    case ExecutionRole::shell:
        return "a shell beside " + std::string(rawValue(provider));
    case ExecutionRole::console:
        return "the Claude app's console (" + std::string(rawValue(provider)) + ")";
    }
    // Reached only when the role holds none of the values handled above.
    return std::string(rawValue(provider));
}

void ProcessManager::removeSupportDirectory(const std::optional<std::filesystem::path> &folder) {
    if (!folder)
        return;
    // The error code overload reports a failed removal here instead of throwing, and the result is
    // dropped. A folder that is already gone is no error.
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
}

bool ProcessManager::isCodexService(std::int32_t pid, ProcessInspecting &inspector) {
    bool isService = false;
    // Arguments that can be read settle the answer alone; the program path is then not looked at.
    if (const auto arguments = inspector.arguments(pid)) {
        isService = isServiceArguments(*arguments);
    } else {
        // Arguments that cannot be read: known by the service's program path, when the
        // process table can be read at all.
        try {
            for (const auto &process : inspector.processes({"codex"})) {
                if (process.pid == pid && process.executablePath &&
                    isServiceExecutable(*process.executablePath))
                    isService = true;
            }
        } catch (...) {
            // When the process table cannot be read either, the process counts as not being the
            // service.
            isService = false;
        }
    }
    // The message says a signal was declined, so this suits a caller that is about to signal and
    // holds back on true.
    if (isService)
        Log::process().error("declined to signal pid {}: it is Codex's background service, "
                             "which every Codex session open here shares",
                             Log::pub(pid));
    return isService;
}

std::filesystem::path ProcessManager::launchDirectory(const ExecutionID &id) const {
    // The identity as folder name is what lets staleLaunchFolders tell which execution a leftover
    // folder belongs to.
    return configuration_.launchSupportDirectory / id.description();
}

} // namespace corvane::core
