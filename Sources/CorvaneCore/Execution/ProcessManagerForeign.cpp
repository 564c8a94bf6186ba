/*
 * Shows a pane of the person's own tmux as an execution and takes it down again. openView holds an
 * external execution under the foreign kind, which attaches a viewer, and keeps the entry only if
 * that viewer started. closeView chooses the ending by the held kind; a local view ends in
 * foreignProcessExited, which marks the entry ended inside one table update and does the
 * cancelling, signalling, closing and posting after it.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "model/CorvaneError.h"
#include "model/Log.h"

#include <signal.h>

namespace corvane::core {

Execution ProcessManager::openView(const TmuxNavigator::Target &target,
                                   std::shared_ptr<const TmuxNavigator> navigator, std::int32_t pid,
                                   ProviderID provider,
                                   const std::filesystem::path &workingDirectory) {
    const std::string address = target.address();
    const Execution execution(ExecutionID(), provider, workingDirectory, clock_->now(),
                              ExecutionOrigin::external, ProcessRef::local(pid), std::nullopt,
                              ExecutionHost::foreignTmux(address), ExecutionRole::agent,
                              std::nullopt, std::nullopt, true);
    const ExecutionID id = execution.id();

    // Scrolling stays with the person's tmux; only the mouse question reaches it.
    HistoryControl history{
        [](int) {},
        [] {},
        [navigator, address] {
            return navigator ? navigator->programTracksMouse(address) : std::nullopt;
        },
    };
    // Holding attaches the first viewer and arms the exit watch; the view session's name is
    // the attach step's to make.
    hub_->holdBack(id);
    hold(execution, Hosted::Kind::foreign(navigator, target), std::string(), std::nullopt,
         std::move(history), std::nullopt);

    // The attach gave other work a turn: look the entry up again.
    std::optional<Execution> shown;
    // Test and removal are one step: the entry goes only if it still has no terminal, and
    // otherwise its execution is copied out for the caller. If the entry was gone already, shown
    // stays empty as well and the call throws.
    const std::optional<Entry> removed = table_.eraseIf(id, [&shown](const Entry &entry) {
        if (entry.terminal)
            shown = entry.execution;
        return !entry.terminal;
    });
    if (shown) {
        Log::process().info("showing {} from the person's tmux", Log::pub(address));
        postStarted(*shown);
        return *shown;
    }
    hub_->discardHeld(id);
    // The erased entry's watch and escalation are cancelled before the throw, since no entry is
    // left for them to act on.
    if (removed && removed->hosted && removed->hosted->exitWatch) {
        removed->hosted->exitWatch->cancel();
    }
    if (removed && removed->escalation) {
        removed->escalation->cancel();
    }
    throw CorvaneError::launchFailed(provider, "tmux would not show " + address);
}

void ProcessManager::foreignProcessExited(const ExecutionID &id, const std::string &closing,
                                          std::shared_ptr<const TmuxNavigator> navigator) {
    std::shared_ptr<Task> escalation;
    std::shared_ptr<ProcessExitWatch> watch;
    std::shared_ptr<PseudoTerminal> terminal;
    std::shared_ptr<OutputBuffer> buffer;
    std::optional<Execution> ended;
    table_.update(id, [&](Entry &entry) {
        // The first ending sets exit, so a second call leaves ended empty and returns below.
        // Signals, closing and the event therefore happen once per execution.
        if (entry.execution.exit())
            return;
        escalation = std::exchange(entry.escalation, nullptr);
        if (entry.hosted) {
            watch = std::exchange(entry.hosted->exitWatch, nullptr);
            // Set in the same update as the ending, before the view is closed, so that no new
            // viewer starts on it meanwhile.
            entry.hosted->releasing = true;
        }
        // Only the fact of the exit reaches this method, no code or signal, hence the unknown
        // status.
        entry.execution = entry.execution.ended(ExitStatus::unknown());
        terminal = entry.terminal;
        buffer = entry.buffer;
        ended = entry.execution;
    });
    if (!ended)
        return;
    if (escalation) {
        escalation->cancel();
    }
    if (watch) {
        watch->cancel();
    }
    // The viewer's own terminal; the person's pane is never signalled.
    if (terminal) {
        terminal->signal(SIGKILL);
    }
    if (navigator) {
        navigator->closeView(closing);
    }
    if (buffer) {
        buffer->finish();
    }
    Log::process().info("{}, shown from the person's tmux, ended", Log::pub(id.description()));
    postEnded(*ended);
}

void ProcessManager::closeView(const ExecutionID &id) {
    std::optional<Hosted> hosted;
    // A view that has ended leaves hosted empty, so closing it a second time does nothing.
    table_.read(id, [&hosted](const Entry &entry) {
        if (!entry.execution.exit())
            hosted = entry.hosted;
    });
    if (!hosted)
        return;
    switch (hosted->kind.kase()) {
    case Hosted::Kind::Case::foreign:
        foreignProcessExited(id, hosted->session, hosted->kind.navigator());
        return;
    case Hosted::Kind::Case::remoteForeign:
        remote_.endForeignView(id);
        return;
    // These sessions are the application's own, not views of someone else's, so closing a view
    // leaves them running.
    case Hosted::Kind::Case::own:
    case Hosted::Kind::Case::remote:
        return;
    }
}

} // namespace corvane::core
