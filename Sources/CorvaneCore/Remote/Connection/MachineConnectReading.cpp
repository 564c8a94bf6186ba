/*
 * Turns a connect report into verdicts about the machine by pure lookup: nothing here talks to the
 * machine or keeps state. The system verdict comes first, since systemLine shows the refusal of
 * systemRefusal when there is one. The tmux verdict stops at the first rule the report breaks. The
 * checklist joins facts gathered elsewhere with the report, and the path table settles which
 * program stands for each agent.
 */
#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

namespace corvane::core::MachineConnectReading {

namespace {

using System = RemoteConnectReport::System;

// Has two answers, so an unsupported kind would read as darwin; both callers rule that kind out
// first.
std::string systemWord(System::Kind kind) {
    return kind == System::Kind::linux ? "linux" : "darwin";
}

const char *unknownTmux = "Corvane can't tell which tmux this is";

} // namespace

std::optional<MachineCheck> systemRefusal(const RemoteConnectReport &report) {
    if (report.system.kind == System::Kind::unsupported)
        return MachineCheck(MachineCheck::UnsupportedSystem{report.system.name, false});
    if (report.userland == RemoteConnectReport::Userland::busybox)
        return MachineCheck(MachineCheck::UnsupportedSystem{systemWord(report.system.kind), true});
    return std::nullopt;
}

MachineCheck systemLine(const RemoteConnectReport &report) {
    if (auto refusal = systemRefusal(report))
        return *refusal;
    return MachineCheck(
        MachineCheck::System{systemWord(report.system.kind), report.systemName.value_or("")});
}

// The order of the checks decides which reason is shown: a tmux that is too old is told as too old
// even when logind or the folder would refuse it as well.
RemoteTmuxSupport tmuxSupport(const RemoteConnectReport &report) {
    const auto tmuxPath = report.toolPaths.find("tmux");
    if (tmuxPath == report.toolPaths.end())
        return RemoteTmuxSupport::missing();
    if (!report.tmuxVersion)
        return RemoteTmuxSupport::unusable("", unknownTmux);
    // Only the shown text loses the prefix, so "tmux 3.4" is shown as "3.4", while the version is
    // parsed from the full printed line.
    std::string shown = *report.tmuxVersion;
    if (shown.rfind("tmux ", 0) == 0)
        shown.erase(0, 5);
    const auto version = RemoteTmuxVersion::fromPrinted(*report.tmuxVersion);
    if (!version)
        return RemoteTmuxSupport::unusable(shown, unknownTmux);
    if (*version < RemoteTmuxVersion::floor())
        return RemoteTmuxSupport::tooOld(shown);
    // Both halves are needed, and an absent linger answer counts as not lingering. An absent
    // killUserProcesses, by contrast, refuses nothing below.
    const bool keptWithTheLogin =
        report.systemdRun == RemoteConnectReport::SystemdRun::works && report.linger == true;
    if (report.killUserProcesses == true && !keptWithTheLogin)
        return RemoteTmuxSupport::unusable(
            shown, "logind ends a login's processes with it (KillUserProcesses), and "
                   "systemd-run --user can't keep them");
    if (report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::failed)
        return RemoteTmuxSupport::unusable(shown, "Corvane's folder there could not be made");
    if (!report.runtimeFolder || RemoteQuoting::terminalRefusal(*report.runtimeFolder))
        return RemoteTmuxSupport::unusable(shown,
                                           "Corvane's folder there has a ' or \\ in its path");
    if (RemoteQuoting::terminalRefusal(tmuxPath->second))
        return RemoteTmuxSupport::unusable(shown, "tmux's path there has a ' or \\ in it");
    std::vector<RemoteTmuxSupport::TmuxLoss> losses;
    // So 3.4 loses nothing, 3.3 loses links and theme queries, and 3.2, where the floor admits it,
    // loses the dead pane line too.
    if (version->major == 3 && version->minor < 4) {
        losses = {RemoteTmuxSupport::TmuxLoss::links, RemoteTmuxSupport::TmuxLoss::themeQueries};
        if (version->minor < 3)
            losses.push_back(RemoteTmuxSupport::TmuxLoss::deadPaneLine);
    }
    return RemoteTmuxSupport::holds(shown, tmuxPath->second, losses);
}

std::vector<MachineCheck> checklist(const MachineFacts &facts, const RemoteConnectReport &report) {
    std::vector<MachineCheck> lines;
    lines.emplace_back(MachineCheck::Tmux{facts.tmux});
    lines.emplace_back(MachineCheck::Files{RemoteFileSupport::fromReport(report)});
    // An agent without a fact still gets its line, with a default RemoteTool, so the list's length
    // does not depend on what was found.
    for (ProviderID provider : allProviderIDs) {
        const auto found = facts.tools.find(provider);
        lines.emplace_back(MachineCheck::Tool{
            provider, found == facts.tools.end() ? RemoteTool{} : found->second});
    }
    lines.emplace_back(MachineCheck::Clock{facts.clockSkew});
    lines.emplace_back(MachineCheck::RuntimeFolder{report.runtimeFolder.value_or(""),
                                                   report.isRuntimeFolderTerminalSafe()});
    return lines;
}

std::map<ProviderID, ExecutablePath>
executablePaths(const RemoteConnectReport &report,
                const std::map<ProviderID, std::string> &overrides) {
    std::map<ProviderID, ExecutablePath> paths;
    for (ProviderID provider : allProviderIDs) {
        // An empty override counts as none and falls through to the found path. An agent with
        // neither gets no entry, so callers must expect gaps in the map.
        if (const auto found = overrides.find(provider);
            found != overrides.end() && !found->second.empty()) {
            paths[provider] = {found->second, true};
        } else if (const auto path = report.toolPaths.find(std::string(rawValue(provider)));
                   path != report.toolPaths.end()) {
            paths[provider] = {path->second, false};
        }
    }
    return paths;
}

} // namespace corvane::core::MachineConnectReading
