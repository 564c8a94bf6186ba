#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"

#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

namespace corvane::ui {

std::string StatusBarPresentation::agentName(ProviderID provider) {
    return provider == ProviderID::codex ? "Codex" : "Claude Code";
}

StatusBarItems StatusBarPresentation::present(const SessionSummary &session,
                                              const std::string &home,
                                              std::optional<bool> running) {
    StatusBarItems items;
    if (const auto &folder = session.workingDirectory()) {
        std::string path = folder->string();
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        items.folder = WorkspacePresentation::abbreviatedFolder(path, home);
        items.folderHelp = path;
    }
    if (session.gitBranch())
        items.git = *session.gitBranch();
    items.folderMissing = session.project() && session.project()->isMissing;
    if (running && *running)
        items.runState = "Running";
    items.provider = session.provider();
    items.agent = agentName(session.provider());
    return items;
}

} // namespace corvane::ui
