#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::core {

std::optional<ProcessManager::OwnPane> ProcessManager::ownPane(const ExecutionID &id) {
    std::optional<Hosted::Kind> kind;
    std::string session;
    std::optional<ProcessRef> process;
    const bool held = table_.read(id, [&](const Entry &entry) {
        if (!entry.hosted)
            return false;
        kind = entry.hosted->kind;
        session = entry.hosted->session;
        process = entry.execution.pid();
        return true;
    });
    if (!held)
        return std::nullopt;
    // Sessions held on machines are reached through the remote hosting, which this manager
    // does not have; the person's own panes are never typed into.
    if (kind->kase() != Hosted::Kind::Case::own || !tmux_)
        return std::nullopt;
    std::optional<std::int32_t> pid;
    if (process) {
        if (!process->isLocal())
            return std::nullopt;
        pid = process->number();
    }
    const auto pane = tmux_->paneID(session, pid);
    if (!pane)
        return std::nullopt;
    return OwnPane{*tmux_, pane->identity, pane->isDead};
}

std::optional<std::string> ProcessManager::screen(const ExecutionID &id) {
    const auto pane = ownPane(id);
    if (!pane) {
        // An ended pane nothing viewed went with its session: its last screen was kept.
        std::optional<std::string> kept;
        table_.read(id, [&](const Entry &entry) {
            if (entry.hosted)
                kept = entry.hosted->lastScreen;
            return true;
        });
        return kept;
    }
    // A dead pane keeps its last screen readable.
    return pane->server.capture(pane->pane);
}

bool ProcessManager::press(const std::vector<TerminalKey> &keys, const ExecutionID &id) {
    const auto pane = ownPane(id);
    if (!pane || pane->isDead)
        return false;
    return pane->server.sendKeys(keys, pane->pane);
}

bool ProcessManager::typeLiterally(const std::string &text, const ExecutionID &id) {
    const auto pane = ownPane(id);
    if (!pane || pane->isDead)
        return false;
    return pane->server.sendLiterally(text, pane->pane);
}

bool ProcessManager::paste(const std::string &text, const ExecutionID &id) {
    const auto pane = ownPane(id);
    if (!pane || pane->isDead)
        return false;
    return pane->server.paste(text, pane->pane);
}

} // namespace corvane::core
