/*
 * Stands in for the computers' service with fixed answers, so that views can be drawn without a
 * network or a second computer. labStatus builds the one connected computer, which statuses hands
 * out; check plays the opening lines of a check for any address. Both streams get their values
 * before they are returned and are not finished here, and their continuations are kept in the
 * public lists. The other methods ignore their arguments and either do nothing or give a constant
 * answer.
 */
#pragma once

#include "CorvaneUI/Machines/MachineServicePort.h"

#include <chrono>
#include <string>
#include <vector>

namespace corvane::ui {

// The one remote computer of the pictures, connected: lab, a Debian server that has everything.
inline core::MachineStatus labStatus() {
    using core::MachineCheck;
    core::MachineStatus status{Machine("lab-identity", "lab", "ann@lab.example", "server.rack",
                                       true, {}, std::chrono::system_clock::now()),
                               core::MachineState::connected(),
                               std::nullopt,
                               {},
                               {},
                               true};
    core::MachineFacts facts;
    facts.system = "linux";
    facts.systemName = "Debian GNU/Linux 12";
    facts.user = "ann";
    facts.home = "/home/ann";
    // Kept in facts so that the checklist below can reuse it; the tmux line and the facts then
    // cannot disagree.
    facts.tmux = core::RemoteTmuxSupport::holds("3.3a", "/usr/bin/tmux", {});
    status.facts = facts;
    status.checklist = {
        MachineCheck(MachineCheck::Reachable{"ann", std::chrono::milliseconds(180), "/home/ann"}),
        MachineCheck(MachineCheck::System{"linux", "Debian GNU/Linux 12"}),
        MachineCheck(MachineCheck::NotThisMac{}),
        MachineCheck(MachineCheck::NotAddedYet{}),
        MachineCheck(MachineCheck::Tmux{facts.tmux}),
        MachineCheck(MachineCheck::Files{core::RemoteFileSupport::editable(true)}),
        MachineCheck(MachineCheck::Tool{ProviderID::claudeCode,
                                        {"/home/ann/.local/bin/claude", "2.0.14", false, false}}),
        MachineCheck(MachineCheck::Tool{ProviderID::codex, {}}),
        MachineCheck(MachineCheck::Clock{0.4}),
        MachineCheck(MachineCheck::RuntimeFolder{"/run/user/1000/corvane", true}),
    };
    // The same figure as in removal below, so that views showing either one agree.
    status.mirror.bytesOnDisk = 48'200'000;
    return status;
}

// The computers' service of the pictures: lab, and a check of a new computer that stops halfway
// (reachable, its system, then nothing yet).
class FixtureMachines : public MachineServicePort {
public:
    Stream<std::vector<core::MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<core::MachineStatus>>::make();
        continuation.yield({labStatus()});
        // Each call adds a continuation and none is taken out, so the list holds one for each
        // stream handed out.
        feeds.push_back(continuation);
        // A structured binding is not moved implicitly on return, so the move has to be spelled
        // out.
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    // Reports each folder as missing, whatever the path or computer.
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
    std::vector<std::string> sshConfigHosts() override { return {"lab", "pi"}; }
    Stream<core::MachineCheckEvent> check(const std::string &) override {
        using core::MachineCheck;
        auto [stream, continuation] = Stream<core::MachineCheckEvent>::make();
        continuation.yield({core::MachineCheckEvent::Line{MachineCheck(
            MachineCheck::Reachable{"ann", std::chrono::milliseconds(240), "/home/ann"})}});
        continuation.yield({core::MachineCheckEvent::Line{
            MachineCheck(MachineCheck::System{"linux", "Ubuntu 24.04.1 LTS"})}});
        continuation.yield(
            {core::MachineCheckEvent::Line{MachineCheck(MachineCheck::NotThisMac{})}});
        // Nothing marks the check as finished after its three lines, so a view reading the stream
        // stays in its running state.
        checks.push_back(continuation);
        return std::move(stream);
    }
    core::MachineRemoval removal(const MachineID &) override {
        // The same answer for any computer: reachable, with 12 sessions and 48.2 million mirrored
        // bytes, which gives a removal question figures to show.
        core::MachineRemoval removal;
        removal.sessionCount = 12;
        removal.mirrorBytes = 48'200'000;
        removal.isReachable = true;
        removal.state = core::MachineState::connected();
        return removal;
    }

    // Public, so that whoever holds the fixture can send further values into streams already
    // handed out.
    std::vector<StreamContinuation<std::vector<core::MachineStatus>>> feeds;
    std::vector<StreamContinuation<core::MachineCheckEvent>> checks;
};

} // namespace corvane::ui
