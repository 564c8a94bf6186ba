#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/MachineID.h"
#include "model/Stream.h"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane::core {
class GitObserving;
class MachineService;
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

// What the interface needs of the remote machines service: its statuses, the news that this
// computer woke, adding (hosts, the check, sign-in), editing and removing a computer. The calls
// may block; the models make them off the main thread.
class MachineServicePort {
public:
    virtual ~MachineServicePort() = default;

    // Complete lists of every computer's status; a reader that falls behind sees the newest.
    virtual Stream<std::vector<core::MachineStatus>> statuses() = 0;
    virtual void systemDidWake() = 0;
    // Throws what the service throws (an unknown computer, sessions still running).
    virtual void remove(const MachineID &machine, bool stoppingSessions) = 0;
    // Whether a folder exists on the computer; a computer that cannot be asked answers unknown.
    virtual core::RemoteFolderAnswer folder(const std::string &path, const MachineID &machine) = 0;
    // Makes a folder there; throws a ProjectFileError.
    virtual void makeFolder(const std::string &path, const MachineID &machine) = 0;
    // Asks the computer to connect now; the outcome shows in its status. A port without
    // connections of its own (a test's) leaves it.
    virtual void connect(const MachineID &) {}
    // The computer's own git service; none while it cannot offer one (not connected, no git).
    virtual std::shared_ptr<core::GitObserving> git(const MachineID &) { return nullptr; }
    // The computer's files; none while it is not connected.
    virtual std::shared_ptr<core::ProjectFileSystem> files(const MachineID &) { return nullptr; }

    // Adding a computer: the person's ssh hosts, the check of a destination (a stream of its
    // lines, then its verdict), the interactive sign-in and the add itself. A port that cannot
    // add answers no hosts, an ended check and refuses the add.
    virtual std::vector<std::string> sshConfigHosts() { return {}; }
    virtual Stream<core::MachineCheckEvent> check(const std::string &destination);
    virtual core::SignInCommand signIn(const std::string &destination);
    // Throws MachineServiceError notChecked or alreadyAdded.
    virtual MachineID add(const std::string &destination, const std::string &name,
                          const std::string &icon);
    virtual void disconnect(const MachineID &) {}
    // Throws MachineServiceError unknownMachine or, for a destination, unusableDestination.
    virtual void update(const MachineID &machine, const core::MachineChange &change);
    virtual core::RemoteExecutableCheck
    checkExecutable(const std::string &path, ProviderID provider, const MachineID &machine);
    // What removing would touch, asked before the person confirms.
    virtual core::MachineRemoval removal(const MachineID &machine);
};

// The way to a port for work off the main thread that may run after the port's holder is gone:
// the holder closes it before the port goes, and a call after that finds no port. Safe to use
// from any thread.
class MachineServiceGuard {
public:
    explicit MachineServiceGuard(MachineServicePort &port) : port_(&port) {}

    // `f(port)` while the guard is open, holding it open meanwhile; nothing once it was closed.
    // What `f` throws reaches the caller.
    template <class F>
    auto with(F f) -> std::optional<std::invoke_result_t<F, MachineServicePort &>> {
        const std::shared_lock lock(mutex_);
        if (!port_)
            return std::nullopt;
        return f(*port_);
    }
    // Whether the call was made.
    template <class F> bool run(F f) {
        return with([&](MachineServicePort &port) {
                   f(port);
                   return true;
               })
            .has_value();
    }
    // Waits for the calls under way; later ones find nothing.
    void close() {
        const std::unique_lock lock(mutex_);
        port_ = nullptr;
    }

private:
    std::shared_mutex mutex_;
    MachineServicePort *port_;
};

// The port over the application's remote machines service.
class MachineServiceAdapter final : public MachineServicePort {
public:
    explicit MachineServiceAdapter(core::MachineService &service) : service_(service) {}

    Stream<std::vector<core::MachineStatus>> statuses() override;
    void systemDidWake() override;
    void remove(const MachineID &machine, bool stoppingSessions) override;
    core::RemoteFolderAnswer folder(const std::string &path, const MachineID &machine) override;
    void makeFolder(const std::string &path, const MachineID &machine) override;
    void connect(const MachineID &machine) override;
    std::shared_ptr<core::GitObserving> git(const MachineID &machine) override;
    std::shared_ptr<core::ProjectFileSystem> files(const MachineID &machine) override;
    std::vector<std::string> sshConfigHosts() override;
    Stream<core::MachineCheckEvent> check(const std::string &destination) override;
    core::SignInCommand signIn(const std::string &destination) override;
    MachineID add(const std::string &destination, const std::string &name,
                  const std::string &icon) override;
    void disconnect(const MachineID &machine) override;
    void update(const MachineID &machine, const core::MachineChange &change) override;
    core::RemoteExecutableCheck checkExecutable(const std::string &path, ProviderID provider,
                                                const MachineID &machine) override;
    core::MachineRemoval removal(const MachineID &machine) override;

private:
    core::MachineService &service_;
};

} // namespace corvane::ui
