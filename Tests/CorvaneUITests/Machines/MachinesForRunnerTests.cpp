/*
 * Tests the adapter through which the runner asks about computers: whether one is connected, its
 * name, system and home, and the words for one that is not connected. The adapter answers from a
 * machines model, which the tests fill by calling apply() directly instead of starting it. The
 * service below is there because the model needs one, and it publishes nothing.
 */
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/MachinesForRunner.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using core::MachineState;
using core::MachineStatus;

// A service that never answers: the test hands the model its lists itself.
class SilentMachines final : public MachineServicePort {
public:
    // The continuation is dropped on return and nothing is ever yielded, so no list from the
    // service can mix with those the tests apply.
    Stream<std::vector<MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<MachineStatus>>::make();
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
};

// The destination is derived from the identity, so "linux-identity" gives "linux-identity@host"
// and computers with different identities never share one.
Machine knownMachine(const std::string &identity, const std::string &name) {
    return Machine(identity, name, identity + "@host", "pc", true, {}, Date{});
}

MachineStatus runnerMachineStatus(const Machine &m, MachineState state,
                                  std::optional<core::MachineFacts> facts = std::nullopt) {
    return {m, std::move(state), std::move(facts), {}, {0, 0, 0, true, true}, true};
}

class MachinesForRunnerTest : public ::testing::Test {
protected:
    // Each member refers to those above it: the model to the service and the pool, the port to the
    // model. Destruction runs the other way, so nothing outlives what it refers to.
    SilentMachines service;
    Background background;
    MachinesModel model{service, background};
    MachinesForRunner port{model};
};

TEST_F(MachinesForRunnerTest, AnswersFromTheModelsCurrentTables) {
    const Machine linux = knownMachine("linux-identity", "builder");
    const Machine mac = knownMachine("mac-identity", "laptop");
    // This computer is never put in a list, so it stands for an id the model does not know.
    const Machine gone = knownMachine("gone-identity", "old");
    core::MachineFacts facts;
    facts.system = "linux";
    facts.home = "/home/ada";
    model.apply({runnerMachineStatus(linux, MachineState::connected(), facts),
                 runnerMachineStatus(mac, MachineState::connecting())},
                true);

    EXPECT_TRUE(port.isConnected(linux.id()));
    EXPECT_FALSE(port.isConnected(mac.id()));
    EXPECT_FALSE(port.isConnected(gone.id()));
    EXPECT_EQ(port.name(linux.id()), "builder");
    EXPECT_EQ(port.name(gone.id()), std::nullopt);
    EXPECT_EQ(port.system(linux.id()), "linux");
    EXPECT_EQ(port.system(mac.id()), std::nullopt); // no facts before it connects
    EXPECT_EQ(port.home(linux.id()), "/home/ada");
    EXPECT_EQ(port.home(mac.id()), std::nullopt);

    // A later list replaces what the port answers.
    model.apply({runnerMachineStatus(linux, MachineState::off())}, true);
    EXPECT_FALSE(port.isConnected(linux.id()));
    // The laptop is missing from the second list, so its name is gone too, while the builder is
    // still listed and merely off.
    EXPECT_EQ(port.name(mac.id()), std::nullopt);
}

TEST_F(MachinesForRunnerTest, TheNotConnectedClauseFollowsTheComputersState) {
    const Machine off = knownMachine("off-identity", "a");
    const Machine connecting = knownMachine("connecting-identity", "b");
    const Machine unreachable = knownMachine("unreachable-identity", "c");
    model.apply({runnerMachineStatus(off, MachineState::off()),
                 runnerMachineStatus(connecting, MachineState::connecting()),
                 runnerMachineStatus(unreachable, MachineState::unreachable(Date{}, "timed out"))},
                true);
    // The clause uses the name the caller passes, here "box", and not the model's own "a", "b" or
    // "c". An id the model does not know reads the same as a computer that is off.
    const std::vector<std::pair<MachineID, std::string>> cases{
        {off.id(), "box is not connected"},
        {connecting.id(), "box is still connecting"},
        {unreachable.id(), "box is unreachable"},
        {MachineID::fromIdentity("unknown-identity"), "box is not connected"},
    };
    for (const auto &[id, clause] : cases)
        EXPECT_EQ(port.notConnectedClause("box", id), clause) << id.rawValue();
}

} // namespace
} // namespace corvane::ui
