#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/RemoteExecutionHost.h"

#include "CorvaneCore/Execution/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/CorvaneError.h"

#include <algorithm>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

constexpr auto foregroundTimeout = 5s;
constexpr std::int64_t foregroundOutputLimit = 4096;

} // namespace

Execution RemoteExecutionHost::launchRemoteShell(const std::filesystem::path &folder,
                                                 const SessionKey &beside, ProviderID provider,
                                                 const ExecutionID &execution) {
    const MachineID machine = *beside.machine();
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        if (const auto found = machines_.find(machine); found != machines_.end())
            link = found->second->link;
    }
    if (!link)
        throw CorvaneError::shellNotStarted("Its computer is not connected.");
    const std::string shell = loginShell(*link);
    const RemoteConnectReport::WrapperTools tools = link->tools;
    // The login shell starts with only the kept variables; its own start-up files add the rest.
    const LaunchSpec spec(
        "/bin/sh",
        {"-c",
         minimalEnvironment(tools.env.value_or("/usr/bin/env"), tools.sed.value_or("/usr/bin/sed"),
                            "/etc/environment"),
         shell, "-l"},
        folder, {}, {}, std::nullopt);
    try {
        return launchRemote(spec, provider, execution, beside, machine, ExecutionRole::shell);
    } catch (const CorvaneError &failure) {
        if (const auto *launch = failure.as<CorvaneError::LaunchFailed>())
            throw CorvaneError::shellNotStarted(launch->underlying);
        if (const auto *missing = failure.as<CorvaneError::ProjectFolderMissing>()) {
            std::string path = missing->url.string();
            while (path.size() > 1 && path.ends_with('/'))
                path.pop_back();
            throw CorvaneError::shellNotStarted(path + " is not a folder there any more.");
        }
        throw;
    }
}

std::string RemoteExecutionHost::loginShell(const RemoteHostLink &link) {
    const auto found = link.environment.find("SHELL");
    if (found != link.environment.end() && found->second.size() > 1 &&
        found->second.starts_with('/'))
        return found->second;
    return "/bin/sh";
}

std::optional<std::filesystem::path>
RemoteExecutionHost::shellProgram(const MachineID &machine) const {
    std::lock_guard guard(lock_);
    const auto found = machines_.find(machine);
    if (found == machines_.end())
        return std::nullopt;
    const auto &link = found->second->link ? found->second->link : found->second->lastLink;
    if (!link)
        return std::nullopt;
    return std::filesystem::path(loginShell(*link));
}

const std::vector<std::string> &RemoteExecutionHost::minimalEnvironmentNames() {
    static const std::vector<std::string> names{
        "HOME",    "USER",           "LOGNAME",   "SHELL",        "LANG",
        "LC_*",    "TERM",           "COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION",
        "CORVANE", "XDG_RUNTIME_DIR"};
    return names;
}

std::string RemoteExecutionHost::minimalEnvironment(std::string_view env, std::string_view sed,
                                                    std::string_view defaults) {
    using RemoteQuoting::singleQuoted;
    std::string kept;
    for (const auto &name : minimalEnvironmentNames())
        kept += (kept.empty() ? "" : "|") + name;
    const auto file = singleQuoted(defaults);
    std::string text = "cv_path=\n";
    text += "if [ -r " + file + " ]; then\n";
    text += "  while IFS= read -r cv_l || [ -n \"$cv_l\" ]; do\n";
    text += "    case $cv_l in PATH=*) cv_path=${cv_l#PATH=} ;; esac\n";
    text += "  done <" + file + "\n";
    text += "fi\n";
    text += "case $cv_path in\n";
    text += "  \\\"*\\\") cv_path=${cv_path#\\\"}; cv_path=${cv_path%\\\"} ;;\n";
    text += "  \\'*\\') cv_path=${cv_path#\\'}; cv_path=${cv_path%\\'} ;;\n";
    text += "esac\n";
    text += "case $cv_path in /*) ;; *) cv_path= ;; esac\n";
    // A value with "$", a space or a quote is refused, never expanded.
    text += "case $cv_path in *[!A-Za-z0-9_./:+@%,-]*) cv_path= ;; esac\n";
    text += "[ -n \"$cv_path\" ] || cv_path=$(getconf PATH 2>/dev/null)\n";
    text += "case $cv_path in /*) ;; *) cv_path=/usr/bin:/bin ;; esac\n";
    text += "for cv_v in $(" + singleQuoted(env) + " | " + singleQuoted(sed) +
            " -n 's/^\\([A-Za-z_][A-Za-z0-9_]*\\)=.*/\\1/p'); do\n";
    text += "  case $cv_v in\n";
    text += "    " + kept + ") ;;\n";
    text += "    *) unset \"$cv_v\" 2>/dev/null ;;\n";
    text += "  esac\n";
    text += "done\n";
    text += "PATH=$cv_path\n";
    text += "export PATH\n";
    text += "unset cv_path cv_l cv_v\n";
    text += "exec \"$0\" \"$@\"\n";
    return text;
}

std::optional<std::string>
RemoteExecutionHost::remoteForegroundProgram(const Execution &execution) {
    if (execution.exit() || execution.role() != ExecutionRole::shell || !execution.pid() ||
        !execution.pid()->machine())
        return std::nullopt;
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(*execution.pid()->machine());
        if (found == machines_.end() || !found->second->link)
            return std::nullopt;
        link = found->second->link;
    }
    try {
        return RemoteHostingScripts::foregroundAnswer(
            link->runner
                ->run(RemoteHostingScripts::foreground(execution.pid()->number(), link->system),
                      foregroundTimeout, foregroundOutputLimit)
                .output);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void RemoteExecutionHost::moveRemoteShell(const std::string &session, const SessionKey &key,
                                          const MachineID &machine) {
    const auto value = key.unqualified().rawValue();
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end())
            return;
        found->second->pendingMoves.insert_or_assign(session, value);
    }
    const auto server = remoteServer(machine);
    if (!server || !server->setMetadata("CORVANE_SESSION_KEY", value, session))
        return;
    std::lock_guard guard(lock_);
    const auto found = machines_.find(machine);
    // A later move written meanwhile stays pending.
    if (found != machines_.end()) {
        auto &moves = found->second->pendingMoves;
        if (const auto move = moves.find(session); move != moves.end() && move->second == value)
            moves.erase(move);
    }
}

void RemoteExecutionHost::writePendingMoves(const MachineID &machine, std::int64_t connection) {
    std::map<std::string, std::string> moves;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || found->second->pendingMoves.empty())
            return;
        moves = found->second->pendingMoves;
    }
    const auto server = remoteServer(machine);
    if (!server)
        return;
    // std::map keeps the session names in ascending order.
    for (const auto &[session, key] : moves) {
        {
            std::lock_guard guard(lock_);
            const auto found = machines_.find(machine);
            if (found == machines_.end() || found->second->connection != connection)
                return;
        }
        if (!server->setMetadata("CORVANE_SESSION_KEY", key, session))
            continue;
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found != machines_.end()) {
            auto &pending = found->second->pendingMoves;
            if (const auto move = pending.find(session);
                move != pending.end() && move->second == key)
                pending.erase(move);
        }
    }
}

} // namespace corvane::core
