#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/Remote/Hosting/RemoteAttachCommand.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "model/Log.h"

#include <signal.h>

#include <algorithm>
#include <tuple>
#include <utility>

namespace corvane::core {

namespace {

// A viewer that lasted longer than this starts a new series of endings.
constexpr auto attachSeries = std::chrono::seconds(10);
// Viewers ending in a row that are restarted; the next one gives up.
constexpr int attachLimit = 5;
// While a machine's support folder stays gone, a held session there whose viewer ended is asked
// about again this often: the first question may come before its process went with its server,
// or go unanswered, and the connect that makes the folder again may be minutes away.
constexpr auto goneFolderRecheck = std::chrono::seconds(2);

bool isRemote(ProcessManager::Hosted::Kind::Case kind) {
    return kind == ProcessManager::Hosted::Kind::Case::remote ||
           kind == ProcessManager::Hosted::Kind::Case::remoteForeign;
}

// A viewer that runs ssh over the link with `words` after it, in the captured variables with
// the link's own over them.
HostedViewer::Program overSSH(const RemoteHostLink &link, const std::vector<std::string> &words,
                              const ProcessManager::Environment &captured) {
    std::vector<std::string> arguments{"ssh"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    auto variables = captured;
    for (const auto &[name, value] : link.transport.environment)
        variables[name] = value;
    return {link.transport.executable, std::move(arguments), std::move(variables), true};
}

// The program that views a held session, with the name of the session it will show in
// `session`; none when the session cannot be viewed now.
std::optional<HostedViewer::Program>
viewerProgram(const ExecutionID &id, const ProcessManager::Hosted &hosted,
              const std::optional<TmuxServer> &tmux, const RemoteExecutionHost &remote,
              const ProcessManager::Environment &captured, std::string &session) {
    using Hosted = ProcessManager::Hosted;
    session = hosted.session;
    switch (hosted.kind.kase()) {
    case Hosted::Kind::Case::own:
        if (!tmux) {
            return std::nullopt;
        }
        return HostedViewer::Program{tmux->executable(), tmux->attachArguments(hosted.session),
                                     captured, false};
    case Hosted::Kind::Case::foreign: {
        const auto &navigator = hosted.kind.navigator();
        const auto &target = hosted.kind.target();
        if (!navigator || !target) {
            return std::nullopt;
        }
        // The view session is named for the viewer about to start; a failed start leaves
        // the entry's name and generation as they were.
        session = HostedViewer::viewSessionName(id, hosted.generation + 1);
        return HostedViewer::Program{navigator->tmuxExecutable(),
                                     navigator->viewerArguments(*target, session), captured, false};
    }
    case Hosted::Kind::Case::remote: {
        // A terminal channel over the machine's current connection; without one there is
        // nothing to attach through.
        const auto *current =
            hosted.kind.machine() ? remote.currentLink(*hosted.kind.machine()) : nullptr;
        // A destination ssh would read as an option opens no channel either.
        if (!current || !current->tmux ||
            !SSHTransport::isUsableDestination(current->transport.destination))
            return std::nullopt;
        const auto &link = *current;
        try {
            return overSSH(
                link, RemoteAttachCommand::viewerArguments(link.transport, *link.tmux, session),
                captured);
        } catch (const RemoteQuoting::Refusal &refusal) {
            Log::process().error("could not attach to {}: its tmux has {} in its paths",
                                 Log::pub(session), Log::pub(refusal.what()));
            return std::nullopt;
        }
    }
    case Hosted::Kind::Case::remoteForeign: {
        const auto &target = hosted.kind.target();
        const auto *current =
            hosted.kind.machine() ? remote.currentLink(*hosted.kind.machine()) : nullptr;
        if (!target || !current ||
            !SSHTransport::isUsableDestination(current->transport.destination))
            return std::nullopt;
        const auto &link = *current;
        const auto navigator = RemoteExecutionHost::navigatorOf(link);
        if (!navigator)
            return std::nullopt;
        session = HostedViewer::viewSessionName(id, hosted.generation + 1);
        try {
            const auto words =
                navigator->terminalWords(*target, session, link.tools.env.value_or("/usr/bin/env"));
            return overSSH(
                link,
                link.transport.channelArguments(RemoteQuoting::terminalCommandLine(words), true),
                captured);
        } catch (const RemoteQuoting::Refusal &refusal) {
            Log::process().error("could not show {}: {}", Log::pub(target->address()),
                                 Log::pub(refusal.what()));
            return std::nullopt;
        }
    }
    }
    return std::nullopt;
}

} // namespace

bool ProcessManager::attach(const ExecutionID &id) {
    if (!table_.read(id, [](const Entry &entry) { return entry.hosted.has_value(); })) {
        return false;
    }
    const Environment captured = environment_->values();

    std::optional<HostedViewer::Program> program;
    std::string session;
    int columns = initialColumns;
    int rows = initialRows;
    {
        // Marked as attaching under the lock, so that two attaches of one execution never both
        // start a viewer; the viewer itself is spawned outside it.
        std::lock_guard guard(lock_);
        const bool marked = table_.update(id, [&](Entry &entry) {
            if (!entry.hosted || entry.terminal || entry.hosted->releasing ||
                entry.hosted->attaching) {
                return false;
            }
            program = viewerProgram(id, *entry.hosted, tmux_, remote_, captured, session);
            if (!program)
                return false;
            if (entry.slot)
                std::tie(columns, rows) = entry.slot->size();
            entry.hosted->attaching = true;
            return true;
        });
        if (!marked) {
            return false;
        }
    }

    const auto variables =
        HostedViewer::environmentList(launchEnvironment(program->environment, {}), id);
    std::shared_ptr<PseudoTerminal> viewer;
    try {
        viewer = HostedViewer::spawn(*program, variables, configuration_.supportDirectory, columns,
                                     rows);
    } catch (const std::exception &error) {
        Log::process().error("could not attach to {}: {}", Log::pub(session),
                             Log::priv(error.what()));
    }
    return takeViewer(id, viewer, session);
}

bool ProcessManager::takeViewer(const ExecutionID &id,
                                const std::shared_ptr<PseudoTerminal> &viewer,
                                const std::string &session) {
    std::shared_ptr<OutputBuffer> buffer;
    std::shared_ptr<TerminalSlot> slot;
    ExecutionRole role = ExecutionRole::agent;
    int generation = 0;
    bool wanted = false;
    std::optional<MachineID> machine;
    std::shared_ptr<const std::atomic<bool>> screenFinal;
    bool redraws = false;
    table_.update(id, [&](Entry &entry) {
        if (entry.hosted) {
            Hosted &hosted = *entry.hosted;
            hosted.attaching = false;
            // Let go, ended or discarded meanwhile: the new viewer is not wanted any more.
            wanted = viewer && !hosted.releasing && !entry.terminal && !entry.execution.exit();
            if (wanted) {
                // A remote viewer after another redraws on a reset terminal, once it draws.
                redraws = isRemote(hosted.kind.kase()) && hosted.generation >= 1;
                hosted.generation += 1;
                hosted.lastAttachAt = clock_->now();
                hosted.session = session;
                generation = hosted.generation;
                entry.terminal = viewer;
                buffer = entry.buffer;
                slot = entry.slot;
                role = entry.execution.role();
                if (isRemote(hosted.kind.kase())) {
                    machine = hosted.kind.machine();
                    screenFinal = hosted.screenFinal;
                }
            }
        }
    });
    if (!wanted) {
        if (viewer) {
            viewer->close();
        }
        return false;
    }
    runViewer(id, viewer, {buffer, slot, std::move(screenFinal), redraws}, role, generation,
              machine);
    return true;
}

void ProcessManager::runViewer(const ExecutionID &id, const std::shared_ptr<PseudoTerminal> &viewer,
                               const ViewerScreen &screen, ExecutionRole role, int generation,
                               const std::optional<MachineID> &machine) {
    HostedViewer::OnOutput onOutput;
    if (role == ExecutionRole::agent) {
        // Each viewer reports its first output at once, however recent its predecessor's was.
        auto throttle = std::make_shared<ActivityThrottle>(clock_);
        onOutput = [hub = hub_, throttle, id] {
            if (const auto moment = throttle->moment()) {
                hub->post(Event::activity(id, *moment));
            }
        };
    }
    // Into the slot before it runs: a viewer that ends at once then finds itself there to
    // vacate, instead of being put there after its end and swallowing the input.
    screen.slot->fill(viewer);
    HostedViewer::start(
        viewer, screen.buffer, std::move(onOutput),
        [manager = weak_from_this(), id, generation](std::weak_ptr<PseudoTerminal> ended) {
            later(manager, id, [id, generation, ended](ProcessManager &self) {
                if (const auto terminal = ended.lock()) {
                    self.viewerEnded(id, generation, terminal);
                }
            });
        },
        screen.screenFinal, screen.redraws);
    // The new viewer counts in the machine's channel budget.
    if (machine)
        remote_.tellMirror(*machine);
}

void ProcessManager::viewerEnded(const ExecutionID &id, int generation,
                                 const std::shared_ptr<PseudoTerminal> &terminal) {
    terminal->close();
    std::string session;
    int failed = 0;
    // A remote viewer counts in its machine's channel budget: the mirror hears of its end.
    std::optional<MachineID> machine;
    bool connected = false;
    {
        std::lock_guard guard(lock_);
        const bool current = table_.update(id, [&](Entry &entry) {
            if (!entry.hosted || entry.hosted->generation != generation) {
                return false;
            }
            Hosted &hosted = *entry.hosted;
            entry.slot->vacate(terminal);
            if (entry.terminal == terminal) {
                entry.terminal = nullptr;
            }
            session = hosted.session;
            if (isRemote(hosted.kind.kase())) {
                machine = hosted.kind.machine();
                connected = machine && remote_.currentLink(*machine);
            }
            return true;
        });
        if (!current) {
            return;
        }
    }
    if (machine)
        remote_.tellMirror(*machine);
    const bool again = table_.update(id, [&](Entry &entry) {
        if (!entry.hosted || entry.hosted->generation != generation) {
            return false;
        }
        Hosted &hosted = *entry.hosted;
        if (entry.execution.exit() || hosted.releasing || hosted.droppedForStall) {
            return false;
        }
        if (machine && !connected) {
            // Only the remote hosting holds a machine's connection; it attaches again when the
            // machine answers again.
            Log::process().notice("{}: the viewer ended with its machine's connection",
                                  Log::pub(session));
            return false;
        }
        const Date now = clock_->now();
        if (hosted.lastAttachAt && now - *hosted.lastAttachAt > attachSeries) {
            hosted.failedAttaches = 0;
        }
        failed = ++hosted.failedAttaches;
        return true;
    });
    if (!again) {
        return;
    }
    if (failed > attachLimit) {
        Log::process().error("{}: gave up attaching after {} viewers ended", Log::pub(session),
                             Log::pub(attachLimit));
        return;
    }
    Log::process().notice("{}: the viewer ended; attaching again", Log::pub(session));
    afterWait(HostedViewer::reattachDelay(failed), id,
              [id](ProcessManager &self) { self.reattachIfDetached(id); });
}

void ProcessManager::reattachIfDetached(const ExecutionID &id) {
    std::optional<Hosted> hosted;
    std::optional<std::int32_t> pid;
    table_.read(id, [&](const Entry &entry) {
        if (entry.execution.exit() || !entry.hosted || entry.terminal ||
            entry.hosted->droppedForStall || entry.hosted->releasing) {
            return;
        }
        hosted = entry.hosted;
        if (const auto &process = entry.execution.pid()) {
            pid = process->localPID();
        }
    });
    if (!hosted) {
        return;
    }
    switch (hosted->kind.kase()) {
    case Hosted::Kind::Case::own: {
        if (!tmux_) {
            return;
        }
        // A missing or dead pane is the pane sweep's to record.
        const auto pane = tmux_->pane(hosted->session, pid);
        if (pane && !pane->isDead) {
            attach(id);
        }
        return;
    }
    case Hosted::Kind::Case::foreign:
        if (pid && ProcessHandle::runs(*pid)) {
            attach(id);
        }
        return;
    case Hosted::Kind::Case::remote: {
        bool connected = false;
        bool folderGone = false;
        {
            std::lock_guard guard(lock_);
            connected = hosted->kind.machine() && remote_.currentLink(*hosted->kind.machine());
            folderGone = connected && remote_.supportFolderKnownGone(*hosted->kind.machine());
        }
        if (!connected) {
            return;
        }
        // With the support folder gone there is no socket to reach the server by: a viewer
        // that ended may have gone with its server, and then so did the session. One that
        // outlived it is attached by the connect that makes the folder again.
        if (folderGone) {
            remote_.endGoneWithFolder(*hosted->kind.machine(), {id});
            // Asked again until it ends, a viewer is back, or the folder is made again.
            afterWait(goneFolderRecheck, id,
                      [id](ProcessManager &self) { self.reattachIfDetached(id); });
            return;
        }
        // A session whose server or pane went is the hosting ticks' to end.
        const auto there = remote_.remoteServer(*hosted->kind.machine());
        const auto pane = there ? there->pane(hosted->session) : std::nullopt;
        if (pane && !pane->isDead) {
            attach(id);
        }
        return;
    }
    case Hosted::Kind::Case::remoteForeign:
        // Only once the machine confirms that the pane still shows the same process.
        remote_.reattachForeignView(id);
        return;
    }
}

void ProcessManager::readerPaused(const ExecutionID &id, std::uint64_t pause) {
    afterWait(stallLimit_, id,
              [id, pause](ProcessManager &self) { self.stallOutlasted(id, pause); });
}

void ProcessManager::stallOutlasted(const ExecutionID &id, std::uint64_t pause) {
    std::shared_ptr<PseudoTerminal> viewer;
    std::string session;
    bool remote = false;
    const bool stalled = table_.update(id, [&](Entry &entry) {
        if (!entry.hosted || entry.execution.exit() || !entry.terminal) {
            return false;
        }
        // The same pause must have lasted the whole stall limit.
        const auto state = entry.buffer->pauseState();
        if (!state.readerPaused || state.pauseGeneration != pause) {
            return false;
        }
        entry.hosted->droppedForStall = true;
        viewer = entry.terminal;
        session = entry.hosted->session;
        remote = isRemote(entry.hosted->kind.kase());
        return true;
    });
    if (!stalled) {
        return;
    }
    Log::process().notice("{}: the view stopped reading; dropping its viewer", Log::pub(session));
    // The session itself keeps running; the viewer's ending sees the mark and starts nothing.
    if (remote) {
        viewer->drop();
    } else {
        viewer->signal(SIGKILL);
    }
}

void ProcessManager::viewCaughtUp(const ExecutionID &id) {
    const bool drained = table_.update(id, [](Entry &entry) {
        if (!entry.hosted || !entry.hosted->droppedForStall)
            return false;
        entry.hosted->droppedForStall = false;
        return !entry.execution.exit();
    });
    if (!drained) {
        return;
    }
    // A new viewer redraws the session's current screen.
    attach(id);
}

} // namespace corvane::core
