/*
 * Checks small helpers behind remote connections: the aliases read from an SSH configuration, this
 * computer's hardware name, two clocks and the watch for network changes. They share no state. The
 * waits are tested with stop tokens, so the tests do not sit through a real delay.
 */
#include "CorvaneCore/Remote/Connection/BootTimeClock.h"
#include "CorvaneCore/Remote/Connection/NetworkChanges.h"
#include "CorvaneCore/Remote/Connection/SSHConfigHosts.h"
#include "CorvaneCore/Remote/Connection/SkewedClock.h"
#include "CorvaneCore/Remote/Connection/ThisComputer.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

TEST(SSHConfigHostsTests, ListsEachPlainAliasOnce) {
    // The keyword is matched in any case and may be followed by a space, a tab or "=". Patterns
    // with * or ?, negated names and comments are left out, and the second "alpha" is dropped.
    // Quotes do not hold words together, so "two words" gives two aliases. "Hos" and
    // "HostKeyAlias" must not be taken for Host.
    const std::string configuration = "Host alpha beta\n"
                                      "  HostName alpha.example\n"
                                      "host\tgamma,alpha\r\n"
                                      "HOST=delta\n"
                                      "Host\n"
                                      "Host *.corp web? !bad \"quoted\" # a comment\n"
                                      "# Host commented\n"
                                      "Hos x\n"
                                      "Host \"two words\"\n"
                                      "HostKeyAlias zeta\n";
    EXPECT_EQ(
        SSHConfigHosts::hosts(configuration),
        (std::vector<std::string>{"alpha", "beta", "gamma", "delta", "quoted", "two", "words"}));
    EXPECT_TRUE(SSHConfigHosts::hosts("").empty());
}

TEST(ThisComputerTests, IsNamedLikeALinuxMachineReportsItself) {
    EXPECT_EQ(ThisComputer::machineID("3d1219c7c4c5404aaa1f6d2a48adfda4\n"),
              "3d1219c7c4c5404aaa1f6d2a48adfda4");
    // Upper-case digits are refused and not converted, so one machine cannot end up with two
    // names.
    EXPECT_EQ(ThisComputer::machineID("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), std::nullopt);
    EXPECT_EQ(ThisComputer::machineID("uninitialized\n"), std::nullopt);

    const corvane::testing::TemporaryFolder temporary;
    const std::filesystem::path &root = temporary.path();
    EXPECT_EQ(ThisComputer::hardware(root), std::nullopt);
    std::filesystem::create_directories(root / "var/lib/dbus");
    // Only the D-Bus file exists at first, so it is used. Once etc/machine-id is there as well,
    // that one wins.
    std::ofstream(root / "var/lib/dbus/machine-id") << std::string(32, 'b') << "\n";
    EXPECT_EQ(ThisComputer::hardware(root), "linux:" + std::string(32, 'b'));
    std::filesystem::create_directories(root / "etc");
    std::ofstream(root / "etc/machine-id") << std::string(32, 'a') << "\n";
    EXPECT_EQ(ThisComputer::hardware(root), "linux:" + std::string(32, 'a'));
}

TEST(SkewedClockTests, ShiftsTheBaseClock) {
    auto base = std::make_shared<ManualClock>(date::fromSecondsSince1970(100));
    EXPECT_EQ(SkewedClock(base, 2.5).now(), date::fromSecondsSince1970(102.5));
    EXPECT_EQ(SkewedClock(base, -2.5).now(), date::fromSecondsSince1970(97.5));
}

TEST(NetworkChangesTests, TheFirstReportIsSilentThenUsableOnesAndChangesYield) {
    using Status = NetworkChanges::PathStatus;
    // A usable report yields even when it repeats the last one, but an unusable one yields only as
    // a change. In the third row the second report is a change, the third a mere repeat, and the
    // fourth is usable again: false, true, false, true.
    const std::pair<std::vector<Status>, std::vector<bool>> cases[] = {
        {{Status::satisfied, Status::satisfied}, {false, true}},
        {{Status::unsatisfied, Status::unsatisfied}, {false, false}},
        {{Status::satisfied, Status::unsatisfied, Status::unsatisfied, Status::satisfied},
         {false, true, false, true}},
    };
    for (const auto &[reports, yields] : cases) {
        // The filter remembers earlier reports, so each row needs a new one.
        NetworkChanges::PathFilter filter;
        std::vector<bool> seen;
        for (auto status : reports)
            seen.push_back(filter.shouldYield(status));
        EXPECT_EQ(seen, yields);
    }
}

TEST(NetworkChangesTests, AStreamWatchesUntilItIsDropped) {
    auto first = NetworkChanges::stream();
    auto second = NetworkChanges::stream();
    std::stop_source stop;
    // Starts out holding a value, so that finding it empty proves next() returned and answered
    // nothing.
    std::optional<std::monostate> read = std::monostate{};
    std::jthread reader([&] { read = first.next(stop.get_token()); });
    stop.request_stop();
    // The reader writes to a variable of this thread, so it must be joined before that variable is
    // looked at. The stop may come before the wait has begun or during it, and both must end it.
    reader.join();
    EXPECT_FALSE(read) << "a stopped wait ends with no change";
    // Dropping each stream ends its watch; nothing is left waiting.
}

TEST(BootTimeClockTests, SleepsEndEarlyWhenStopped) {
    BootTimeClock clock;
    // An empty token can never ask for a stop, so this sleep runs its full length and answers
    // true.
    EXPECT_TRUE(clock.sleep(1ms, {}));
    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });
    // With an hour to sleep, the test ends soon only if the stop from the other thread wakes the
    // sleeper.
    EXPECT_FALSE(clock.sleep(1h, stop.get_token()));
}

} // namespace
} // namespace corvane::core
