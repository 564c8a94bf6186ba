#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"

#include <functional>
#include <memory>
#include <string>

namespace corvane::core {

// One long-lived script on a remote computer, run by one local ssh child as a channel over the
// computer's master. Everything before the script's start mark (the account's login messages)
// is dropped; everything after it is handed out in the order read. The channel lives until it
// is closed: a script that ends by itself ends the output as lost.
//
// A thread of its own serves the child: it feeds the script, reads both pipes, watches the
// child's exit through a process descriptor, and sends the signals of a close.
class SSHChannel final : public RemoteChannel {
public:
    // Called with the reason when the channel was lost; on the channel's thread, after the
    // output ended. It must not wait for the channel's reader: dropping the channel, the reader
    // waits for this thread.
    using OnUnreachable = std::function<void(const std::string &reason)>;
    // Called exactly once when the channel has ended, with whether the computer refused it.
    using OnEnd = std::function<void(bool refused)>;

    // Starts ssh at once. Throws SystemError "pipe" or "spawn" when it cannot; nothing runs
    // then.
    SSHChannel(const SSHTransport &transport, const RemoteScript &script,
               OnUnreachable onUnreachable, OnEnd onEnd);
    // Closes the channel when its owner did not.
    ~SSHChannel() override;

    std::optional<Bytes> next(std::stop_token stop = {}) override;
    // Sends SIGTERM to ssh's process group (SIGKILL two seconds later) and returns once the
    // end is handled: ssh reaped, both pipes closed, onEnd called and the output finished.
    void close() override;

    pid_t pid() const;

private:
    class Process;
    std::shared_ptr<Process> process_;
};

} // namespace corvane::core
