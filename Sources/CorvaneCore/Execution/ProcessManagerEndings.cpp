#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "model/Log.h"

#include <signal.h>

#include <chrono>
#include <utility>

namespace corvane::core {

namespace {

constexpr std::chrono::milliseconds settlePollInterval{100};
constexpr std::chrono::seconds settleWait{5};

ExitStatus exitStatus(const PseudoTerminal::Ending &ending) {
    if (ending.kind() == PseudoTerminal::Ending::Kind::signalled)
        return ExitStatus::signalled(*ending.signal());
    return ExitStatus::exited(*ending.code());
}

} // namespace

std::string processmanager::exitDescription(const ExitStatus &status) {
    switch (status.kind()) {
    case ExitStatus::Kind::exited:
        return "exited(code: " + std::to_string(*status.code()) + ")";
    case ExitStatus::Kind::signalled:
        return "signalled(signal: " + std::to_string(*status.signal()) + ")";
    case ExitStatus::Kind::unknown:
        return "unknown";
    case ExitStatus::Kind::connectionDropped:
        return "connectionDropped";
    case ExitStatus::Kind::supportFolderRemoved:
        return "supportFolderRemoved";
    }
    return "unknown";
}

void ProcessManager::recordEnding(const ExecutionID &id, PseudoTerminal::Ending ending) {
    std::shared_ptr<Task> escalation;
    std::optional<std::filesystem::path> supportDirectory;
    std::optional<Execution> ended;
    bool isDirect = false;
    const bool recorded = table_.update(id, [&](Entry &entry) {
        // An ending is recorded at most once.
        if (!entry.execution.isLive())
            return false;
        // The ssh process of a session on a machine ended:
        // the machine tells how.
        isDirect = entry.direct.has_value();
        if (!isDirect) {
            escalation = std::move(entry.escalation);
            entry.execution = entry.execution.ended(exitStatus(ending));
            ended = entry.execution;
            supportDirectory = entry.supportDirectory;
        }
        return true;
    });
    if (!recorded)
        return;
    if (isDirect) {
        remote_.directSessionEnded(id, ending);
        return;
    }
    if (escalation)
        escalation->cancel();
    removeSupportDirectory(supportDirectory);
    Log::process().info("{} ended: {}", Log::pub(id.description()),
                        Log::pub(processmanager::exitDescription(*ended->exit())));
    postEnded(*ended);
}

void ProcessManager::discard(const ExecutionID &id) {
    std::shared_ptr<OutputBuffer> buffer;
    std::shared_ptr<PseudoTerminal> terminal;
    std::optional<Hosted> hosted;
    std::optional<DirectSession> direct;
    std::optional<std::int32_t> pid;
    const bool ended = table_.update(id, [&](Entry &entry) {
        if (entry.execution.isLive())
            return false;
        // Marked before anything is waited for, so that no
        // viewer is started meanwhile.
        if (entry.hosted)
            entry.hosted->releasing = true;
        buffer = entry.buffer;
        terminal = entry.terminal;
        hosted = entry.hosted;
        if (const auto &process = entry.execution.pid())
            pid = process->number();
        // A program that may still run on the machine keeps
        // its launch folder.
        if (entry.direct && entry.execution.exit() &&
            entry.execution.exit()->kind() != ExitStatus::Kind::connectionDropped)
            direct = entry.direct;
        return true;
    });
    if (!ended)
        return;
    if (buffer)
        buffer->abandon();

    if (hosted) {
        if (terminal)
            terminal->signal(SIGHUP);
        switch (hosted->kind.kase()) {
        case Hosted::Kind::Case::own:
            if (tmux_)
                tmux_->killSession(hosted->session);
            break;
        case Hosted::Kind::Case::foreign:
            if (const auto &navigator = hosted->kind.navigator())
                navigator->closeView(hosted->session);
            break;
        case Hosted::Kind::Case::remoteForeign:
            if (const auto machine = hosted->kind.machine())
                if (const auto navigator = remote_.personsNavigator(*machine))
                    navigator->closeView(hosted->session);
            break;
        case Hosted::Kind::Case::remote:
            // A viewer that kept the dead pane on screen kept its tmux session too.
            if (const auto machine = hosted->kind.machine())
                remote_.clearRemote(
                    {RemoteExecutionHost::ClearItem{hosted->session, true, id, pid}}, *machine);
            break;
        }
    } else if (terminal) {
        terminal->close();
    }

    const std::optional<Entry> removed = table_.erase(id);
    if (direct)
        remote_.removeLaunchFolder(direct->launchFolder, direct->machine);
    // The entry's terminal and tasks go here, outside the lock.
}

void ProcessManager::settleStopped(const std::vector<Execution> &executions,
                                   std::vector<StoppedTerminal> terminals) {
    // Each held process is taken by a handle while tmux still names it, so the kill at the
    // deadline can only reach the process that was hung up.
    std::vector<ProcessHandle> waiting;
    for (const Execution &execution : executions) {
        const auto hosted =
            table_.read(execution.id(), [](const Entry &entry) { return entry.hosted; })
                .value_or(std::nullopt);
        if (!hosted)
            continue;
        if (auto process = heldProcess(execution, *hosted))
            waiting.push_back(std::move(*process));
    }
    const auto terminalEnded = [](const StoppedTerminal &stopped) {
        return stopped.terminal->hasEnded();
    };
    std::erase_if(terminals, terminalEnded);
    if (waiting.empty() && terminals.empty())
        return;

    const Date deadline = clock_->now() + settleWait;
    for (;;) {
        clock_->sleep(settlePollInterval, {});
        std::erase_if(waiting, [](const ProcessHandle &process) { return process.hasEnded(); });
        std::erase_if(terminals, terminalEnded);
        if (waiting.empty() && terminals.empty())
            return;
        if (clock_->now() >= deadline)
            break;
    }
    for (const ProcessHandle &process : waiting) {
        Log::process().notice("pid {} ignored the hang-up; killing it before the app goes",
                              Log::pub(process.pid()));
        process.signalGroupOrProcess(SIGKILL);
    }
    // The hang-up's grace is over by now, but the manager may be gone before its escalation
    // would run: the stronger signal goes out here, once.
    for (const StoppedTerminal &stopped : terminals) {
        storeEscalation(stopped.id, nullptr);
        escalate(stopped.id);
    }
    clock_->sleep(settlePollInterval, {});
}

void ProcessManager::releaseEndedHostedSessions() {
    std::vector<std::string> sessions;
    table_.forEach([&sessions](const Entry &entry) {
        if (entry.execution.isLive() || !entry.hosted)
            return;
        // Sessions on machines are cleared over their connections by the remote hosting;
        // the person's own sessions are never ended here.
        if (entry.hosted->kind.kase() == Hosted::Kind::Case::own)
            sessions.push_back(entry.hosted->session);
    });
    if (!tmux_)
        return;
    // Whatever tmux answers, the entries stay until they are discarded.
    for (const std::string &session : sessions)
        tmux_->killSession(session);
}

} // namespace corvane::core
