#pragma once

#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"
#include "HeldExecutionFixture.h"
#include "HostingTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::core::testing {

using namespace std::chrono_literals;

// A machine's mirror that remembers what it was told and sends the ticks a test gives it.
class RecordingMirror final : public MachineMirroring {
public:
    std::shared_ptr<FileSystemReading> fileSystem() const override { return nullptr; }
    std::shared_ptr<FileSystemWatching> watcher() const override { return nullptr; }
    std::shared_ptr<ProcessInspecting> processInspector() const override { return nullptr; }
    void connected(MirrorSession) override {}
    void disconnected() override {}
    void remove() override {}
    Stream<MirrorProgress> progress() override { return Stream<MirrorProgress>::make().first; }
    Stream<std::monostate> channelEnded() override { return Stream<std::monostate>::make().first; }
    Stream<std::monostate> runtimeFolderGone() override {
        return Stream<std::monostate>::make().first;
    }
    void refreshNow() override {}
    void setViewerAttached(bool attached) override {
        std::lock_guard guard(lock_);
        told_.push_back(attached ? "viewer" : "no viewer");
    }
    void setHostsSessions(bool hosts) override {
        std::lock_guard guard(lock_);
        told_.push_back(hosts ? "hosts" : "hosts nothing");
    }
    Stream<HostingTick> hostingTicks() override { return cast.stream(); }

    std::vector<std::string> told() {
        std::lock_guard guard(lock_);
        return std::exchange(told_, {});
    }

    HostingTickCast cast;

private:
    std::mutex lock_;
    std::vector<std::string> told_;
};

class RemoteMachinesTest : public testing::HeldExecutionFixture {
protected:
    RemoteHostLink link(bool withTmux, std::shared_ptr<RemoteRunning> runner = nullptr) const {
        RemoteHostLink made{machine,
                            SSHTransport{},
                            runner ? runner : remote,
                            RemoteSystem::linux,
                            folder.folder.string(),
                            (folder.folder / "rt").string(),
                            {},
                            {},
                            std::nullopt,
                            mirror,
                            std::nullopt,
                            [] { return std::string("devbox"); }};
        if (withTmux)
            made.tmux = RemoteHeldTmux{tmuxProgram.string(), made.runtimeFolder + "/tmux.sock",
                                       made.runtimeFolder + "/tmux.conf", "3.3a", false};
        return made;
    }
    static RemoteHostedListing complete() { return {true, std::nullopt, {}, false}; }
    static RemoteHostedListing incomplete() { return {false, "tmux said no", {}, false}; }

    ExecutionID hold(ExecutionHost host, ExecutionRole role, std::optional<ProcessRef> pid,
                     std::optional<SessionKey> key = std::nullopt, double launchedAt = 0,
                     std::optional<ProcessManager::DirectSession> direct = std::nullopt) {
        auto held = entry(execution(std::move(host), role, std::move(pid),
                                    date::fromSecondsSinceReferenceDate(launchedAt)));
        held.session = std::move(key);
        held.direct = std::move(direct);
        const auto id = held.execution.id();
        ProcessManagerTesting::insert(*manager, std::move(held));
        return id;
    }

    // Holds an agent's run as one in the session of the machine's tmux at `socket`, the way a
    // connect that listed the session leaves it.
    ExecutionID holdHosted(const std::string &socket, const std::string &session,
                           std::int32_t pid) {
        auto made = entry(execution(ExecutionHost::remoteTmux(machine, socket, session),
                                    ExecutionRole::agent, ProcessRef::remote(machine, pid)));
        made.hosted = ProcessManager::Hosted{.kind = ProcessManager::Hosted::Kind::remote(machine),
                                             .session = session,
                                             .exitWatch = nullptr,
                                             .lastAttachAt = std::nullopt};
        const auto id = made.execution.id();
        ProcessManagerTesting::insert(*manager, std::move(made));
        return id;
    }

    // The next remote-hosting event; none only when nothing came for a long time.
    static std::optional<RemoteHostingEvent> nextEvent(Stream<RemoteHostingEvent> &events) {
        std::stop_source timeout;
        std::jthread timer([&](std::stop_token stop) {
            std::mutex lock;
            std::condition_variable_any wake;
            std::unique_lock guard(lock);
            if (!wake.wait_for(guard, stop, 10s, [] { return false; }))
                timeout.request_stop();
        });
        return events.next(timeout.get_token());
    }

    MachineID machine = MachineID::fromIdentity("linux:test-machine:uid:1");
    MachineID otherMachine = MachineID::fromIdentity("linux:another:uid:1");
    std::shared_ptr<RecordingMirror> mirror = std::make_shared<RecordingMirror>();
    std::shared_ptr<LocalShellRunner> remote = std::make_shared<LocalShellRunner>();
};

} // namespace corvane::core::testing
