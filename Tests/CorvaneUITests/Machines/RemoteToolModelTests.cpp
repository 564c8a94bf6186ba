/*
 * Checks how a tool-path model turns typing into a delayed check on a remote computer and a save,
 * and how it words the results. The model gets a fake service, a one-thread background pool and a
 * hand-moved sleeper. A test sets a path, advances time, then lets pool and event loop settle
 * before it reads what the service recorded.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/RemoteToolModel.h"
#include "Machines/PublishedMachines.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using CheckedKind = RemoteToolModel::Checked::Kind;

// Finds a program only at /opt/codex; records the paths asked and the edits.
class ToolMachines : public testing::PublishedMachines {
public:
    core::RemoteExecutableCheck checkExecutable(const std::string &path, ProviderID,
                                                const MachineID &) override {
        // Guards the recorded lists during a call. The tests read them without the lock, so they
        // must settle first.
        std::lock_guard guard(lock);
        asked.push_back(path);
        if (path == "/opt/codex")
            return {core::RemoteExecutableCheck::Found{{path, "0.9", true, false}}};
        return {core::RemoteExecutableCheck::NotThere{}};
    }
    void update(const MachineID &, const core::MachineChange &change) override {
        std::lock_guard guard(lock);
        const auto &executable = std::get<core::MachineChange::Executable>(change.value);
        // "-" records a change that carries no path, which keeps it distinct from a saved path.
        saved.push_back(executable.path.value_or("-"));
    }
    std::vector<std::string> asked;
    std::vector<std::string> saved;
};

// The model comes last because it is built from the members above it, and it is destroyed first,
// while they still exist.
struct Tool {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    Background background{1};
    ToolMachines service;
    RemoteToolModel model{ProviderID::codex, MachineID::fromIdentity("lab"), service, background,
                          sleeper};
    // Pool work can queue work for the main thread, which can start pool work again, so one pass
    // may not be enough. Six rounds allow for several such hops.
    void settle() {
        for (int round = 0; round < 6; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(std::chrono::milliseconds by) {
        // Work already queued runs before time moves, so a wait it starts is measured from the old
        // time.
        EventLoop::drain();
        sleeper.advance(by);
        settle();
    }
};

TEST(RemoteToolModel, ChecksAPathOnlyOnceTypingPausesAndSavesOnlyWhatWasFound) {
    Tool t;
    for (const char *typed : {"/", "/op", "/opt/codex"})
        t.model.setPath(typed);
    // Stops 1 ms short of the half second, so the next step pins the exact delay. The three paths
    // were set with no time between them, and just the last is asked.
    t.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(t.service.asked.empty());
    t.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(t.service.asked, std::vector<std::string>{"/opt/codex"});
    EXPECT_EQ(t.model.checked().kind, CheckedKind::found);
    EXPECT_EQ(RemoteToolModel::line(t.model.checked(), "lab").first,
              "Found: 0.9. Takes effect at the next connect.");

    t.model.save("lab");
    t.settle();
    EXPECT_EQ(t.service.saved, std::vector<std::string>{"/opt/codex"});

    // Saved before the typing delay has passed. The path is not found, so the saved list keeps its
    // single entry and the model gives a reason.
    t.model.setPath("/nowhere");
    t.model.save("lab");
    t.settle();
    EXPECT_EQ(t.service.saved.size(), 1u);
    EXPECT_EQ(t.model.notSaved(), "Not saved: nothing that can be run is at that path on lab.");

    // Editing the path clears the old notice at once, before any check or save.
    t.model.setPath("  ");
    EXPECT_EQ(t.model.notSaved(), std::nullopt);
    t.model.save("lab");
    t.settle();
    EXPECT_EQ(t.service.saved.back(), "-") << "an empty path clears the override";
}

TEST(RemoteToolModel, InUseAndLines) {
    EXPECT_EQ(RemoteToolModel::inUse(std::nullopt, ProviderID::codex),
              "Not known until it connects");
    core::MachineFacts facts;
    facts.home = "/home/ann";
    // An entry with no path means the computer was asked and had no such tool, unlike missing
    // facts, where nothing is known yet.
    facts.tools[ProviderID::codex] = {};
    EXPECT_EQ(RemoteToolModel::inUse(facts, ProviderID::codex),
              "Not found on the login shell's PATH");
    // The path lies under the home folder "/home/ann", so that part is shown as "~".
    facts.tools[ProviderID::codex] = {"/home/ann/bin/codex", "1.2", false, false};
    EXPECT_EQ(RemoteToolModel::inUse(facts, ProviderID::codex), "~/bin/codex · 1.2");
    EXPECT_EQ(
        RemoteToolModel::line({}, "lab"),
        std::make_pair(std::string("A path on lab. Takes effect at the next connect."), false));
    // The second value is true for a check that got no answer, and false for the plain hint above.
    EXPECT_TRUE(RemoteToolModel::line({CheckedKind::unknown, {}, "timed out"}, "lab").second);
}

} // namespace
} // namespace corvane::ui
