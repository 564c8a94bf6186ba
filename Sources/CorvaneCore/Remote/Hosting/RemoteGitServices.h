#pragma once

#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Remote/Hosting/MachineDirectory.h"
#include "model/CommandRunning.h"
#include "model/MachineID.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::core {

class MachineConnection;
class RemoteRunning;
class SSHCommandRunner;

// Adapters that let services written against CommandRunning (git, tmux control) run on a
// machine over its ssh connection.
namespace RemoteGitServices {

// Runs every command over a runner it asks its `make` for anew; without one it throws
// RemoteError notConnected. The runner's errors pass through unchanged.
class ConnectionRunner final : public CommandRunning {
public:
    using Make = std::function<std::shared_ptr<SSHCommandRunner>()>;

    explicit ConnectionRunner(Make make) : make_(std::move(make)) {}

    CommandResult run(const Command &command) override;
    CommandResult run(const Command &command, std::stop_token stop) override;

private:
    Make make_;
};

// A runner over the machine's current master, its channels counted as file channels; the
// connection is held weakly, so commands fail as not connected once it is gone.
std::shared_ptr<CommandRunning> runner(std::weak_ptr<MachineConnection> connection);

// The machine as the git service describes it: its name ("the computer" once the service
// no longer knows it) and whether it is unreachable, asked of the service (held weakly) anew
// each time, and how a run that failed because the machine is away is told.
GitService::Machine machine(const MachineID &machine, std::weak_ptr<MachineDirectory> machines);

// The message for a git run that failed because the machine named `name` is away (not
// connected, unreachable, out of channels, or its answer unreadable); nothing for any other
// failure, a time-out among them. `unreachable`: the machine is known to be unreachable now.
std::optional<std::string> awayWords(const std::exception &error, const std::string &name,
                                     bool unreachable);

} // namespace RemoteGitServices

// A CommandRunning that runs each command on a machine as a script over its runner; a command
// whose environment has a name a POSIX shell cannot export is refused before anything is sent.
class RemoteCommands final : public CommandRunning {
public:
    explicit RemoteCommands(std::shared_ptr<RemoteRunning> remote) : remote_(std::move(remote)) {}

    CommandResult run(const Command &command) override;
    CommandResult run(const Command &command, std::stop_token stop) override;

    const std::shared_ptr<RemoteRunning> &remote() const { return remote_; }

private:
    std::shared_ptr<RemoteRunning> remote_;
};

} // namespace corvane::core
