/*
 * Checks how a folder of JSON session entries becomes a survey of the sessions that still run.
 * ClaudeSessionRegistry decodes the files and counts what it could not read, then live() drops
 * records whose process is gone or whose start does not match, because a pid alone may since have
 * been given to another process. Starts come as dates or as clock ticks since boot, and both forms
 * are tried against maps, a scripted inspector and real child processes. The provider tests run
 * the whole path from a temporary home folder, and change the shared context before asking for a
 * new provider.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeProcessClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeSessionRegistry.h"
#include "ThrowingFileSystem.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program. ChildProcess passes it on so that its child gets
// the environment of the test.
extern char **environ;

namespace corvane::providers {
namespace {

using testing::bytesOf;
using testing::ClaudeHome;
using Coverage = LiveSessionSurvey::Coverage;
using namespace std::chrono_literals;

// Meant for JSON that has to decode, with the text added to the failure message. Input that should
// be refused goes to decode directly instead.
LiveSessionRecord recordOf(const std::string &json) {
    auto record = ClaudeSessionRegistry::decode(bytesOf(json));
    EXPECT_TRUE(record) << json;
    return *record;
}

// Keeps the order and the duplicates of the survey, so comparisons with the result also check
// sorting and repeated entries.
std::vector<std::int32_t> pids(const LiveSessionSurvey &survey) {
    std::vector<std::int32_t> result;
    for (const auto &record : survey.records)
        result.push_back(record.pid);
    return result;
}

TEST(ClaudeSessionRegistryTest, DecodesTheRecordedEntry) {
    std::ifstream file(testing::claudeFixtures() / "home/.claude/sessions/7354.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto record = recordOf(text);
    EXPECT_EQ(record.pid, 7354);
    // The agent writes its process start on Linux as clock ticks since boot.
    EXPECT_EQ(record.processStartTicks, 424285u);
    // The start is either a date or ticks. An entry that gives ticks has no date until it is
    // matched with a running process.
    EXPECT_FALSE(record.processStartedAt);
    EXPECT_EQ(record.pidDomain, "linux:3d1219c7c4c5404aaa1f6d2a48adfda4:pid:[4026531836]");
    EXPECT_EQ(record.sessionID, ProviderSessionID("85f731bf-478e-4d7b-a299-d8c1ccc922a1"));
    EXPECT_EQ(record.workingDirectory, std::filesystem::path("/tmp/cfx/home/proj"));
    EXPECT_EQ(record.name, "proj-db");
    EXPECT_FALSE(record.isNameUserChosen);
    EXPECT_FALSE(record.isNameSetByHook);
    EXPECT_EQ(record.status, LiveSessionRecord::Status::idle);
    EXPECT_EQ(record.cliVersion, "2.1.348");
    EXPECT_EQ(record.sessionStartedAt, date::fromSecondsSince1970(1797454178.088));
    EXPECT_EQ(record.updatedAt, date::fromSecondsSince1970(1797454190.692));
}

TEST(ClaudeSessionRegistryTest, EntryFields) {
    // An empty name stays an empty text, while an empty tmux or pidDomain counts as absent. The
    // bridge identifier loses its outer spaces and its prefix, so "  cse_01AB " becomes "01AB". An
    // unknown status is kept as text apart from the enum.
    auto hooked = recordOf(R"({"pid":1,"nameSource":"hook","name":"","status":"thinking",)"
                           R"("bridgeSessionId":"  cse_01AB ","tmux":"","pidDomain":""})");
    EXPECT_TRUE(hooked.isNameSetByHook);
    EXPECT_FALSE(hooked.isNameUserChosen);
    EXPECT_EQ(hooked.name, "");
    EXPECT_FALSE(hooked.status);
    EXPECT_EQ(hooked.unrecognizedStatus, "thinking");
    EXPECT_EQ(hooked.conversationID, "01AB");
    EXPECT_FALSE(hooked.tmuxTarget);
    EXPECT_FALSE(hooked.pidDomain);

    // Nothing is left of "session_" once the prefix is removed, so there is no conversation rather
    // than an empty one.
    auto waiting = recordOf(R"({"pid":2,"status":"waiting","nameSource":"user",)"
                            R"("bridgeSessionId":"session_","tmux":"main:1"})");
    EXPECT_EQ(waiting.status, LiveSessionRecord::Status::waiting);
    EXPECT_FALSE(waiting.unrecognizedStatus);
    EXPECT_TRUE(waiting.isNameUserChosen);
    EXPECT_FALSE(waiting.conversationID);
    EXPECT_EQ(waiting.tmuxTarget, "main:1");
    // An empty status is treated as no status, not as an unknown one.
    EXPECT_FALSE(recordOf(R"({"pid":3,"status":""})").unrecognizedStatus);

    // Only pid is required; any other key of the wrong type spoils the entry, except the start.
    const char *unreadable[] = {R"({"cwd":"/a"})",
                                R"({"pid":"12"})",
                                R"({"pid":4294967296})",
                                R"({"pid":1,"name":5})",
                                R"({"pid":1,"startedAt":"now"})",
                                "[]",
                                "not json"};
    // 4294967296 is 2^32, one more than 32 bits can hold, so that pid is refused rather than cut
    // down to 0.
    for (const char *text : unreadable)
        EXPECT_FALSE(ClaudeSessionRegistry::decode(bytesOf(text))) << text;
}

// A start that cannot be understood leaves both fields empty but keeps the entry, since recordOf
// expects each of these lines to decode.
TEST(ClaudeSessionRegistryTest, ProcessStarts) {
    using date::fromSecondsSince1970;
    const Date january6 = fromSecondsSince1970(1736159025); // 2025-01-06 10:23:45 UTC
    struct Case {
        // Raw JSON pasted into the line, so texts bring their own quotes and numbers have none.
        const char *procStart;
        std::optional<Date> date;
        std::optional<std::uint64_t> ticks;
    };
    // Dates are read as UTC, with the day padded by a space, by a zero or not at all. Ticks may be
    // a number or a text with spaces around it, but not negative or fractional. The twenty nines
    // exceed the 64-bit maximum of about 1.8e19, and February 30 is refused instead of rolling
    // over into March.
    const Case cases[] = {
        {R"("Mon Jan  6 10:23:45 2025")", january6, std::nullopt},
        {R"("Mon Jan 06 10:23:45 2025")", january6, std::nullopt},
        {R"("\tMon Jan 6 10:23:45 2025 ")", january6, std::nullopt},
        {"1234567", std::nullopt, 1234567},
        {R"(" 1234567 ")", std::nullopt, 1234567},
        {"-5", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {R"({"at":1})", std::nullopt, std::nullopt},
        {R"("99999999999999999999")", std::nullopt, std::nullopt},
        {R"("soon")", std::nullopt, std::nullopt},
        {R"("Mon Feb 30 10:23:45 2025")", std::nullopt, std::nullopt},
        {R"("")", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        auto record = recordOf(std::string(R"({"pid":1,"procStart":)") + c.procStart + "}");
        EXPECT_EQ(record.processStartedAt, c.date) << c.procStart;
        EXPECT_EQ(record.processStartTicks, c.ticks) << c.procStart;
    }
}

TEST(ClaudeSessionRegistryTest, ReadingTheFolder) {
    testing::TemporaryFolder folder;
    auto fileSystem = std::make_shared<core::SystemFileSystem>();
    ClaudeSessionRegistry registry{folder.path() / "sessions", fileSystem};
    // A folder that is missing makes the survey unavailable, while the empty folder below is a
    // complete survey with no records. Callers can thus tell "not known" from "nothing runs".
    EXPECT_EQ(registry.read(),
              LiveSessionSurvey::unavailable("Claude Code's session register could not be read"));

    std::filesystem::create_directories(folder.path() / "sessions");
    EXPECT_EQ(registry.read(), (LiveSessionSurvey{{}, Coverage::complete()}));

    folder.write("sessions/a.json", R"({"pid":300,"name":"first"})");
    folder.write("sessions/b.json", R"({"cwd":"/no/pid"})");
    folder.write("sessions/c.txt", R"({"pid":1})");
    folder.write("sessions/d.JSON", R"({"pid":2})");
    folder.write("sessions/e.json", R"({"pid":12})");
    folder.write("sessions/f.json", R"({"pid":300,"name":"second"})");
    folder.write("sessions/300.key.json.key", R"({"procStart":"1"})");
    auto survey = registry.read();
    // Records are sorted by pid, and two files with the same pid both stay.
    EXPECT_EQ(pids(survey), (std::vector<std::int32_t>{12, 300, 300}));
    // Four names end in ".json" (a, b, e and f) and b has no pid, which gives one unreadable of
    // four. The other names, "d.JSON" among them, are not counted at all.
    EXPECT_EQ(survey.coverage, Coverage::partial(1, 4));
    // Two entries of one pid keep the order in which the folder listed them.
    bool aFirst = false;
    // The order of a directory listing is not specified, so the expected order is taken from the
    // same file system the registry used.
    for (const auto &entry : fileSystem->contentsOfDirectory(folder.path() / "sessions")) {
        if (entry.filename() == "a.json" || entry.filename() == "f.json") {
            aFirst = entry.filename() == "a.json";
            break;
        }
    }
    // Index 0 holds pid 12, so index 1 is the first of the two entries with pid 300.
    EXPECT_EQ(survey.records[1].name, aFirst ? "first" : "second");
}

// A failed listing makes the whole survey unavailable, while a failed read costs just that one
// entry. std::bad_alloc must pass through both steps, or lack of memory would look like an
// unreadable register.
TEST(ClaudeSessionRegistryTest, ThePortsErrorsAreHandledAndRunningOutOfMemoryIsNot) {
    testing::TemporaryFolder folder;
    folder.write("sessions/a.json", R"({"pid":300})");
    auto fileSystem = std::make_shared<testing::ThrowingFileSystem>();
    ClaudeSessionRegistry registry{folder.path() / "sessions", fileSystem};

    fileSystem->listingError = std::make_exception_ptr(std::runtime_error("listing refused"));
    EXPECT_EQ(registry.read(),
              LiveSessionSurvey::unavailable("Claude Code's session register could not be read"));
    fileSystem->listingError = std::make_exception_ptr(std::bad_alloc());
    EXPECT_THROW(registry.read(), std::bad_alloc);

    // Cleared so that the listing succeeds again and the next error comes from reading the file.
    fileSystem->listingError = nullptr;
    fileSystem->readError = std::make_exception_ptr(std::runtime_error("read refused"));
    EXPECT_EQ(registry.read().coverage, Coverage::partial(1, 1));
    fileSystem->readError = std::make_exception_ptr(std::bad_alloc());
    EXPECT_THROW(registry.read(), std::bad_alloc);
}

TEST(ClaudeSessionRegistryTest, LiveOnThisComputer) {
    Date started = date::fromSecondsSince1970(1000);
    // Sets just the fields the local match looks at: pid, start date and, as the last argument but
    // one, the ticks.
    auto record = [](std::int32_t pid, std::optional<Date> start,
                     std::optional<std::uint64_t> ticks = std::nullopt) {
        return LiveSessionRecord(pid, start, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 false, false, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, ticks, std::nullopt);
    };
    // A start may differ from the measured one by up to 2 s either way, bounds included. Pid 1 at
    // +1.5 s, pid 3 at +2 s and pid 6 at -2 s stay, and pid 2 at +2.5 s goes. Pid 4 runs but has
    // no date to compare, and pid 5 is not running.
    LiveSessionSurvey survey{{record(1, started + 1500ms), record(2, started + 2500ms),
                              record(3, started + 2s), record(4, std::nullopt, 77),
                              record(5, started), record(6, started - 2s)},
                             Coverage::partial(1, 7)};
    std::map<std::int32_t, Date> running{
        {1, started}, {2, started}, {3, started}, {4, started}, {6, started}};
    auto live = ClaudeSessionRegistry::live(survey, running);
    EXPECT_EQ(pids(live), (std::vector<std::int32_t>{1, 3, 6}));
    // Coverage tells how much of the register was read, so dropping ended sessions here does not
    // change it.
    EXPECT_EQ(live.coverage, Coverage::partial(1, 7));
}

// An inspector of another computer that knows a few processes by ticks and start time.
class MachineInspector final : public ProcessInspecting {
public:
    std::vector<RunningProcess> processes(const std::set<std::string> &) override { return {}; }
    std::vector<std::filesystem::path> openFiles(std::int32_t, bool) override { return {}; }
    std::vector<std::int32_t> descendants(std::int32_t) override { return {}; }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &) override {
        return {};
    }
    // An unknown pid gives no value, which stands for a process that is not running on that
    // machine.
    std::optional<Date> startTime(std::int32_t pid) override {
        auto found = starts.find(pid);
        return found == starts.end() ? std::nullopt : std::optional<Date>(found->second);
    }
    std::optional<std::uint64_t> startTicks(std::int32_t pid) override {
        auto found = ticks.find(pid);
        return found == ticks.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
    }
    // Each call made while answering is true uses up one answer. With answers set to 1 the first
    // call says yes and the later ones say no, which imitates a connection lost halfway. When
    // answering is false the count is left alone.
    bool isAnswering() const override { return answering && answers-- > 0; }

    std::map<std::int32_t, Date> starts;
    std::map<std::int32_t, std::uint64_t> ticks;
    bool answering = true;
    // How many more times it says it answers.
    mutable int answers = 1000;
};

TEST(ClaudeSessionRegistryTest, LiveOnAnotherComputer) {
    const std::string expected = "linux:box1:ns1";
    // A null domain makes an entry that does not say where its pid belongs.
    auto entry = [](std::int32_t pid, const char *domain, std::optional<std::uint64_t> ticks,
                    std::optional<Date> start = std::nullopt) {
        std::optional<std::string> pidDomain;
        if (domain)
            pidDomain = domain;
        return LiveSessionRecord(pid, start, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 false, false, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, ticks, pidDomain);
    };
    Date machineStart = date::fromSecondsSince1970(5000);
    MachineInspector inspector;
    inspector.ticks = {{1, 100}, {2, 200}};
    inspector.starts = {{1, machineStart}, {9, machineStart}};
    // Pid 1 is proved by equal ticks, and pid 9, which has no ticks, by a date 1 s from the
    // machine's. Pid 2 has the right domain but 999 ticks against 200, and pid 10 has nothing to
    // compare. The others name a different domain or none.
    LiveSessionSurvey survey{{entry(1, "linux:box1:ns1", 100), entry(2, "linux:box1:ns1", 999),
                              entry(3, "linux:box2:ns1", 1), entry(4, "darwin", 1),
                              entry(5, "linux:box1:ns2", 1), entry(6, "plan9", 1),
                              entry(7, nullptr, 1),
                              entry(9, "linux:box1:ns1", std::nullopt, machineStart + 1s),
                              entry(10, "linux:box1:ns1", std::nullopt)},
                             Coverage::complete()};
    auto live = ClaudeSessionRegistry::live(survey, expected, inspector);
    EXPECT_EQ(pids(live), (std::vector<std::int32_t>{1, 9}));
    // A record proved by its ticks takes the machine's start date.
    EXPECT_EQ(live.records[0].processStartedAt, machineStart);
    // Seven records are left out, but just three count against the coverage. As the survey came in
    // complete, the total is its nine records.
    EXPECT_EQ(live.coverage, Coverage::partial(3, 9));

    // An entry without a domain adds one to the unreadable count already there, 2 + 1 = 3, and the
    // total of 5 stays.
    LiveSessionSurvey partial{{entry(7, nullptr, 1)}, Coverage::partial(2, 5)};
    EXPECT_EQ(ClaudeSessionRegistry::live(partial, expected, inspector).coverage,
              Coverage::partial(3, 5));
    LiveSessionSurvey clean{{entry(1, "linux:box1:ns1", 100)}, Coverage::complete()};
    EXPECT_EQ(ClaudeSessionRegistry::live(clean, expected, inspector).coverage,
              Coverage::complete());
    auto unavailable = LiveSessionSurvey::unavailable("gone");
    // There are no records to judge, so the survey passes through with its reason intact.
    EXPECT_EQ(ClaudeSessionRegistry::live(unavailable, expected, inspector), unavailable);

    // The machine is the first two parts of a linux domain, whatever follows, and just the first
    // part of a darwin one. A linux domain with a missing or empty second part names no machine,
    // and neither does an unknown system.
    EXPECT_EQ(ClaudeSessionRegistry::machine("linux:box1:ns1"), "linux:box1");
    EXPECT_EQ(ClaudeSessionRegistry::machine("linux:box1:pid:[4026531836]"), "linux:box1");
    EXPECT_EQ(ClaudeSessionRegistry::machine("darwin:x"), "darwin");
    EXPECT_FALSE(ClaudeSessionRegistry::machine("linux"));
    EXPECT_FALSE(ClaudeSessionRegistry::machine("linux::x"));
    EXPECT_FALSE(ClaudeSessionRegistry::machine("plan9"));
}

TEST(ClaudeLiveSessionsTest, AMachineThatDoesNotAnswerTellsNothing) {
    ClaudeHome home;
    home.write("sessions/1.json", R"({"pid":1,"pidDomain":"linux:box1:ns1","procStart":"100"})");
    auto inspector = std::make_shared<MachineInspector>();
    inspector->ticks = {{1, 100}};
    home.context->processInspector = inspector;

    home.context->processDomain = ProcessDomain::machine("linux:box1:ns1");
    EXPECT_EQ(pids(home.provider().liveSessions()), (std::vector<std::int32_t>{1}));

    inspector->answering = false;
    EXPECT_EQ(home.provider().liveSessions(),
              LiveSessionSurvey::unavailable(
                  "The computer has not answered recently, so what runs there is not known"));
    // Stops answering while the register is read.
    inspector->answering = true;
    // The first check passes and the next one fails, so this result needs the provider to ask
    // again after its first check. Without that, an empty or partial answer could pass for the
    // truth.
    inspector->answers = 1;
    EXPECT_EQ(home.provider().liveSessions(),
              LiveSessionSurvey::unavailable(
                  "The computer has not answered recently, so what runs there is not known"));

    // Restored so that the refusal below comes from the unknown domain and not from silence.
    inspector->answers = 1000;
    home.context->processDomain = ProcessDomain::machine(std::nullopt);
    EXPECT_EQ(home.provider().liveSessions(),
              LiveSessionSurvey::unavailable(
                  "The computer has not said yet which processes are its own"));
}

// A real process of this computer, ended and reaped with the object.
class ChildProcess {
public:
    ChildProcess() {
        // The 30 seconds limit how long the child can outlive a test run that ends before the
        // destructor.
        const char *argv[] = {"sleep", "30", nullptr};
        // The call returns an error number instead of setting errno. After the throw the
        // destructor does not run, so kill is not called for a child that never started.
        if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char **>(argv), environ) !=
            0)
            throw std::runtime_error("spawn failed");
    }
    // A killed child keeps its pid until it is waited for, so the signal cannot reach a stranger.
    // The wait then removes the zombie.
    ~ChildProcess() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Field 22 of its /proc stat line: its start in clock ticks since boot.
    std::uint64_t startTicks() const {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in field 2 stands in parentheses and may itself contain spaces or
        // parentheses, so the search starts from the last ')'. Skipping it and the space after it
        // leaves the text at field 3.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        // Twenty reads, from field 3 to field 22, each replacing the one before, so the last one
        // stays.
        for (int index = 3; index <= 22; ++index)
            fields >> field;
        return std::stoull(field);
    }

    pid_t pid = 0;
};

TEST(ClaudeLiveSessionsTest, EntriesInTheAgentsLinuxFormMatchRunningProcesses) {
    ClaudeHome home;
    ChildProcess running;
    ChildProcess other;
    // The register as the agent writes it on Linux: the start as ticks in a text.
    home.write("sessions/" + std::to_string(running.pid) + ".json",
               R"({"pid":)" + std::to_string(running.pid) + R"(,"procStart":")" +
                   std::to_string(running.startTicks()) + R"(","sessionId":"s1","cwd":"/p"})");
    // A pid now held by a process that started long after the entry's process.
    home.write("sessions/" + std::to_string(other.pid) + ".json",
               R"({"pid":)" + std::to_string(other.pid) + R"(,"procStart":")" +
                   std::to_string(other.startTicks() - 100 * ::sysconf(_SC_CLK_TCK)) + R"("})");
    // A process that is gone, and an entry without a start.
    home.write("sessions/gone.json", R"({"pid":2147483000,"procStart":"5"})");
    // Shares its pid with the first entry, so if it were kept that pid would appear twice below.
    home.write("sessions/nostart.json", R"({"pid":)" + std::to_string(running.pid) + "}");

    auto survey = home.provider().liveSessions();
    // Fatal on a mismatch, because the lines below index the first record.
    ASSERT_EQ(pids(survey), (std::vector<std::int32_t>{running.pid}));
    EXPECT_EQ(survey.records[0].sessionID, ProviderSessionID("s1"));
    // All four files could be read, so the coverage is complete although three of the entries are
    // not live.
    EXPECT_EQ(survey.coverage, Coverage::complete());
    auto measured = home.inspector->startTime(running.pid);
    ASSERT_TRUE(measured && survey.records[0].processStartedAt);
    // The entry gave ticks, yet the live record carries a date. It is compared with the same 2 s
    // that matching allows.
    EXPECT_LE(std::chrono::abs(*measured - *survey.records[0].processStartedAt), 2s);
}

TEST(ClaudeLiveSessionsTest, DatedEntriesAreCheckedAgainstTheMeasuredStart) {
    ClaudeHome home;
    ChildProcess running;
    Date started = *home.inspector->startTime(running.pid);
    // Drops the fraction of a second, which the 2 s tolerance absorbs.
    std::time_t seconds = std::chrono::system_clock::to_time_t(started);
    char text[64];
    // The time is written in UTC, as the decoder reads it, and %e pads a one-digit day with a
    // space.
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", std::gmtime(&seconds));
    home.write("sessions/a.json",
               R"({"pid":)" + std::to_string(running.pid) + R"(,"procStart":")" + text + R"("})");
    EXPECT_EQ(pids(home.provider().liveSessions()), (std::vector<std::int32_t>{running.pid}));
}

TEST(ClaudeProcessClockTest, TicksBecomeDates) {
    // Boot time plus ticks divided by ticks per second: 1000 + 250 / 100 = 1002.5. The largest
    // tick count gives no date.
    EXPECT_EQ(ClaudeProcessClock::dateOfTicks(250, 1000, 100), date::fromSecondsSince1970(1002.5));
    EXPECT_FALSE(ClaudeProcessClock::dateOfTicks(UINT64_MAX, 1000, 100));
    EXPECT_EQ(ClaudeProcessClock::bootTime("cpu  1 2 3\nbtime 1700000000\nprocesses 5\n"),
              1700000000);
    // The key has to start its line, so "xbtime" is not taken for "btime".
    EXPECT_FALSE(ClaudeProcessClock::bootTime("cpu 1\nxbtime 5\n"));
}

} // namespace
} // namespace corvane::providers
