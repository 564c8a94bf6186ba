/*
 * Tests the model behind the add-a-computer form with a scripted service in place of SSH. The
 * service answers a check with events the test sets beforehand, the model turns them into lines, a
 * name, an icon and a phase, and adding then ends in a callback to the owner or in an error.
 * Results cross from a pool thread to the main thread, so the tests let both run until a condition
 * holds before they look at the model.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "Machines/PublishedMachines.h"
#include "Support/Eventually.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace corvane::ui {
namespace {

using core::MachineCheck;
using core::MachineCheckEvent;
using PhaseKind = AddMachineModel::Phase::Kind;

// A service whose check answers with the events the test gives it, then ends.
class CheckingMachines : public testing::PublishedMachines {
public:
    // The events are yielded before the caller has the stream, so they wait in it until it is
    // read. With ends false the continuation is kept in open, which leaves the check running and
    // lets the test send more events later.
    Stream<MachineCheckEvent> check(const std::string &destination) override {
        checked.push_back(destination);
        auto [stream, continuation] = Stream<MachineCheckEvent>::make();
        for (const auto &event : events)
            continuation.yield(event);
        if (ends)
            continuation.finish();
        else
            open.push_back(continuation);
        return std::move(stream);
    }
    MachineID add(const std::string &destination, const std::string &name,
                  const std::string &icon) override {
        // The attempt is recorded before the refusal is thrown, so added also lists refused
        // attempts and a test for the latest one reads back().
        added.push_back(destination + "|" + name + "|" + icon);
        if (refuses)
            throw core::MachineServiceError::alreadyAdded(machine);
        return machine;
    }
    std::vector<std::string> sshConfigHosts() override { return {"build", "pi"}; }

    std::vector<MachineCheckEvent> events;
    bool ends = true;
    bool refuses = false;
    MachineID machine = MachineID::fromIdentity("machine-1");
    std::vector<std::string> checked;
    std::vector<std::string> added;
    std::vector<StreamContinuation<MachineCheckEvent>> open;
};

// The order of the members matters: the model is declared last and so destroyed first, while the
// service, the pool and told, which it refers to, still exist. Its callback captures this, so the
// object must stay where it was built.
struct Adding {
    Background background{1};
    CheckingMachines service;
    std::vector<MachineID> told;
    std::unique_ptr<AddMachineModel> model = std::make_unique<AddMachineModel>(
        service, background, std::set<std::string>{},
        [this](const MachineID &machine) { told.push_back(machine); },
        [](const MachineID &) { return std::optional<std::string>("Studio"); });

    // Lets the check's reader and the pool hand their work to the main thread until `done`
    // holds; whether it did.
    bool settle(const std::function<bool()> &done) {
        // Each round first lets the pool finish and then runs what it posted to the main thread.
        // One round may start more pool work, so rounds repeat until done holds or thirty seconds
        // have passed.
        return corvane::testing::eventually(
            [&] {
                background.pool().waitForDone();
                EventLoop::drain();
                return done();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(1));
    }
    bool finished() { return settle([&] { return model->phase().kind == PhaseKind::finished; }); }
    // For what must not happen: gives the check's reader the time it takes to hand a line over.
    // No state tells that it has nothing left, so this waits out a span.
    void letLateWorkArrive() {
        for (int round = 0; round < 20; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

MachineCheckEvent line(MachineCheck check) {
    return {MachineCheckEvent::Line{std::move(check)}};
}

// The table fixes how a name is read from what was typed. Surrounding blanks go, and so does
// everything up to the last at sign. A port goes when it is empty or made of digits, in other
// scripts too, so "host:2222" gives "host" but "host:ssh" stays whole. Brackets are taken off only
// when closed, and an address with several colons and no brackets is not cut at a colon.
TEST(AddMachineModel, SuggestsTheHostAsName) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  ann@build.local  ", "build.local"},
        {"a@b@host", "host"},
        {"ann@", ""},
        {"host:2222", "host"},
        {"host:", "host"},
        {"host:ssh", "host:ssh"},
        {"[fe80::1]:22", "fe80::1"},
        {"[fe80::1]", "fe80::1"},
        {"fe80::1", "fe80::1"},
        {"[host", "[host"},
        {"host:٢٢", "host"},
    };
    for (const auto &[typed, alias] : cases)
        EXPECT_EQ(AddMachineModel::alias(typed), alias) << typed;
}

TEST(AddMachineModel, TestFillsTheLinesAndFinishedDecidesAdd) {
    Adding a;
    EXPECT_EQ(a.model->orderedLines().size(), 10u);
    EXPECT_FALSE(a.model->canTest());
    a.model->setDestination("  ");
    a.model->test();
    // A destination of blanks counts as none: test() returns without leaving the editing phase.
    EXPECT_EQ(a.model->phase().kind, PhaseKind::editing);

    a.model->setDestination("ann@studio");
    EXPECT_EQ(a.model->name(), "studio");
    EXPECT_TRUE(a.model->canTest());
    a.service.events = {
        line(MachineCheck(
            MachineCheck::Reachable{"ann", std::chrono::milliseconds(50), "/Users/ann"})),
        line(MachineCheck(MachineCheck::System{"darwin", "macOS 15"})),
        {MachineCheckEvent::Finished{true, std::nullopt, "Ann's Studio"}},
    };
    const std::string generalIcon = a.model->icon();
    a.model->test();
    // The phase changes inside test() itself, before any event is read, so a second check cannot
    // be started in between.
    EXPECT_EQ(a.model->phase().kind, PhaseKind::checking);
    EXPECT_FALSE(a.model->canTest());
    ASSERT_TRUE(a.finished());
    EXPECT_EQ(a.service.checked, std::vector<std::string>{"ann@studio"});
    EXPECT_EQ(a.model->phase(), (AddMachineModel::Phase{PhaseKind::finished, true}));
    EXPECT_EQ(a.model->home(), "/Users/ann");
    // The name "studio" was only suggested from the destination, not typed, so the name the check
    // reports takes its place.
    EXPECT_EQ(a.model->name(), "Ann's Studio");
    EXPECT_NE(a.model->icon(), generalIcon);
    EXPECT_EQ(a.model->action(), AddMachineModel::Action::add);
    EXPECT_TRUE(
        std::holds_alternative<MachineCheck::Reachable>(a.model->orderedLines()[0].value()));

    // A changed destination starts over, and the icon goes back to a general one.
    a.model->setDestination("ann@studio2");
    EXPECT_EQ(a.model->phase().kind, PhaseKind::editing);
    EXPECT_TRUE(a.model->lines().empty());
    EXPECT_EQ(a.model->icon(), generalIcon);
    EXPECT_EQ(a.model->home(), std::nullopt);
}

TEST(AddMachineModel, ACheckThatEndsWithoutAVerdictCannotAddAndTheNameTypedStays) {
    Adding a;
    a.model->editName("Mine");
    a.model->setDestination("pi");
    EXPECT_EQ(a.model->name(), "Mine");
    // The stream ends after this event with no Finished in it. The model still reaches the
    // finished phase, but with canAdd false, and the action it offers stays at testing.
    a.service.events = {{MachineCheckEvent::NeedsSignIn{"Password:"}}};
    a.model->test();
    ASSERT_TRUE(a.finished());
    EXPECT_EQ(a.model->signInLine(), "Password:");
    EXPECT_EQ(a.model->phase(), (AddMachineModel::Phase{PhaseKind::finished, false}));
    EXPECT_EQ(a.model->action(), AddMachineModel::Action::test);
    a.model->editName("");
    // With the typed name cleared, the name shown falls back to the one read from the destination.
    EXPECT_EQ(a.model->displayName(), "pi");
}

TEST(AddMachineModel, AddTellsTheOwnerOrKeepsTheInputWithTheReason) {
    Adding a;
    a.model->setDestination("ann@");
    // The verdict allows adding but brings no name, and "ann@" suggests none either, so canAdd()
    // has to look at the name as well as the verdict.
    a.service.events = {{MachineCheckEvent::Finished{true, std::nullopt, ""}}};
    a.model->test();
    ASSERT_TRUE(a.finished());
    // No name to add under.
    EXPECT_FALSE(a.model->canAdd());

    a.model->setDestination("build");
    a.model->test();
    ASSERT_TRUE(a.finished());
    a.service.refuses = true;
    auto refused = a.model->add();
    EXPECT_TRUE(a.settle([&] { return a.model->addError().has_value(); }));
    // A refusal puts the phase back to finished with canAdd still true, so the second add() below
    // needs no new check.
    EXPECT_EQ(a.model->phase(), (AddMachineModel::Phase{PhaseKind::finished, true}));
    ASSERT_TRUE(a.model->addError());
    EXPECT_TRUE(a.told.empty());

    a.service.refuses = false;
    auto accepted = a.model->add();
    EXPECT_EQ(a.model->phase().kind, PhaseKind::adding);
    EXPECT_TRUE(a.settle([&] { return !a.told.empty(); }));
    EXPECT_EQ(a.told, std::vector<MachineID>{a.service.machine});
    EXPECT_EQ(a.service.added.back(), "build|build|" + a.model->icon());
}

TEST(AddMachineModel, ACancelledCheckWritesNothingMore) {
    Adding a;
    // The stream must stay open, or the check would finish by itself before it could be cancelled.
    a.service.ends = false;
    a.model->setDestination("slow");
    a.model->test();
    ASSERT_TRUE(a.settle([&] { return !a.service.open.empty(); }));
    a.model->cancel();
    for (auto &open : a.service.open)
        open.yield({MachineCheckEvent::Finished{true, std::nullopt, "Late"}});
    a.letLateWorkArrive();
    // cancel() does not reset the phase. It stays at checking, and the late verdict changes
    // neither it nor the name.
    EXPECT_EQ(a.model->phase().kind, PhaseKind::checking);
    EXPECT_EQ(a.model->name(), "slow");
}

TEST(AddMachineModel, LoadsTheSshHosts) {
    Adding a;
    auto loading = a.model->loadHosts();
    EXPECT_TRUE(a.settle([&] { return !a.model->hosts().empty(); }));
    EXPECT_EQ(a.model->hosts(), (std::vector<std::string>{"build", "pi"}));
}

} // namespace
} // namespace corvane::ui
