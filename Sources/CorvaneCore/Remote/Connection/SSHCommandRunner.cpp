#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"

#include "CorvaneCore/Remote/Connection/SSHChannel.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/OutputPace.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {

namespace {

using namespace std::chrono_literals;

const std::string refusedChannelText =
    "the computer refused another channel: every one it allows is in use";

bool isProbeBody(const std::string &body) {
    return unicode::trimmingWhitespace(body) == "true";
}

bool isCancellation(const std::exception &error, const std::stop_token &stop) {
    if (stop.stop_requested() || dynamic_cast<const RemoteCancelled *>(&error))
        return true;
    const auto *system = dynamic_cast<const SystemError *>(&error);
    return system && system->operation() == "run" && system->message() == "cancelled";
}

// Splits at every line break: line feed, vertical tab, form feed, carriage return, U+0085,
// U+2028 and U+2029.
std::vector<std::string> lineBreakPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            breakLength = 1;
        else if (text.compare(index, 2, "\xC2\x85") == 0)
            breakLength = 2;
        else if (text.compare(index, 3, "\xE2\x80\xA8") == 0 ||
                 text.compare(index, 3, "\xE2\x80\xA9") == 0)
            breakLength = 3;
        if (breakLength == 0) {
            current += c;
            continue;
        }
        pieces.push_back(std::move(current));
        current.clear();
        index += breakLength - 1;
    }
    pieces.push_back(std::move(current));
    return pieces;
}

} // namespace

SSHCommandRunner::SSHCommandRunner(SSHTransport transport, std::shared_ptr<CommandRunning> local,
                                   Admits admits, ReportUnreachable onUnreachable,
                                   bool ownConnection, std::shared_ptr<RemoteChannelBudget> budget)
    : transport_(std::move(transport)), local_(std::move(local)), admits_(std::move(admits)),
      reportUnreachable_(std::move(onUnreachable)), ownConnection_(ownConnection),
      budget_(ownConnection ? nullptr : std::move(budget)) {}

SSHCommandRunner SSHCommandRunner::leased(RemoteChannelKind kind) const {
    SSHCommandRunner copy = *this;
    copy.kind_ = kind;
    return copy;
}

std::shared_ptr<RemoteRunning> SSHCommandRunner::leasing(RemoteChannelKind kind) {
    return std::make_shared<SSHCommandRunner>(leased(kind));
}

bool SSHCommandRunner::admitted() const {
    return !admits_ || admits_();
}

void SSHCommandRunner::report(const Unanswered &unanswered) const {
    if (reportUnreachable_)
        reportUnreachable_(unanswered);
}

RemoteChannelKind SSHCommandRunner::leaseKind(bool isProbe) const {
    if (kind_)
        return *kind_;
    return isProbe ? RemoteChannelKind::probe : RemoteChannelKind::script;
}

// The ssh command that runs the script on its channel: the script comes in on standard input.
Command SSHCommandRunner::commandFor(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                     std::int64_t outputLimit,
                                     std::shared_ptr<OutputPace> outputPace,
                                     std::shared_ptr<OutputPace> inputPace) const {
    Command command;
    command.executable = transport_.executable;
    const std::string remoteCommand(RemoteScript::entryCommand);
    command.arguments = ownConnection_ ? transport_.ownConnectionArguments(remoteCommand)
                                       : transport_.channelArguments(remoteCommand, false);
    command.environment = transport_.environment;
    command.inheritsEnvironment = true;
    command.timeout = timeout;
    command.outputLimit = outputLimit + outputHeadroom;
    command.standardInput = script.data();
    command.outputPace = std::move(outputPace);
    command.inputPace = std::move(inputPace);
    return command;
}

RemoteRunResult SSHCommandRunner::run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                      std::int64_t outputLimit, std::stop_token stop) {
    return run(script, timeout, outputLimit, nullptr, nullptr, stop);
}

RemoteRunResult SSHCommandRunner::run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                      std::int64_t outputLimit,
                                      std::shared_ptr<OutputPace> outputPace,
                                      std::stop_token stop) {
    return run(script, timeout, outputLimit, std::move(outputPace), nullptr, stop);
}

RemoteRunResult SSHCommandRunner::run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                      std::int64_t outputLimit,
                                      std::shared_ptr<OutputPace> outputPace,
                                      std::shared_ptr<OutputPace> inputPace, std::stop_token stop) {
    if (!admitted())
        throw RemoteError::notConnected();
    const bool isProbe = isProbeBody(script.body);
    std::shared_ptr<RemoteChannelLease> lease;
    if (budget_)
        lease = budget_->lease(leaseKind(isProbe), timeout, stop);
    const auto giveBack = [&](bool timedOut) {
        if (lease)
            lease->release(timedOut);
    };
    const auto started = ContinuousClock::now();

    const Command command =
        commandFor(script, timeout, outputLimit, std::move(outputPace), std::move(inputPace));
    CommandResult result;
    try {
        result = local_->run(command, stop);
    } catch (const std::exception &error) {
        if (isCancellation(error, stop)) {
            giveBack(true);
            throw RemoteCancelled();
        }
        const bool spawnFailed = isSpawnFailure(error);
        const std::string why = reason(error, timeout);
        try {
            report({why, isProbe});
        } catch (...) {
        }
        giveBack(!spawnFailed);
        if (spawnFailed || isProbe || !admitted())
            throw RemoteError::unreachable(why);
        throw RemoteError::timedOut(timeout);
    }

    const auto elapsed = ContinuousClock::now() - started;
    const std::string errorText = result.errorText();
    const auto last = lastLine(errorText);
    const auto output = RemoteScript::output(result.standardOutput, script.startMark);
    const auto normal = [&](std::int32_t status) {
        RemoteRunResult run;
        run.exitStatus = status;
        run.output = *output;
        run.isTruncated = result.isTruncated;
        if (static_cast<std::int64_t>(run.output.size()) > outputLimit) {
            run.output.resize(static_cast<std::size_t>(std::max<std::int64_t>(outputLimit, 0)));
            run.isTruncated = true;
        }
        run.errorText = errorText;
        run.elapsed = elapsed;
        run.outputSpan = result.outputSpan;
        return run;
    };
    const auto lost = [&](const std::string &fallback) {
        const std::string why = last.value_or(fallback);
        report({why, isProbe});
        giveBack(false);
        return RemoteError::unreachable(why);
    };

    if (!output) {
        if (result.exitCode != 255) {
            giveBack(false);
            std::string text =
                "the script did not start (exit " + std::to_string(result.exitCode) + ")";
            if (last)
                text += ": " + *last;
            throw RemoteError::unreadable(text);
        }
        if (SSHTransport::isRefusedSession(errorText)) {
            if (budget_)
                budget_->noteRefused();
            giveBack(false);
            if (!isProbe)
                throw RemoteError::refused(refusedChannelText);
            RemoteRunResult refused;
            refused.errorText = errorText;
            refused.elapsed = elapsed;
            return refused;
        }
        throw lost("ssh exited 255");
    }
    if (result.exitCode == 255 && (ownConnection_ || !masterAnswers()))
        throw lost("the connection ended");
    giveBack(false);
    return normal(result.exitCode);
}

std::unique_ptr<RemoteChannel> SSHCommandRunner::open(const RemoteScript &script) {
    if (ownConnection_)
        throw RemoteError::refused("a channel is only ever opened over the master");
    if (!admitted())
        throw RemoteError::notConnected();
    std::shared_ptr<RemoteChannelLease> lease;
    if (budget_)
        lease = budget_->lease(kind_.value_or(RemoteChannelKind::watch), defaultTimeout);
    auto budget = budget_;
    auto reportUnreachable = reportUnreachable_;
    try {
        return std::make_unique<SSHChannel>(
            transport_, script,
            [reportUnreachable](const std::string &reason) {
                if (reportUnreachable)
                    reportUnreachable({reason, false});
            },
            [budget, lease](bool refused) {
                if (refused && budget)
                    budget->noteRefused();
                if (lease)
                    lease->release(false);
            });
    } catch (const std::exception &error) {
        if (lease)
            lease->release(false);
        throw RemoteError::unreachable(std::string("ssh could not be started: ") + error.what());
    }
}

CommandResult SSHCommandRunner::run(const Command &command) {
    return run(command, std::stop_token());
}

CommandResult SSHCommandRunner::run(const Command &command, std::stop_token stop) {
    if (command.standardInput)
        throw RemoteError::refused("a command's standard input is not sent to a computer");
    Command copy = command;
    std::erase_if(copy.environment,
                  [](const auto &entry) { return !RemoteQuoting::isPortableName(entry.first); });
    copy.standardInput.reset();
    copy.outputPace.reset();
    copy.inputPace.reset();
    std::optional<RemoteScript> script;
    try {
        script = RemoteScript::running(copy, RemoteToken::make("CORVANE_"));
    } catch (const RemoteScript::CommandLineRefusal &refusal) {
        throw RemoteError::refused(refusal.what());
    }
    return run(*script, command.timeout, command.outputLimit, stop).commandResult();
}

bool SSHCommandRunner::masterAnswers() const {
    Command check;
    check.executable = transport_.executable;
    check.arguments = transport_.checkArguments();
    check.environment = transport_.environment;
    check.inheritsEnvironment = true;
    check.timeout = 5s;
    check.outputLimit = 16 * 1024 * 1024;
    try {
        return local_->run(check).exitCode == 0;
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<std::string> SSHCommandRunner::lastLine(std::string_view text) {
    std::optional<std::string> last;
    for (auto &piece : lineBreakPieces(text)) {
        const auto first = piece.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue;
        const auto end = piece.find_last_not_of(" \t");
        last = piece.substr(first, end - first + 1);
    }
    return last;
}

bool SSHCommandRunner::isSpawnFailure(const std::exception &error) {
    const auto *system = dynamic_cast<const SystemError *>(&error);
    return system && system->operation() == "spawn";
}

std::string SSHCommandRunner::reason(const std::exception &error,
                                     std::chrono::nanoseconds timeout) {
    if (const auto *system = dynamic_cast<const SystemError *>(&error);
        system && system->operation() == "spawn")
        return "ssh could not be started: " + system->message().value_or(system->description());
    return RemoteError::noAnswer(timeout);
}

} // namespace corvane::core
