#pragma once

#include "CorvaneCore/Remote/Connection/RemoteChannelBudget.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Connection/SSHTransport.h"
#include "model/CommandRunning.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// The one way anything runs on a remote machine: each run is one ssh on this computer, through
// the local command runner, whose remote command is "exec /bin/sh -s" and whose standard input
// carries the script. It leases a channel from the machine's budget and gives it back exactly
// once, tells ssh's own failures from the script's exit status, asks the master whether it
// still answers when that is in doubt, and reports every script the machine did not answer.
// Copies share the budget and the callbacks; a runner keeps no state between runs.
class SSHCommandRunner final : public RemoteRunning, public CommandRunning {
public:
    // A script the machine did not answer.
    struct Unanswered {
        std::string reason;
        bool wasProbe = false;
        bool operator==(const Unanswered &) const = default;
    };
    // Whether the machine accepts work now; asked before every run and open. Any thread.
    using Admits = std::function<bool()>;
    // Told of every script the machine did not answer, on the thread that ran it or, for a
    // channel, on the channel's own thread: it hands the work on and returns at once.
    using ReportUnreachable = std::function<void(const Unanswered &)>;

    static constexpr std::chrono::seconds defaultTimeout{20};
    static constexpr std::int64_t outputHeadroom = 256 * 1024;

    // `ownConnection`: each run makes a connection of its own instead of a channel over the
    // master; such a runner never leases (a budget given with it is dropped) and never opens.
    SSHCommandRunner(SSHTransport transport, std::shared_ptr<CommandRunning> local,
                     Admits admits = {}, ReportUnreachable onUnreachable = {},
                     bool ownConnection = false,
                     std::shared_ptr<RemoteChannelBudget> budget = nullptr);

    const SSHTransport &transport() const { return transport_; }
    SSHCommandRunner leased(RemoteChannelKind kind) const;

    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::stop_token stop = {}) override;
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                        std::stop_token stop = {}) override;
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                        std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                        std::shared_ptr<OutputPace> inputPace, std::stop_token stop = {}) override;
    std::unique_ptr<RemoteChannel> open(const RemoteScript &script) override;
    std::shared_ptr<RemoteRunning> leasing(RemoteChannelKind kind) override;
    std::shared_ptr<RemoteChannelBudget> channelBudget() const override { return budget_; }

    // Runs a command on the machine: its environment keeps only exportable names, it gets no
    // standard input (a command with one is refused), and its output is the script's answer.
    CommandResult run(const Command &command) override;
    CommandResult run(const Command &command, std::stop_token stop) override;

    // Whether the machine's master answers ssh -O check within 5 s.
    bool masterAnswers() const;

    // The last line of the text that is not empty once trimmed of spaces and tabs, trimmed.
    static std::optional<std::string> lastLine(std::string_view text);
    // "ssh could not be started: " and the cause for a failed spawn; otherwise the no-answer
    // text of the time-out.
    static std::string reason(const std::exception &error, std::chrono::nanoseconds timeout);
    // Whether the local runner failed to start ssh at all.
    static bool isSpawnFailure(const std::exception &error);

private:
    Command commandFor(const RemoteScript &script, std::chrono::nanoseconds timeout,
                       std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                       std::shared_ptr<OutputPace> inputPace) const;
    RemoteChannelKind leaseKind(bool isProbe) const;
    bool admitted() const;
    void report(const Unanswered &unanswered) const;

    SSHTransport transport_;
    std::shared_ptr<CommandRunning> local_;
    Admits admits_;
    ReportUnreachable reportUnreachable_;
    bool ownConnection_;
    std::shared_ptr<RemoteChannelBudget> budget_;
    std::optional<RemoteChannelKind> kind_;
};

} // namespace corvane::core
