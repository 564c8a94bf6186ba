/*
 * Reads the screens of held sessions and types into them. Each call asks ownPane afresh for the
 * tmux server and the pane, so nothing is sent on the strength of an earlier answer. Without a
 * pane, screen falls back to the text kept in the entry, while press, typeLiterally and paste
 * return false.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::core {

std::optional<ProcessManager::OwnPane> ProcessManager::ownPane(const ExecutionID &id) {
    std::optional<Hosted::Kind> kind;
    std::string session;
    std::optional<ProcessRef> process;
    // Only copies are taken inside the read; tmux is asked after it, because for a remote session
    // that question travels over the machine's connection.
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
    std::optional<TmuxServer> server;
    std::optional<std::int32_t> pid;
    switch (kind->kase()) {
    case Hosted::Kind::Case::own:
        // A session here may have no recorded process and is then looked up by its name alone, but
        // a process recorded on a machine rules it out.
        if (!tmux_ || (process && !process->isLocal()))
            return std::nullopt;
        server = tmux_;
        if (process)
            pid = process->number();
        break;
    case Hosted::Kind::Case::remote:
        // Only the pane of a process recorded on the machine that holds the session is its own.
        if (!kind->machine() || !process || process->machine() != kind->machine())
            return std::nullopt;
        server = remote_.remoteServer(*kind->machine());
        // Empty while the machine is not connected or its link has no tmux.
        if (!server)
            return std::nullopt;
        pid = process->number();
        break;
    case Hosted::Kind::Case::foreign:
    case Hosted::Kind::Case::remoteForeign:
        // The person's own panes are never typed into.
        return std::nullopt;
    }
    const auto pane = server->paneID(session, pid);
    if (!pane)
        return std::nullopt;
    return OwnPane{std::move(*server), pane->identity, pane->isDead};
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
    // A dead pane has no program left to take the keys, so it counts as no pane; typeLiterally and
    // paste follow the same rule.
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
