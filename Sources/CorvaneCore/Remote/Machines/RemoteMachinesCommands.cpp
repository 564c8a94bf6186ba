#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Remote/Connection/SSHConfigHosts.h"
#include "CorvaneCore/Remote/Files/RemoteProjectFileSystem.h"
#include "CorvaneCore/Remote/Hosting/RemoteGitServices.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "model/Unicode.h"

#include <fstream>
#include <sstream>

namespace corvane::core {

namespace {

std::string trimmedWhitespace(const std::string &text) {
    const auto isSpace = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

} // namespace

SignInCommand RemoteMachines::signIn(const std::string &destination) {
    std::map<std::string, std::string> environment;
    {
        std::lock_guard guard(lock_);
        if (knownEnvironment_)
            environment = *knownEnvironment_;
    }
    SSHTransport transport{parts_.configuration.ssh, destination,
                           parts_.configuration.controlDirectory, std::move(environment)};
    return MachineConnection::signIn(transport, parts_.local,
                                     [weak = weak_from_this(), destination] {
                                         if (const auto service = weak.lock())
                                             service->signedIn(destination);
                                     });
}

void RemoteMachines::signedIn(const std::string &destination) {
    std::vector<std::shared_ptr<MachineConnection>> waiting;
    {
        std::lock_guard guard(lock_);
        for (const auto &[id, entry] : entries_) {
            if (entry->machine.destination != destination)
                continue;
            const auto &state = entry->state;
            const bool waitsForSignIn = state.kind == MachineState::Kind::needsYou &&
                                        state.attention.kind == MachineAttention::Kind::signIn;
            if (waitsForSignIn || state.kind == MachineState::Kind::unreachable)
                waiting.push_back(entry->connection);
        }
    }
    for (const auto &connection : waiting)
        connection->connect();
}

void RemoteMachines::connect(const MachineID &machine) {
    if (const auto found = entry(machine))
        found->connection->connect();
}

void RemoteMachines::disconnect(const MachineID &machine) {
    if (const auto found = entry(machine))
        found->connection->disconnect();
}

void RemoteMachines::update(const MachineID &machine, const MachineChange &change) {
    const auto found = entry(machine);
    if (!found)
        throw MachineServiceError::unknownMachine(machine);
    Machine changed = [&] {
        std::lock_guard guard(lock_);
        return found->machine;
    }();
    std::visit(
        [&](const auto &edit) {
            using Edit = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<Edit, MachineChange::Name>) {
                changed.name = edit.name;
            } else if constexpr (std::is_same_v<Edit, MachineChange::Icon>) {
                changed.icon = edit.icon;
            } else if constexpr (std::is_same_v<Edit, MachineChange::Destination>) {
                if (!SSHTransport::isUsableDestination(edit.destination))
                    throw MachineServiceError::unusableDestination(edit.destination);
                changed.destination = edit.destination;
            } else if constexpr (std::is_same_v<Edit, MachineChange::AutoConnect>) {
                changed.autoConnect = edit.autoConnect;
            } else {
                const auto path = edit.path ? trimmedWhitespace(*edit.path) : std::string();
                if (path.empty())
                    changed.executables.erase(edit.provider);
                else
                    changed.executables[edit.provider] = path;
            }
        },
        change.value);
    parts_.store->saveMachine(changed);
    std::shared_ptr<MachineConnection> connection;
    {
        std::lock_guard guard(lock_);
        if (const auto current = entries_.find(machine); current != entries_.end()) {
            current->second->machine = changed;
            connection = current->second->connection;
        }
    }
    if (connection)
        connection->update(changed);
    publish();
}

std::vector<std::string> RemoteMachines::sshConfigHosts() {
    std::ifstream file(parts_.configuration.sshConfig, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad() || !unicode::isValidUtf8(text.str()))
        return {};
    return SSHConfigHosts::hosts(text.str());
}

std::optional<std::string> RemoteMachines::displayName(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    if (found == entries_.end())
        return std::nullopt;
    return found->second->machine.name;
}

bool RemoteMachines::isUnreachable(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    return found != entries_.end() && found->second->state.kind == MachineState::Kind::unreachable;
}

std::shared_ptr<ProjectFileSystem> RemoteMachines::files(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    if (found == entries_.end() || removing_.contains(machine) ||
        found->second->state.kind == MachineState::Kind::off ||
        !found->second->files->hasConnected())
        return nullptr;
    return found->second->files;
}

RemoteFolderAnswer RemoteMachines::folder(const std::string &path, const MachineID &machine) {
    const auto found = entry(machine);
    if (!found)
        return {RemoteFolderAnswer::Unknown{"no such computer"}};
    std::string name;
    {
        std::lock_guard guard(lock_);
        name = found->machine.name;
        if (found->state.kind != MachineState::Kind::connected)
            return {RemoteFolderAnswer::Unknown{name + " is not connected"}};
    }
    return MachineReading::folder(*found->connection->runner(), path, name);
}

RemoteExecutableCheck RemoteMachines::checkExecutable(const std::string &path, ProviderID provider,
                                                      const MachineID &machine) {
    const auto found = entry(machine);
    if (!found)
        return {RemoteExecutableCheck::Unknown{"no such computer"}};
    std::string name;
    RemoteConnectReport report;
    {
        std::lock_guard guard(lock_);
        name = found->machine.name;
        if (found->state.kind != MachineState::Kind::connected || !found->session)
            return {RemoteExecutableCheck::Unknown{name + " is not connected"}};
        report = found->session->report;
    }
    return MachineReading::executable(*found->connection->runner(), report, path, provider, name);
}

} // namespace corvane::core

namespace corvane::core {

std::shared_ptr<GitService> RemoteMachines::git(const MachineID &machine) {
    std::string gitPath;
    std::weak_ptr<MachineConnection> connection;
    std::shared_ptr<GitMachineWatching> watcher;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(machine);
        if (found == entries_.end() || removing_.contains(machine))
            return nullptr;
        const Entry &entry = *found->second;
        if (!entry.facts || !entry.facts->gitPath || entry.state.kind == MachineState::Kind::off)
            return nullptr;
        gitPath = *entry.facts->gitPath;
        if (const auto kept = gitServices_.find(machine);
            kept != gitServices_.end() && kept->second.gitPath == gitPath)
            return kept->second.service;
        connection = entry.connection;
        if (entry.mirror)
            watcher = entry.mirror->fileWatcher();
    }
    auto runner = RemoteGitServices::runner(connection);
    GitService::Machine described =
        RemoteGitServices::machine(machine, std::weak_ptr<MachineDirectory>(shared_from_this()));
    described.watcher = std::move(watcher);
    described.writes = [weak = weak_from_this(), machine]() -> std::optional<Stream<std::string>> {
        const auto service = weak.lock();
        const auto files =
            service ? std::dynamic_pointer_cast<RemoteProjectFileSystem>(service->files(machine))
                    : nullptr;
        if (!files)
            return std::nullopt;
        return files->writes();
    };
    auto service = GitService::remote(std::move(described), *runner, GitCommands::machine(gitPath),
                                      *parts_.clock);
    std::shared_ptr<GitService> replaced;
    {
        std::lock_guard guard(lock_);
        auto &kept = gitServices_[machine];
        if (kept.service && kept.gitPath == gitPath)
            return kept.service;
        replaced = std::move(kept.service);
        kept = GitEntry{gitPath, runner, service};
    }
    if (replaced)
        replaced->stop();
    return service;
}

void RemoteMachines::gitConnected(const MachineID &machine) {
    std::shared_ptr<GitService> service;
    {
        std::lock_guard guard(lock_);
        if (const auto kept = gitServices_.find(machine); kept != gitServices_.end())
            service = kept->second.service;
    }
    if (service)
        service->machineConnected();
}

} // namespace corvane::core
