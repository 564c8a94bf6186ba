/*
 * Runs the start-up check of where the program lies with scripted ports in place of dialogs and
 * quitting, then checks the launch-time figures. A test sets up GuardWorld, and run() hands its
 * ports to settle() and drains the event loop. Afterwards asked holds the alerts shown, and events
 * the order of raising, opening and terminating. A result of true lets the start go on; false
 * means that this copy quits.
 */
#include "CorvaneUI/App/LaunchLocationGuard.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/LaunchMetrics.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace LaunchLocationGuard;

// The ports capture this, so the world has to outlive the guard's task. Copying is not faked: it
// works on real folders below root, which is declared first because the paths are built from it.
struct GuardWorld {
    QTemporaryDir root;
    fs::path bundle = fs::path(root.path().toStdString()) / "mount" / "corvane";
    fs::path folder = fs::path(root.path().toStdString()) / "home" / ".local" / "libexec";
    LaunchLocation location = LaunchLocation::readOnlyVolume;
    bool otherOpen = false;
    std::vector<std::optional<int>> answers;
    std::vector<AlertSpec> asked;
    std::vector<std::string> events;
    bool copyFails = false;

    // These coroutines are static and take their parameters by value, so each frame owns what it
    // uses and does not depend on the lambda that started it.
    static QCoro::Task<bool> ready(bool value) { co_return value; }
    static QCoro::Task<std::optional<int>> answer(std::optional<int> value) { co_return value; }
    static QCoro::Task<fs::path> copied(ApplicationsCopy::Plan plan, fs::path running, bool fails) {
        // Thrown inside the coroutine, the error is kept in the task and comes out where the guard
        // awaits the copy, not where it calls the port.
        if (fails)
            throw std::runtime_error("The disk is full.");
        co_return ApplicationsCopy::perform(plan, running,
                                            ApplicationsCopy::FileOperations::standard(),
                                            [](const fs::path &) { return std::nullopt; });
    }

    GuardWorld() {
        fs::create_directories(bundle);
        // Gives the bundle a build number, and the tests a file to look for at the destination.
        std::ofstream(bundle / ApplicationsCopy::buildInfoFile) << R"({"build": "5"})";
    }

    Ports ports() {
        return Ports{
            [this](const fs::path &) { return location; },
            [this] { return ready(otherOpen); },
            [this] { events.push_back("raise"); },
            [this](AlertSpec spec) {
                asked.push_back(spec);
                // Answers are used up from the front. Once none are left, the alert reports no
                // choice, as if it had been closed.
                const auto next = answers.empty() ? std::optional<int>() : answers.front();
                if (!answers.empty())
                    answers.erase(answers.begin());
                return answer(next);
            },
            [this] { return folder; },
            [this](ApplicationsCopy::Plan plan) { return copied(plan, bundle, copyFails); },
            [this](const fs::path &copy) { events.push_back("open " + copy.string()); },
            [this] { events.push_back("terminate"); },
        };
    }

    // Stays empty if the guard has not finished after the drain, so a comparison with either true
    // or false then fails too.
    std::optional<bool> run() {
        std::optional<bool> result;
        detach(record(settle(bundle, ports()), &result), "guard");
        EventLoop::drain();
        return result;
    }

    // Passes the result out through the pointer, since a detached task hands nothing back to its
    // caller.
    static QCoro::Task<> record(QCoro::Task<bool> task, std::optional<bool> *result) {
        *result = co_await std::move(task);
    }
};

TEST(LaunchLocationGuard, ASettledCopyGoesOnWithoutAsking) {
    GuardWorld world;
    world.location = LaunchLocation::settled;
    // Another instance is open as well, but for a settled copy that leads to no alert and no
    // raise.
    world.otherOpen = true;
    EXPECT_EQ(world.run(), true);
    EXPECT_TRUE(world.asked.empty());
    EXPECT_TRUE(world.events.empty());
}

// Whatever the location says, a copy that already is the install folder's is never offered to
// open itself: that would only start it again, asking again.
TEST(LaunchLocationGuard, TheCopyInTheInstallFolderNeverOpensItself) {
    GuardWorld world;
    world.location = LaunchLocation::translocated;
    // Makes the running bundle the very place a copy would go to, so the guard goes on although
    // the location says translocated. The scripted 0 would agree to an offer if one were shown.
    world.folder = world.bundle.parent_path();
    world.answers = {0};
    EXPECT_EQ(world.run(), true);
    EXPECT_TRUE(world.asked.empty());
    EXPECT_TRUE(world.events.empty());
}

TEST(LaunchLocationGuard, AnOpenInstanceIsBroughtForwardAndThisCopyQuits) {
    GuardWorld world;
    world.location = LaunchLocation::translocated;
    world.otherOpen = true;
    // No answer is scripted, so the alert ends without a choice, and the other instance is still
    // raised before this one terminates.
    EXPECT_EQ(world.run(), false);
    ASSERT_EQ(world.asked.size(), 1u);
    EXPECT_EQ(world.asked[0], secondInstanceAlert(LaunchLocation::translocated));
    EXPECT_EQ(world.asked[0].body, "This copy, from a temporary folder, quits, and the one "
                                   "already open comes to the front.");
    EXPECT_EQ(world.events, (std::vector<std::string>{"raise", "terminate"}));
}

TEST(LaunchLocationGuard, CopiesOnlyWhenTheUserAgreesAndOpensTheCopy) {
    // 0 is the button that agrees, 1 the one that declines, and the empty value an alert closed
    // without a choice. All three end this copy; only 0 copies and opens first.
    for (const std::optional<int> answer :
         {std::optional<int>(0), std::optional<int>(1), std::optional<int>()}) {
        GuardWorld world;
        world.answers = {answer};
        EXPECT_EQ(world.run(), false);
        const fs::path destination = world.folder / "corvane";
        // An empty optional is not equal to 0, so the closed alert is checked together with the
        // declined one.
        if (answer == 0) {
            EXPECT_TRUE(fs::exists(destination / ApplicationsCopy::buildInfoFile));
            EXPECT_EQ(world.events,
                      (std::vector<std::string>{"open " + destination.string(), "terminate"}));
        } else {
            EXPECT_FALSE(fs::exists(destination));
            EXPECT_EQ(world.events, std::vector<std::string>{"terminate"});
        }
    }
}

TEST(LaunchLocationGuard, AFailedCopyIsShownBeforeQuitting) {
    GuardWorld world;
    world.answers = {0};
    world.copyFails = true;
    EXPECT_EQ(world.run(), false);
    // The offer comes first and the failure second. The error's own text opens the second alert's
    // body, and no open event follows.
    ASSERT_EQ(world.asked.size(), 2u);
    EXPECT_EQ(world.asked[1].title, "Corvane couldn’t copy itself to ~/.local.");
    EXPECT_EQ(world.asked[1].body, "The disk is full.\n\nCopy Corvane to ~/.local with the file "
                                   "manager, then open it from there.");
    EXPECT_EQ(world.events, std::vector<std::string>{"terminate"});
}

TEST(LaunchLocationGuard, TheOfferFollowsThePlanAndThePlace) {
    using ApplicationsCopy::CopyTo;
    using ApplicationsCopy::OpenExisting;
    // The true in CopyTo stands for an older copy at the destination, which is why the body
    // mentions the Trash.
    const AlertSpec replacing =
        misplacedAlert(LaunchLocation::readOnlyVolume, CopyTo{"/x/corvane", true}, "~/.local");
    EXPECT_EQ(replacing.title, "Corvane needs to be in ~/.local.");
    EXPECT_TRUE(replacing.body.ends_with(
        "\n\nCorvane can copy itself to ~/.local, where the older copy goes to the Trash, and "
        "open from there. You can eject the disk image afterwards."))
        << replacing.body;
    EXPECT_EQ(replacing.buttons, (std::vector<std::string>{"Copy to ~/.local", "Quit"}));

    const AlertSpec existing =
        misplacedAlert(LaunchLocation::translocated, OpenExisting{"/x/corvane"}, "/usr/local");
    EXPECT_TRUE(existing.body.ends_with(
        "\n\n/usr/local already has a copy of Corvane at least as new as this one."));
    // The first button changes with the plan while Quit stays second, so 0 means going along with
    // the offer in both cases.
    EXPECT_EQ(existing.buttons, (std::vector<std::string>{"Open It", "Quit"}));
}

TEST(LaunchMetrics, ReadsTheStartFromTheKernelsRecord) {
    // The name holds spaces and parentheses, so the fields have to be counted from the last
    // closing one. The start time is field 22, here 1000 ticks: at 100 ticks a second that is 10 s
    // after boot, and an uptime of 18.43 s leaves 8.43 s. An uptime of 5.0 s would give a negative
    // age.
    const std::string stat =
        "4242 (odd (name) x) S 1 4242 4242 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 1000 0 0";
    EXPECT_EQ(LaunchMetrics::elapsed(stat, "18.43 40.0\n", 100), 8.43);
    EXPECT_FALSE(LaunchMetrics::elapsed(stat, "5.0 1.0", 100)); // before the start: unreadable
    EXPECT_FALSE(LaunchMetrics::elapsed("garbage", "18.4 1", 100));
    // 0.8434 s is 843.4 ms, shown as whole milliseconds.
    EXPECT_EQ(LaunchMetrics::browserReadyLine(0.8434), "launch: browser ready 843 ms after "
                                                       "process start");
    EXPECT_EQ(LaunchMetrics::browserReadyLine(std::nullopt),
              "launch: browser ready, but the process start time could not be read");
    EXPECT_TRUE(LaunchMetrics::elapsedSinceProcessStart().has_value());
}

// scripts/run builds for minutes and then execs the program in its own process: the figures
// count from the program's load, not from the script's start.
TEST(LaunchMetrics, CountsFromTheProgramsStartNotTheScriptsBeforeIt) {
    // The first figure is the age of the process, the second the time since the program loaded. A
    // process 184 s old after a build and one 1.3 s old both give 1.25, and without a process age
    // the second figure still answers.
    EXPECT_EQ(LaunchMetrics::sinceProgramStart(184.0, 1.25), 1.25);
    EXPECT_EQ(LaunchMetrics::sinceProgramStart(1.3, 1.25), 1.25);
    EXPECT_EQ(LaunchMetrics::sinceProgramStart(std::nullopt, 0.5), 0.5);
}

} // namespace
} // namespace corvane::ui
