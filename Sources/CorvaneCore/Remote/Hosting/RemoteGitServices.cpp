#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"

#include "CorvaneCore/Remote/Connection/MachineConnection.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Connection/SSHCommandRunner.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "model/ProjectFileError.h"

namespace corvane::core {

namespace RemoteGitServices {

CommandResult ConnectionRunner::run(const Command &command) {
    return run(command, std::stop_token());
}

CommandResult ConnectionRunner::run(const Command &command, std::stop_token stop) {
    auto runner = make_ ? make_() : nullptr;
    if (!runner)
        throw RemoteError::notConnected();
    return runner->run(command, stop);
}

std::shared_ptr<CommandRunning> runner(std::weak_ptr<MachineConnection> connection) {
    return std::make_shared<ConnectionRunner>(
        [connection = std::move(connection)]() -> std::shared_ptr<SSHCommandRunner> {
            auto live = connection.lock();
            if (!live)
                return nullptr;
            return std::make_shared<SSHCommandRunner>(
                live->runner()->leased(RemoteChannelKind::file));
        });
}

GitService::Machine machine(const MachineID &machine, std::weak_ptr<MachineDirectory> machines) {
    GitService::Machine described;
    described.name = MachineDirectory::naming(machines, machine);
    described.isUnreachable = [machine, machines] {
        auto service = machines.lock();
        return service && service->isUnreachable(machine);
    };
    described.awayWords = &awayWords;
    return described;
}

std::optional<std::string> awayWords(const std::exception &error, const std::string &name,
                                     bool unreachable) {
    enum class Away { notConnected, unreachable, tooManyChannels, unreadable };
    std::optional<Away> away;
    std::string text;
    if (const auto *remote = dynamic_cast<const RemoteError *>(&error)) {
        switch (remote->kind()) {
        case RemoteError::Kind::notConnected:
            away = Away::notConnected;
            break;
        case RemoteError::Kind::unreachable:
            away = Away::unreachable;
            break;
        case RemoteError::Kind::refused:
            away = Away::tooManyChannels;
            break;
        case RemoteError::Kind::unreadable:
            away = Away::unreadable;
            text = remote->text();
            break;
        case RemoteError::Kind::timedOut:
            break;
        }
    } else if (const auto *files = dynamic_cast<const ProjectFileError *>(&error)) {
        if (files->kind() == ProjectFileError::Kind::machineNotConnected)
            away = Away::notConnected;
        else if (files->kind() == ProjectFileError::Kind::machineUnreachable)
            away = Away::unreachable;
        else if (files->kind() == ProjectFileError::Kind::tooManyChannels)
            away = Away::tooManyChannels;
    }
    if (!away)
        return std::nullopt;
    // A machine known to be unreachable says so rather than merely "not connected".
    if (*away == Away::notConnected && unreachable)
        away = Away::unreachable;
    switch (*away) {
    case Away::notConnected:
        return name + " is not connected";
    case Away::unreachable:
        return name + " is unreachable";
    case Away::tooManyChannels:
        return name + " has too many open terminals for git to be asked there; close one";
    case Away::unreadable:
        return name + "'s answer could not be read: " + text;
    }
    return std::nullopt;
}

} // namespace RemoteGitServices

CommandResult RemoteCommands::run(const Command &command) {
    return run(command, {});
}

CommandResult RemoteCommands::run(const Command &command, std::stop_token stop) {
    // Throws the refusal of an unexportable name before anything reaches the machine.
    const auto script =
        RemoteScript(RemoteScript::commandLine(command), RemoteToken::make("CORVANE_"));
    return remote_->run(script, command.timeout, command.outputLimit, stop).commandResult();
}

} // namespace corvane::core
