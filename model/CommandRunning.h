#pragma once

#include "model/Command.h"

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
};

} // namespace corvane
