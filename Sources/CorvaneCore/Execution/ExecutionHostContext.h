#pragma once

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Execution/ExecutionTable.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneCore/System/OutputBuffer.h"
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/WallClock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

// What an execution host (the executions on this computer, or on other ones) needs of the one
// that owns it: the clock and tmux, the holding of sessions and the announcing of executions,
// and work for later. The process manager is the one owner; a test may give a host another.
//
// Every step may be called from any thread, with none of the owner's locks held; none of them
// throws. A host lives exactly as long as its owner, so work handed to `runLater` may refer to
// the host; a callback that can outlive the owner (a thread, a history control) keeps
// `lifetime` and locks it before it touches the host.
class ExecutionHostContext {
public:
    using Hosted = ExecutionTable::Hosted;

    virtual ~ExecutionHostContext() = default;

    // --- What the owner was made with ---

    virtual const std::shared_ptr<Clock> &clock() const = 0;
    // What pauses between checks are measured on: this computer's monotonic clock unless the
    // owner was given another, so that a wall clock set back or on stretches none of them.
    virtual const WallClock &monotonicClock() const = 0;
    // The application's tmux on this computer; absent when sessions run in pseudo-terminals.
    virtual const std::optional<TmuxServer> &tmux() const = 0;
    virtual const CoreConfiguration &configuration() const = 0;
    // Where the execution's launch folder lies, whether or not it exists.
    virtual std::filesystem::path launchDirectory(const ExecutionID &id) const = 0;
    // Expires as the owner goes.
    virtual std::weak_ptr<const void> lifetime() const = 0;

    // --- Announcing ---

    // The execution's events wait from here until `postStarted` (which lets them out after its
    // start), `discardHeld` or `withdrawLaunch`.
    virtual void holdBack(const ExecutionID &id) = 0;
    virtual void discardHeld(const ExecutionID &id) = 0;
    // Announces the start (an agent's only; what waited goes out for every role).
    virtual void postStarted(const Execution &execution) = 0;
    // Announces the end, as the execution's role calls it.
    virtual void postEnded(const Execution &execution) = 0;
    // Takes back what a launch that failed before its start was announced left: its entry and
    // its held-back events. What runs it is the caller's to end.
    virtual void withdrawLaunch(const ExecutionID &id) = 0;

    // --- Holding and running ---

    // Holds a session of the application's tmux on this computer (`server`), whose history is
    // scrolled there.
    virtual void hold(const Execution &execution, const std::string &session,
                      const std::optional<std::filesystem::path> &supportDirectory,
                      const TmuxServer &server, const std::optional<SessionKey> &key) = 0;
    // Holds a session of any kind: enters it into the table, attaches its first viewer and
    // watches for its end.
    virtual void hold(const Execution &execution, Hosted::Kind kind, const std::string &session,
                      const std::optional<std::filesystem::path> &supportDirectory,
                      std::optional<HistoryControl> history,
                      const std::optional<SessionKey> &key) = 0;
    // Starts the pseudo-terminal of an execution already in the table: its output fills the
    // buffer (an agent's also reports activity) and its end is recorded.
    virtual void startTerminal(PseudoTerminal &terminal, const ExecutionID &execution,
                               std::shared_ptr<OutputBuffer> buffer, ExecutionRole role) = 0;
    // Attaches a viewer to a held session; false when none started.
    virtual bool attach(const ExecutionID &id) = 0;
    // The process of a view of the person's tmux on this computer ended.
    virtual void foreignProcessExited(const ExecutionID &id, const std::string &closing,
                                      std::shared_ptr<const TmuxNavigator> navigator) = 0;

    // --- Later ---

    // Runs `work` on the lane (one item at a time, in order) once `delay` has passed on the
    // clock, unless the owner is gone by then; the owner stays while it runs. `work` may wait.
    virtual void runLater(std::chrono::nanoseconds delay, const std::string &lane,
                          std::function<void()> work) = 0;

protected:
    ExecutionHostContext() = default;
    ExecutionHostContext(const ExecutionHostContext &) = default;
    ExecutionHostContext &operator=(const ExecutionHostContext &) = default;
};

} // namespace corvane::core
