#include "CorvaneCore/Remote/Hosting/RemotePersonsTmux.h"

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

namespace corvane::core {

std::optional<RemotePersonsTmux> RemotePersonsTmux::from(const RemoteConnectReport &report) {
    const auto path = report.toolPaths.find("tmux");
    if (path == report.toolPaths.end() || path->second.empty() ||
        RemoteQuoting::terminalRefusal(path->second))
        return std::nullopt;
    const auto version = report.tmuxRelease();
    if (!version || *version < RemoteTmuxVersion::floor())
        return std::nullopt;
    RemotePersonsTmux tmux;
    tmux.executable = path->second;
    const auto folder = report.environment.find("TMUX_TMPDIR");
    if (folder != report.environment.end() && !folder->second.empty()) {
        if (RemoteQuoting::terminalRefusal("TMUX_TMPDIR=" + folder->second))
            return std::nullopt;
        tmux.temporaryDirectory = folder->second;
    }
    std::string_view text = *report.tmuxVersion;
    if (text.starts_with("tmux "))
        text.remove_prefix(5);
    tmux.version = std::string(text);
    return tmux;
}

} // namespace corvane::core
