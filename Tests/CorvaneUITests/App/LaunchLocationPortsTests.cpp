#include "CorvaneUI/App/LaunchLocationPorts.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "Support/ManualSleeper.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class T> QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *result) {
    *result = co_await std::move(task);
}

// Another instance that runs for `runsFor` (none: keeps running), looked at through the grace:
// when the answer came, and what it was.
struct Answered {
    bool staysOpen;
    Duration after;
};

Answered watchOtherInstance(std::optional<Duration> runsFor) {
    ManualClock clock;
    ManualSleeper sleeper(clock);
    TaskSlot slot;
    const Date start = clock.now();
    const auto elapsed = [&] { return clock.now() - start; };
    std::optional<bool> answer;
    detach(into(LaunchLocationPorts::otherInstanceStaysOpen(
                    [&] { return !runsFor || elapsed() < *runsFor; }, sleeper, slot.begin(),
                    [&] { return std::chrono::steady_clock::time_point() + elapsed(); }),
                &answer),
           "other instance");
    EventLoop::drain();
    while (!answer && elapsed() < 60s) {
        sleeper.advance(10ms);
        EventLoop::drain();
    }
    return {answer.value_or(false), std::chrono::duration_cast<Duration>(elapsed())};
}

// An instance that ends within the grace is not handed over to; one that keeps running is, once
// the grace has passed; none is answered at once.
TEST(LaunchLocationPorts, AnOtherInstanceCountsOnlyWhenItOutlastsTheGrace) {
    struct Case {
        std::optional<Duration> runsFor;
        bool staysOpen;
        Duration earliest, latest;
    };
    const Case cases[] = {
        {Duration(0), false, 0s, 0s},
        {Duration(1s), false, 1s, 1200ms},
        {Duration(4900ms), false, 4900ms, 5s},
        {std::nullopt, true, 5s, 5200ms},
    };
    for (const Case &c : cases) {
        const Answered answered = watchOtherInstance(c.runsFor);
        const std::string name =
            c.runsFor ? std::to_string(c.runsFor->count() / 1'000'000) + " ms" : "keeps running";
        EXPECT_EQ(answered.staysOpen, c.staysOpen) << name;
        EXPECT_GE(answered.after, c.earliest) << name;
        EXPECT_LE(answered.after, c.latest) << name;
    }
}

// An application that ends while the guard waits stops the wait: no instance is reported.
TEST(LaunchLocationPorts, TheWaitEndsWithTheApplication) {
    ManualClock clock;
    ManualSleeper sleeper(clock);
    TaskSlot slot;
    std::optional<bool> answer;
    detach(into(LaunchLocationPorts::otherInstanceStaysOpen(
                    [] { return true; }, sleeper, slot.begin(),
                    [] { return std::chrono::steady_clock::time_point(); }),
                &answer),
           "other instance");
    EventLoop::drain();
    EXPECT_FALSE(answer.has_value());
    slot.cancel();
    EventLoop::drain();
    EXPECT_EQ(answer, false);
}

// A home with a copy of the program to install: its program is a script that says it started.
struct InstallWorld {
    QTemporaryDir root;
    fs::path home = fs::path(root.path().toStdString()) / "home";
    fs::path bundle = fs::path(root.path().toStdString()) / "unpacked" / "corvane";
    fs::path started = fs::path(root.path().toStdString()) / "started";
    TaskSlot slot;
    std::vector<std::string> events;

    InstallWorld() {
        fs::create_directories(bundle);
        fs::create_directories(home);
        std::ofstream(bundle / ApplicationsCopy::buildInfoFile) << R"({"build": "3"})";
        std::ofstream(bundle / ApplicationsCopy::iconFile()) << "<svg/>";
        // Written aside and moved into place: the test reads the file as soon as it is there.
        std::ofstream(bundle / "corvane")
            << "#!/bin/sh\npwd > '" << started.string() << ".part' && mv '" << started.string()
            << ".part' '" << started.string() << "'\n";
        fs::permissions(bundle / "corvane", fs::perms::owner_all);
    }

    LaunchLocationGuard::Ports ports() {
        LaunchLocationPorts::Needs needs;
        needs.bundle = bundle;
        needs.home = home;
        needs.supportFolder = home / "support";
        needs.terminate = [this] { events.push_back("terminate"); };
        needs.token = slot.begin();
        return LaunchLocationPorts::standard(std::move(needs));
    }
};

std::string textOf(const fs::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "Copy": the copy lands in the home's install folder under its own name, with the program's
// link, the desktop entry and the icon it names beside the prefix, and its program starts as a
// process of its own in the home folder. The home lies in the temporary folder: the unpacked copy
// there is misplaced, the installed one is not.
TEST(LaunchLocationPorts, TheCopyIsInstalledWithItsLaunchersAndStarted) {
    InstallWorld world;
    auto ports = world.ports();
    ASSERT_EQ(ports.locate(world.bundle), LaunchLocation::translocated);
    const fs::path folder = world.home / ".local" / "libexec";
    std::optional<fs::path> copied;
    detach(into(ports.perform(ApplicationsCopy::plan(world.bundle, folder)), &copied), "copy");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EventLoop::drain();
            return copied.has_value();
        },
        10'000));
    EXPECT_EQ(*copied, folder / "corvane");
    EXPECT_EQ(ApplicationsCopy::build(*copied), 3);
    EXPECT_EQ(fs::canonical(world.home / ".local" / "bin" / "corvane"),
              fs::canonical(*copied / "corvane"));
    const fs::path share = world.home / ".local" / "share";
    EXPECT_NE(textOf(share / "applications" / "co.quenstrom.Corvane.desktop")
                  .find("\nIcon=co.quenstrom.Corvane\n"),
              std::string::npos);
    EXPECT_EQ(
        textOf(share / "icons" / "hicolor" / "scalable" / "apps" / "co.quenstrom.Corvane.svg"),
        "<svg/>");
    EXPECT_TRUE(fs::exists(world.bundle)) << "the running copy stays where it is";
    EXPECT_EQ(ports.locate(*copied), LaunchLocation::settled)
        << "the copy in its install folder is where it belongs";

    ports.open(*copied);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(world.started); }, 10'000));
    std::string startedIn;
    std::getline(std::ifstream(world.started), startedIn);
    EXPECT_EQ(fs::path(startedIn), fs::canonical(world.home));

    ports.terminate();
    EXPECT_EQ(world.events, std::vector<std::string>{"terminate"});
}

// A copy whose program is missing cannot be opened: the system's reason is the failure.
TEST(LaunchLocationPorts, OpeningACopyWithoutItsProgramFailsWithTheReason) {
    InstallWorld world;
    fs::remove(world.bundle / "corvane");
    auto ports = world.ports();
    try {
        ports.open(world.bundle);
        ADD_FAILURE() << "opened a copy without a program";
    } catch (const std::exception &error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

// Once the application is gone, the guard neither asks nor ends anything.
TEST(LaunchLocationPorts, NothingIsAskedOrEndedAfterTheApplicationWent) {
    InstallWorld world;
    int asked = 0;
    LaunchLocationPorts::Needs needs;
    needs.bundle = world.bundle;
    needs.home = world.home;
    needs.ask = [&asked](AlertSpec) -> QCoro::Task<std::optional<int>> {
        ++asked;
        co_return 0;
    };
    needs.terminate = [&world] { world.events.push_back("terminate"); };
    needs.token = world.slot.begin();
    auto ports = LaunchLocationPorts::standard(std::move(needs));
    world.slot.cancel();
    std::optional<std::optional<int>> answer;
    detach(into(ports.ask({"Title", "Body", {"OK"}}), &answer), "ask");
    EventLoop::drain();
    ports.terminate();
    ASSERT_TRUE(answer.has_value()) << "answered at once";
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(world.events.empty());
}

} // namespace
} // namespace corvane::ui
