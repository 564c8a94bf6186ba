#pragma once

#include "CorvaneCore/Remote/MachineContracts.h"

#include "model/MachineID.h"
#include "model/Stream.h"

#include <memory>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <vector>

namespace corvane::core {
class GitObserving;
class MachineService;
class ProjectFileSystem;
} // namespace corvane::core

namespace corvane::ui {

// What the machines model needs of the remote machines service: its statuses, the news that
// this computer woke, and removing a computer. The calls may block; the model makes them off
// the main thread.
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

private:
    core::MachineService &service_;
};

} // namespace corvane::ui
