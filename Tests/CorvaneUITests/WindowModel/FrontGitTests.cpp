/*
 * Drives a real window model against fake git services and checks which folder's git state the
 * window follows, when it asks a service to read again, and what it holds when the answer is lost.
 * Each test puts a session in front with show, which makes the window observe that session's
 * folder on this computer's service or on the one its computer offers. Publishing on the fake then
 * sends a reading back through the feed, and the fixture waits until the window holds it. Checks
 * that nothing happened need a settle first, because nudges and readings arrive later than the
 * call that causes them.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/FakeGit.h"

#include "Machines/PublishedMachines.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace corvane::ui {
namespace {

using testing::PublishedMachines;
using testing::ActionsFixture;
using testing::FakeGit;

// Computers whose statuses the test publishes, each offering the git service it was given.
class GitMachines final : public PublishedMachines {
public:
    // A computer without an entry answers null, which is how a test gets one that connects but has
    // no git. The lookup takes the same lock that guards the published feeds.
    std::shared_ptr<core::GitObserving> git(const MachineID &machine) override {
        std::lock_guard guard(lock);
        auto found = offered.find(machine.rawValue());
        return found == offered.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<core::GitObserving>> offered;
};

// Its id is both the key into the offered services and the suffix of session keys, so the two have
// to come from this one value.
const Machine frontStudio("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});

// Only the branch varies, so two readings are equal exactly when their branches are. That is what
// lets a test tell "main" from "next" by comparing whole values.
GitStatus repository(const std::string &branch) {
    return GitStatus{"app",  "/srv/app", "/srv/app/.git", "/srv/app/.git", GitHead::branch(branch),
                     0,      ChangeState::clean(), std::nullopt, true};
}

// A null folder gives a session that has nothing to follow.
SessionSummary session(const std::string &key, std::optional<std::filesystem::path> folder) {
    testing::SummaryFields fields;
    fields.key = key;
    fields.workingDirectory = std::move(folder);
    return testing::summary(fields);
}

// The part after the "@" places the session on that computer; a plain key such as "claude:a"
// belongs to this one.
std::string onStudio(const std::string &key) {
    return key + "@" + frontStudio.id().rawValue();
}

// A window with a local git service, and computers when a test asks for them.
struct GitWindow {
    // Members are destroyed in reverse order, so the window goes before the machines model, the
    // port and the git service it was given pointers to. Keep the window last when adding members.
    ActionsFixture f;
    FakeGit git;
    GitMachines port;
    MachinesModel machines{port, f.fixture.background};
    std::unique_ptr<AppModel> window;

    GitWindow() {
        WindowContext context = f.context();
        context.git = &git;
        context.machines = &machines;
        machines.start();
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&f.fixture.peers);
    }
    // Some tests have already closed the window, and resetting an empty pointer does nothing. The
    // window goes first because it uses the machines model, and settling comes last, while the
    // members still exist.
    ~GitWindow() {
        window.reset();
        machines.stop();
        f.settle();
    }
    // Must not be called once a test has reset the window. connectStudio touches only the port and
    // the machines model, so it still works then.
    FrontGit &frontGit() { return window->frontGit(); }
    void show(const SessionSummary &summary) {
        window->tabs().setOpenSession(summary);
        f.settle();
    }
    // Statuses and git news come through feeds of their own threads: wait for them to land.
    template <class Predicate> void until(Predicate done) {
        // A failed ASSERT returns from this helper only: the test is marked as failed but carries
        // on with its next line.
        ASSERT_TRUE(f.fixture.waitFor(done));
        f.settle();
    }
    void connectStudio() {
        // The machines model must have opened its feed before a status is published, or there
        // would be no one to receive it. The lock is needed because the feed is added on another
        // thread.
        until([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        });
        port.publish({{frontStudio, core::MachineState::connected(), std::nullopt, {}, {}, true}});
        until([&] { return machines.isConnected(frontStudio.id()); });
    }
    // Publishes on the newest stream of a service and waits until the window holds it.
    void publish(FakeGit &service, const GitObservation &observation) {
        // A cancelled stream refuses the reading, which fails here at once. The wait below
        // compares by value, so publishing what the window already holds would pass without
        // showing that anything arrived.
        ASSERT_TRUE(service.publish(observation));
        until([&] { return frontGit().gitObservation() == observation; });
    }
};

TEST(FrontGit, FoldersCompareByComputerThenByPath) {
    const MachineID other = MachineID::fromIdentity("other-identity");
    using Folder = std::optional<std::filesystem::path>;
    using On = std::optional<MachineID>;
    // A null computer stands for this one. Paths are compared after "." and ".." are resolved and
    // a trailing slash is ignored, so "/work/x/../app" equals "/work/app", while "/work/apps"
    // differs although it begins the same way. Two missing folders on the same computer count as
    // the same.
    struct Case {
        Folder a;
        On onA;
        Folder b;
        On onB;
        bool same;
    } cases[] = {
        {"/work/app/.", std::nullopt, "/work/app", std::nullopt, true},
        {"/work/x/../app", std::nullopt, "/work/app", std::nullopt, true},
        {"/work/app", std::nullopt, "/work/apps", std::nullopt, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"/work/app", std::nullopt, std::nullopt, std::nullopt, false},
        {"/srv/app/", frontStudio.id(), "/srv/app", frontStudio.id(), true},
        {std::nullopt, frontStudio.id(), std::nullopt, frontStudio.id(), true},
        {"/srv/app", frontStudio.id(), std::nullopt, frontStudio.id(), false},
        // The same path on this computer and on a computer, or on two computers.
        {"/srv/app", std::nullopt, "/srv/app", frontStudio.id(), false},
        {"/srv/app", frontStudio.id(), "/srv/app", other, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FrontGit::isSameGitFolder(c.a, c.onA, c.b, c.onB), c.same)
            << c.a.value_or("-") << " / " << c.b.value_or("-");
}

TEST(FrontGit, FollowsTheFrontFolderAndNudgesWhenAnotherSessionOfItComesToTheFront) {
    GitWindow w;
    EXPECT_FALSE(w.frontGit().gitObservation());
    w.show(session("claude:a", "/work/app"));
    EXPECT_EQ(w.git.observed(), std::vector<std::string>{"/work/app"});
    EXPECT_TRUE(w.git.nudged().empty()) << "a new folder is read afresh, not nudged";
    w.publish(w.git, GitObservation::repository(repository("main")));

    // Another session of the same folder: the stream stays, one nudge per switch.
    w.show(session("claude:b", "/work/./app"));
    EXPECT_EQ(w.git.observed().size(), 1u);
    // The nudge carries the spelling the stream was opened with, not the "/work/./app" of the
    // session that just came to the front.
    EXPECT_EQ(w.git.nudged(), std::vector<std::string>{"/work/app"});
    // The same session again, with an updated summary: nothing.
    testing::SummaryFields renamed;
    // The key is unchanged while the name differs, so a switch is recognised by the session's key
    // and not by any change in its summary.
    renamed.key = "claude:b";
    renamed.name = "Renamed";
    renamed.workingDirectory = "/work/./app";
    w.show(testing::summary(renamed));
    EXPECT_EQ(w.git.nudged().size(), 1u);
    EXPECT_EQ(w.git.observed().size(), 1u);

    // Another folder: the old stream ends, and its late news is never stored.
    w.show(session("claude:c", "/work/other"));
    EXPECT_EQ(w.git.observed(), (std::vector<std::string>{"/work/app", "/work/other"}));
    // Streams are numbered in the order they were opened: 0 is "/work/app" and 1 is "/work/other".
    EXPECT_TRUE(w.git.isCancelled(0));
    EXPECT_FALSE(w.frontGit().gitObservation()) << "cleared until the new folder answers";
    w.publish(w.git, GitObservation::notARepository());

    // No folder, then no front session: nothing followed.
    w.show(session("claude:d", std::nullopt));
    EXPECT_TRUE(w.git.isCancelled(1));
    EXPECT_FALSE(w.frontGit().gitObservation());
    EXPECT_FALSE(w.frontGit().folder());
    w.frontGit().nudgeGit();
    w.frontGit().windowBecameKey();
    w.f.settle();
    // The one nudge counted here is still the one from the switch between the first two sessions.
    EXPECT_EQ(w.git.nudged().size(), 1u) << "nudges with nothing followed are dropped";
}

TEST(FrontGit, TheWindowBecomingKeyNudgesTheFollowedFolder) {
    GitWindow w;
    w.show(session("claude:a", "/work/app"));
    w.frontGit().windowBecameKey();
    w.f.settle();
    // Opening the folder does not nudge, so this single entry comes from the window becoming key.
    EXPECT_EQ(w.git.nudged(), std::vector<std::string>{"/work/app"});
}

TEST(FrontGit, AComputersLastReadingIsKeptWhileItsGitIsUnavailable) {
    GitWindow w;
    auto remoteGit = std::make_shared<FakeGit>();
    w.port.offered[frontStudio.id().rawValue()] = remoteGit;
    w.connectStudio();
    w.show(session(onStudio("claude:r"), "/srv/app/"));
    // The service gets the path as the session wrote it, trailing slash included; resolving is for
    // comparison only.
    ASSERT_EQ(remoteGit->observed(), std::vector<std::string>{"/srv/app/"});
    EXPECT_TRUE(w.git.observed().empty()) << "this computer's git is not asked";

    w.publish(*remoteGit, GitObservation::repository(repository("main")));
    EXPECT_FALSE(w.frontGit().gitKeptReading());

    // Taken before the loss is published, as the kept reading must carry the moment the computer
    // went away.
    const Date lostAt = w.f.fixture.clock->now();
    w.publish(*remoteGit, GitObservation::unavailable("Studio is not connected."));
    EXPECT_EQ(w.frontGit().gitKeptReading(),
              (GitKeptReading{repository("main"), lostAt, "Studio is not connected."}));

    // A second reason replaces only the reason.
    w.f.fixture.clock->advance(std::chrono::minutes(5));
    // The clock now stands at lostAt plus five minutes, yet lostAt is still expected: the time
    // belongs to the first loss and not to the latest reason.
    w.publish(*remoteGit, GitObservation::unavailable("Studio's git timed out."));
    EXPECT_EQ(w.frontGit().gitKeptReading(),
              (GitKeptReading{repository("main"), lostAt, "Studio's git timed out."}));

    // A nudge reaches the computer's service.
    w.frontGit().nudgeGit();
    w.f.settle();
    EXPECT_EQ(remoteGit->nudged(), std::vector<std::string>{"/srv/app/"});

    w.publish(*remoteGit, GitObservation::repository(repository("next")));
    EXPECT_FALSE(w.frontGit().gitKeptReading());

    // Unavailable without an earlier repository state keeps nothing.
    w.publish(*remoteGit, GitObservation::notARepository());
    // The reading just before this one was "not a repository", so the earlier "next" state must
    // not be brought back.
    w.publish(*remoteGit, GitObservation::unavailable("gone"));
    EXPECT_FALSE(w.frontGit().gitKeptReading());
}

TEST(FrontGit, AComputerThatIsNotConnectedIsFollowedOnceItConnects) {
    GitWindow w;
    auto remoteGit = std::make_shared<FakeGit>();
    w.show(session(onStudio("claude:r"), "/srv/app"));
    EXPECT_FALSE(w.frontGit().gitObservation());
    w.frontGit().nudgeGit();
    w.f.settle();
    EXPECT_TRUE(remoteGit->nudged().empty()) << "no service yet: the nudge is dropped";

    // The service has to be on offer before the computer connects, since connecting is what makes
    // the waiting window ask for it.
    w.port.offered[frontStudio.id().rawValue()] = remoteGit;
    w.connectStudio();
    EXPECT_EQ(remoteGit->observed(), std::vector<std::string>{"/srv/app"});
    w.publish(*remoteGit, GitObservation::gitNotFound());
}

TEST(FrontGit, AComputerThatConnectsWithoutGitShowsNothing) {
    GitWindow w;
    w.show(session(onStudio("claude:r"), "/srv/app"));
    w.connectStudio();
    EXPECT_FALSE(w.frontGit().gitObservation());
    // The computer is connected, but nothing was put on offer, so the lookup returns null and the
    // window stays without a service.
    EXPECT_FALSE(w.frontGit().hasService());
}

TEST(FrontGit, OnlyTheFrontAgentHandingTheTurnBackNudges) {
    const ReportedActivity running(SessionState::running(), std::nullopt);
    // Each row is one change of the agent's activity. A nudge is due only when the agent goes from
    // not needing the user to needing them: running to waiting counts, but waiting to asking
    // permission does not, because the user already had the turn.
    struct Case {
        const char *what;
        ReportedActivity from;
        ReportedActivity to;
        bool nudges;
    } cases[] = {
        {"waits for input", running, {SessionState::waitingForInput(), std::nullopt}, true},
        {"asks permission",
         running,
         {SessionState::running(), AttentionReason::permissionRequested()},
         true},
        {"exits unexpectedly",
         running,
         {SessionState::exited(ExitStatus::exited(1)),
          AttentionReason::exitedUnexpectedly(ExitStatus::exited(1))},
         true},
        {"goes idle", running, {SessionState::idle(), std::nullopt}, false},
        {"exits quietly", running, {SessionState::exited(ExitStatus::exited(0)), std::nullopt},
         false},
        {"was already waiting",
         {SessionState::waitingForInput(), std::nullopt},
         {SessionState::running(), AttentionReason::permissionRequested()},
         false},
        {"was asking already",
         {SessionState::running(), AttentionReason::permissionRequested()},
         {SessionState::waitingForInput(), std::nullopt},
         false},
    };
    for (const Case &c : cases) {
        // A fresh window for each row keeps the nudge count starting at zero.
        GitWindow w;
        // The starting activity is recorded before the session is shown, so the later record of
        // the same run is the only change the window sees while it is in front.
        w.f.recordRun("claude:a", 1, 0, std::nullopt, c.from);
        w.show(session("claude:a", "/work/app"));
        w.f.recordRun("claude:a", 1, 0, std::nullopt, c.to);
        w.f.settle();
        EXPECT_EQ(w.git.nudged().size(), c.nudges ? 1u : 0u) << c.what;
    }
}

TEST(FrontGit, AClosedWindowStopsReadingAndWaiting) {
    GitWindow w;
    w.show(session("claude:a", "/work/app"));
    w.window.reset();
    w.f.settle();
    EXPECT_TRUE(w.git.isCancelled(0));
    // The stream was cancelled with the window, so the service has no one left to deliver to.
    EXPECT_FALSE(w.git.publish(GitObservation::notARepository()));

    // A window waiting for its computer to connect.
    GitWindow waiting;
    auto remoteGit = std::make_shared<FakeGit>();
    waiting.show(session(onStudio("claude:r"), "/srv/app"));
    waiting.window.reset();
    waiting.f.settle();
    waiting.port.offered[frontStudio.id().rawValue()] = remoteGit;
    waiting.connectStudio();
    // Connecting would have opened a stream if the wait had outlived the window.
    EXPECT_TRUE(remoteGit->observed().empty());
}

TEST(FrontGit, StoppingTheWindowEndsTheFollowing) {
    GitWindow w;
    w.show(session("claude:a", "/work/app"));
    // Unlike closing, stopping leaves the window object alive, so its folder and reading can still
    // be checked to be empty.
    w.window->stop();
    w.f.settle();
    EXPECT_TRUE(w.git.isCancelled(0));
    EXPECT_FALSE(w.frontGit().folder());
    EXPECT_FALSE(w.frontGit().gitObservation());
}

} // namespace
} // namespace corvane::ui
