#pragma once

#include "CorvaneCore/System/UniqueFd.h"
#include "model/Date.h"
#include "model/ProcessInspecting.h"

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace corvane::core {

// A handle on one process of this computer, taken by its pid. Whatever becomes of the pid
// afterwards, the handle keeps naming that very process, so a signal sent through it never
// reaches a process that got the pid later. A process is proved to be the one that was meant
// while the handle is held (by its start time, or by tmux naming it as a pane's process), and
// only then signalled.
class ProcessHandle {
public:
    // The process that has the pid now; absent when there is none or it cannot be opened.
    static std::optional<ProcessHandle> open(pid_t pid);

    // Whether a process has the pid and has not ended. One that has ended but waits to be
    // collected by its parent (a zombie) has ended: tmux, for one, may leave a pane's process
    // uncollected until another child of it ends.
    static bool runs(pid_t pid);

    pid_t pid() const { return pid_; }

    // Whether the process has ended (it may still wait to be collected by its parent).
    bool hasEnded() const;
    // Waits until the process has ended, at most `limit`; whether it has.
    bool waitForEnd(std::chrono::milliseconds limit) const;

    // The start time the inspector reads for the pid, but only when it is this process's:
    // absent when it cannot be read or the process ended while it was read, as the pid may then
    // have named another process already.
    std::optional<Date> startTime(ProcessInspecting &inspector) const;

    // Signals the process itself; false when that fails (for one, because it has ended).
    bool signal(int number) const;
    // Signals the process group that this process leads (the group's id is its pid). False
    // when the process has ended, since its pid may by now name someone else's group, or when
    // the call fails.
    bool signalGroup(int number) const;
    // The group, and the process itself when the group cannot be signalled.
    bool signalGroupOrProcess(int number) const;

private:
    ProcessHandle(pid_t pid, UniqueFd descriptor) : pid_(pid), descriptor_(std::move(descriptor)) {}

    pid_t pid_;
    UniqueFd descriptor_;
};

} // namespace corvane::core
