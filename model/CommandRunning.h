#pragma once

#include "model/Command.h"

#include <stop_token>

namespace corvane {

// Runs programs to completion, on this computer or on a remote one over its connection.
// Implementations are safe to call from many threads at once; each call blocks until the
// program has exited.
class CommandRunning {
public:
    virtual ~CommandRunning() = default;

    // A program that started and exited yields its result whatever its exit status. Failing to
    // start it, running past its timeout and a broken transport throw the implementation's own
    // error; output gathered before such a failure is not returned.
    virtual CommandResult run(const Command &command) = 0;

    // The same, for a caller that may give up waiting: once a stop is requested, an
    // implementation that can stop its program does so and throws its own "cancelled" error.
    // One that cannot lets the program run to its end, which is what this default does.
    virtual CommandResult run(const Command &command, std::stop_token stop) {
        static_cast<void>(stop);
        return run(command);
    }
};

} // namespace corvane
