#pragma once

#include "model/CommandRunning.h"

#include <chrono>
#include <memory>
#include <stop_token>

namespace corvane::core {

class ChildAftercare;

// Runs commands on this computer, each as a child process in a process group of its own that
// inherits only standard input, output and error. The calling thread serves the run: one poll
// loop over the child's pipes, its exit and its timers, which a stop request wakes at once.
//
// Failures are SystemErrors whose path is the command's executable: "spawn" with the error
// number when a pipe cannot be made or the program cannot be started (missing, not executable,
// working folder missing); "run" with code 0 and the text "timed out" when the command's
// timeout passed, or "cancelled" when the caller asked to stop. In both cases the whole process
// group gets SIGTERM, then SIGKILL two seconds later.
//
// Copies share the care of children that outlive their run (a group still to be killed, a
// child still to be reaped); the last copy to go sends what is still due and reaps what it can.
class SystemCommandRunner final : public CommandRunning {
public:
    // `drainGrace`: how long reading goes on after the child has exited while some other
    // process (a background grandchild) still holds its output open. A stop requested on
    // `ending` (the program's quit) stops every run of this runner and its copies, under way or
    // to come, as the caller's own stop does.
    explicit SystemCommandRunner(std::chrono::nanoseconds drainGrace, std::stop_token ending = {});

    CommandResult run(const Command &command) override;
    // A stop requested before the program was started prevents the start and throws
    // "cancelled" at once.
    CommandResult run(const Command &command, std::stop_token stop) override;

private:
    std::chrono::nanoseconds drainGrace_;
    std::stop_token ending_;
    std::shared_ptr<ChildAftercare> aftercare_;
};

} // namespace corvane::core
