#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/ShellLaunch.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/ConsoleEnvelope.h"
#include "model/CorvaneError.h"
#include "model/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

namespace corvane::core {

namespace {

// The identifier of the user's current locale, "en_GB" for "en_GB.UTF-8": what the C library
// took from LC_ALL, LC_CTYPE or LANG, without its encoding.
std::string currentLocale() {
    const auto environment = ShellLaunch::processEnvironment();
    std::string name;
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const auto found = environment.find(variable);
        if (found != environment.end() && !found->second.empty()) {
            name = found->second;
            break;
        }
    }
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return name;
    const auto at = name.find('@', dot);
    return name.substr(0, dot) + (at == std::string::npos ? "" : name.substr(at));
}

} // namespace

Execution ProcessManager::launchShell(const std::filesystem::path &folder,
                                      const std::optional<SessionKey> &beside, ProviderID provider,
                                      const ExecutionID &execution) {
    if (beside && beside->machine())
        return remote_.launchRemoteShell(folder, *beside, provider, execution);
    const LaunchSpec spec(shellProgram_, shellArguments_, folder, {}, {}, std::nullopt);
    const auto variables =
        ShellLaunch::environment(ShellLaunch::processEnvironment(), currentLocale());
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw CorvaneError::shellNotStarted(folder.string() + " is not a folder any more.");
    try {
        return local_.start(spec, variables, provider, execution, beside, ExecutionRole::shell);
    } catch (const CorvaneError &failure) {
        if (const auto *launch = failure.as<CorvaneError::LaunchFailed>())
            throw CorvaneError::shellNotStarted(launch->underlying);
        throw;
    }
}

void ProcessManager::keepConsoleToken(const std::string &token, const ExecutionID &execution,
                                      ProviderID provider) const {
    const auto folder = launchDirectory(execution);
    UniqueFd directory;
    try {
        makePrivateFolders(folder.parent_path());
        directory = makePrivateFolder(folder);
    } catch (const std::exception &error) {
        throw CorvaneError::launchFailed(provider, std::string("the console's launch folder: ") +
                                                       error.what());
    }
    // Written through the folder that was checked, whatever replaces its path meanwhile.
    const int descriptor = ::openat(directory.get(), "console-token",
                                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool kept = descriptor >= 0;
    if (kept) {
        kept = ::fchmod(descriptor, 0600) == 0 && ::write(descriptor, token.data(), token.size()) ==
                                                      static_cast<ssize_t>(token.size());
        kept = ::close(descriptor) == 0 && kept;
    }
    if (!kept)
        throw CorvaneError::launchFailed(provider, "could not keep the console's token");
}

Execution ProcessManager::launchConsole(const LaunchSpec &spec, ProviderID provider,
                                        const ExecutionID &execution, const std::string &token) {
    if (!tmux_)
        throw CorvaneError::launchFailed(provider,
                                         "the Claude app's console needs Corvane's own tmux");
    auto variables = launchEnvironment(environment_->values(), spec.environment());
    variables["CORVANE_EXECUTION_ID"] = execution.description();
    variables[std::string(ConsoleEnvelope::tokenVariable)] = token;
    keepConsoleToken(token, execution, provider);
    return local_.start(spec, variables, provider, execution, std::nullopt, ExecutionRole::console);
}

void ProcessManager::moveShell(const ExecutionID &shell, const SessionKey &to) {
    std::optional<std::string> session;
    std::optional<MachineID> machine;
    const bool movable = table_.read(shell, [&](const Entry &entry) {
        if (entry.execution.role() != ExecutionRole::shell || !entry.hosted)
            return false;
        const auto &kind = entry.hosted->kind;
        if (kind.kase() == Hosted::Kind::Case::remote && kind.machine())
            machine = kind.machine();
        // The person's panes keep their own variables.
        else if (kind.kase() != Hosted::Kind::Case::own)
            return false;
        session = entry.hosted->session;
        return true;
    });
    if (!movable)
        return;
    if (machine) {
        remote_.moveRemoteShell(*session, to, *machine);
        return;
    }
    if (tmux_)
        (void)tmux_->setMetadata("CORVANE_SESSION_KEY", to.rawValue(), *session);
}

std::optional<std::string> ProcessManager::foregroundProgram(const Execution &execution) {
    if (execution.exit() || execution.role() != ExecutionRole::shell || !execution.pid() ||
        !execution.pid()->isLocal())
        return std::nullopt;
    return ShellLaunch::foregroundProgram(execution.pid()->number());
}

std::optional<std::filesystem::path> ProcessManager::workingDirectory(const Execution &execution) {
    if (execution.exit() || execution.role() != ExecutionRole::shell || !execution.pid() ||
        !execution.pid()->isLocal())
        return std::nullopt;
    return ShellLaunch::workingDirectory(execution.pid()->number());
}

} // namespace corvane::core
