/*
 * Checks the parts of the manager that can be tried without launching a process: the event hub,
 * the activity throttle, construction, and the helpers for the environment, arguments, labels,
 * support folders and Codex services. Posted events go through the hub into a stream for each
 * subscriber, and drain reads a stream without waiting. The throttle takes its time from a manual
 * clock, and a scripted inspector answers in place of the process table. The hub and manager tests
 * also pin down ownership: a stream may outlive its source but must not keep it alive.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "Support/ProcessManagerFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using namespace std::chrono_literals;

namespace corvane::core {
namespace {

using testing::ManagerFolder;
using Event = ProcessManager::Event;

// Each call makes a new ExecutionID, so two results are different executions even though they
// share the made-up pid 1234. Nothing is signalled through that pid here.
Execution execution(ExecutionRole role, Date launchedAt = Date{},
                    std::optional<std::string> remoteControlName = std::nullopt) {
    return Execution(ExecutionID(), ProviderID::claudeCode, "/tmp", launchedAt,
                     ExecutionOrigin::corvane, ProcessRef::local(1234), std::nullopt,
                     ExecutionHost::inProcess(), role, std::move(remoteControlName), std::nullopt,
                     true);
}

// Takes up to count queued events. The token is stopped before the first read, so an empty stream
// gives nothing at once instead of blocking the test. Callers ask for one more than they expect,
// which shows that nothing extra was queued.
std::vector<Event> drain(Stream<Event> &stream, std::size_t count) {
    std::vector<Event> events;
    std::stop_source stopped;
    stopped.request_stop();
    for (std::size_t index = 0; index < count; ++index) {
        auto next = stream.next(stopped.get_token());
        if (!next)
            break;
        events.push_back(*next);
    }
    return events;
}

TEST(ProcessManagerEventHub, EverySubscriberGetsWhatWasPostedAfterItSubscribedInOrder) {
    auto hub = std::make_shared<ProcessManager::EventHub>();
    const auto first = execution(ExecutionRole::agent);
    const auto second = execution(ExecutionRole::agent);
    hub->post(Event::started(first)); // nobody listens yet

    auto early = hub->subscribe();
    hub->post(Event::activity(first.id(), Date{} + 1s));
    auto late = hub->subscribe(); // subscribed, not yet read
    hub->post(Event::exited(first));
    hub->post(Event::started(second));

    // The early subscriber missed the first start and gets three events; the late one missed the
    // activity as well and gets two. Both ask for four.
    EXPECT_EQ(drain(early, 4), (std::vector<Event>{Event::activity(first.id(), Date{} + 1s),
                                                   Event::exited(first), Event::started(second)}));
    EXPECT_EQ(drain(late, 4), (std::vector<Event>{Event::exited(first), Event::started(second)}));
}

TEST(ProcessManagerEventHub, AnExecutionsEventsWaitUntilItsStartIsAnnounced) {
    auto hub = std::make_shared<ProcessManager::EventHub>();
    auto events = hub->subscribe();
    const auto launched = execution(ExecutionRole::agent);
    const auto other = execution(ExecutionRole::agent);
    const auto failed = execution(ExecutionRole::agent);

    // Holding back begins before the first event of either execution; an event posted earlier
    // would have gone straight to the subscribers, ahead of the start.
    hub->holdBack(launched.id());
    hub->holdBack(failed.id());
    hub->post(Event::activity(launched.id(), Date{} + 1s));
    hub->post(Event::started(other)); // others pass
    hub->post(Event::exited(launched));
    hub->post(Event::activity(failed.id(), Date{} + 2s));
    // Three events of the two held executions have been posted by now, yet only the start of the
    // other one came through.
    EXPECT_EQ(drain(events, 4), std::vector<Event>{Event::started(other)});

    // Release sends the given start first and then the held events in the order they were posted.
    // Later events pass directly, so the activity at 3 s comes last.
    hub->release(launched.id(), Event::started(launched));
    // For a launch that failed, the held events are dropped, so subscribers never hear of an
    // execution whose start was not announced.
    hub->discardHeld(failed.id());
    hub->post(Event::activity(launched.id(), Date{} + 3s)); // no longer held
    EXPECT_EQ(
        drain(events, 5),
        (std::vector<Event>{Event::started(launched), Event::activity(launched.id(), Date{} + 1s),
                            Event::exited(launched), Event::activity(launched.id(), Date{} + 3s)}));
}

TEST(ProcessManagerEventHub, ASubscriberThatStopsReadingIsRemoved) {
    auto hub = std::make_shared<ProcessManager::EventHub>();
    auto kept = hub->subscribe();
    {
        // The subscription lasts as long as its stream: leaving this block destroys the stream,
        // and the count falls from 2 to 1 without a call to the hub.
        auto dropped = hub->subscribe();
        EXPECT_EQ(hub->subscriberCount(), 2u);
    }
    EXPECT_EQ(hub->subscriberCount(), 1u);
    const auto ended = execution(ExecutionRole::shell);
    hub->post(Event::shellEnded(ended));
    EXPECT_EQ(drain(kept, 2), std::vector<Event>{Event::shellEnded(ended)});
}

TEST(ProcessManagerEventHub, AStreamOutlivingItsHubStillDrainsAndTheHubIsNotKeptAlive) {
    std::weak_ptr<ProcessManager::EventHub> weak;
    std::optional<Stream<Event>> stream;
    {
        auto hub = std::make_shared<ProcessManager::EventHub>();
        weak = hub;
        // The stream moves into an optional outside the block, so it lives on when the last owner
        // of the hub goes.
        stream.emplace(hub->subscribe());
        hub->post(Event::exited(execution(ExecutionRole::agent)));
    }
    // Expiry proves that the stream holds no owning reference to the hub. The event posted before
    // is still readable, as it waits in the stream and not in the hub.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(drain(*stream, 2).size(), 1u);
    stream.reset(); // the termination finds no hub and does nothing
}

TEST(ProcessManagerEvents, CarryTheirExecutionIdentityAndTime) {
    const auto agent = execution(ExecutionRole::agent);
    const auto activity = Event::activity(agent.id(), Date{} + 5s);
    EXPECT_EQ(activity.kind(), Event::Kind::activity);
    EXPECT_EQ(activity.executionID(), agent.id());
    EXPECT_EQ(activity.at(), Date{} + 5s);
    // An activity carries just an id and a time, so the pointer to the execution is null. The
    // ending below is the reverse: it carries the execution, takes its id from there and has no
    // time.
    EXPECT_EQ(activity.execution(), nullptr);
    const auto ended = Event::consoleEnded(agent);
    ASSERT_NE(ended.execution(), nullptr);
    EXPECT_EQ(*ended.execution(), agent);
    EXPECT_EQ(ended.executionID(), agent.id());
    EXPECT_FALSE(ended.at());
}

// A report at 0 ms opens an interval of 250 ms. The moments at 100 and 249 ms are refused, and the
// one at 250 ms passes, so the bound is inclusive. Refusals do not restart the interval, or 250 ms
// would still be too early. The next interval counts from the report at 250 ms, which makes 550 ms
// late enough.
TEST(ProcessManagerActivityThrottle, ReportsTheFirstOutputAtOnceThenAtMostOncePerInterval) {
    auto clock = std::make_shared<ManualClock>();
    ProcessManager::ActivityThrottle throttle(clock);
    const Date start = clock->now();

    EXPECT_EQ(throttle.moment(), start);
    clock->advance(100ms);
    EXPECT_FALSE(throttle.moment());
    clock->advance(149ms);
    EXPECT_FALSE(throttle.moment()); // 0.249 s after the report
    clock->advance(1ms);
    EXPECT_EQ(throttle.moment(), start + 250ms);
    clock->advance(300ms);
    EXPECT_EQ(throttle.moment(), start + 550ms);
}

TEST(ProcessManagerActivityThrottle, AClockThatWentBackStaysQuietUntilAnIntervalPastTheReport) {
    auto clock = std::make_shared<ManualClock>();
    ProcessManager::ActivityThrottle throttle(clock);
    const Date reported = *throttle.moment();
    // The clock now stands ten seconds before the report. The time passed is negative, which
    // counts as too little, and the moment of the last report is kept.
    clock->advance(-10s);
    EXPECT_FALSE(throttle.moment());
    clock->set(reported + 200ms);
    EXPECT_FALSE(throttle.moment());
    // Reports resume exactly one interval after the old report, as if the clock had never gone
    // back.
    clock->set(reported + 250ms);
    EXPECT_EQ(throttle.moment(), reported + 250ms);
}

TEST(ProcessManagerActivityThrottle, EachThrottleStartsFresh) {
    auto clock = std::make_shared<ManualClock>();
    ProcessManager::ActivityThrottle older(clock);
    ASSERT_TRUE(older.moment());
    clock->advance(10ms);
    // The newer throttle reports only 10 ms after the older one did, so the last report belongs to
    // the object and is not shared.
    ProcessManager::ActivityThrottle newer(clock);
    EXPECT_EQ(newer.moment(), clock->now());
}

// An absent command and an empty one both give the login shell with -l. Otherwise the first word
// is the program and the rest are its arguments, with no -l added: the fish case yields -i and
// --private only.
TEST(ProcessManagerConstruction, TakesTheShellFromTheConfiguredCommandOrTheLoginShell) {
    struct Case {
        std::optional<std::vector<std::string>> command;
        std::optional<std::filesystem::path> program; // absent: the login shell
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {"-l"}},
        {std::vector<std::string>{}, std::nullopt, {"-l"}},
        {std::vector<std::string>{"/bin/bash"}, "/bin/bash", {}},
        {std::vector<std::string>{"/usr/bin/fish", "-i", "--private"},
         "/usr/bin/fish",
         {"-i", "--private"}},
    };
    for (const auto &entry : cases) {
        ManagerFolder folder;
        folder.configuration.shellCommand = entry.command;
        const auto manager =
            ProcessManager::create(std::make_shared<ManualClock>(),
                                   testing::processShellEnvironment(), folder.configuration, {});
        if (entry.program) {
            EXPECT_EQ(manager->shellProgram(), *entry.program);
        } else {
            // The login shell differs between machines, so the test asks only for an absolute path
            // that this user may execute.
            EXPECT_TRUE(manager->shellProgram().is_absolute());
            EXPECT_EQ(::access(manager->shellProgram().c_str(), X_OK), 0);
        }
        EXPECT_EQ(manager->shellArguments(), entry.arguments);
        EXPECT_FALSE(manager->hostsInTmux());
        EXPECT_TRUE(manager->liveExecutions().empty());
        EXPECT_EQ(manager->stallLimit(), ProcessManager::defaultStallLimit);
    }
}

TEST(ProcessManagerConstruction, AManagerReleasedWithSubscribersLeavesTheirStreamsReadable) {
    ManagerFolder folder;
    auto manager =
        ProcessManager::create(std::make_shared<ManualClock>(), testing::processShellEnvironment(),
                               folder.configuration, {});
    auto events = manager->events();
    std::weak_ptr<ProcessManager> weak = manager;
    manager.reset();
    // The stream is still open here, so expiry shows that a subscriber does not keep the manager
    // alive. Reading the stream afterwards finds nothing and does not block.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(drain(events, 1).empty());
}

// --- Launch environment ---

TEST(ProcessManagerEnvironment, SetsTheTerminalIdentityAndDropsInheritedMarkers) {
    const ProcessManager::Environment captured{
        {"PATH", "/usr/bin"},
        {"TERM", "dumb"},
        {"TERM_PROGRAM_VERSION", "3.4"},
        {"TERM_SESSION_ID", "w0t0p0"},
        {"TMUX", "/tmp/tmux-1000/default,1,0"},
        {"TMUX_PANE", "%3"},
        {"CLAUDECODE", "1"},
        {"CLAUDE_CODE_SESSION_ID", "abc"},
        {"CLAUDE_PID", "77"},
        {"CLAUDE_CONFIG_DIR", "/home/me/.claude-work"},
        {"CORVANE_EXECUTION_ID", "stale"},
        {"KEPT", "captured"},
    };
    const ProcessManager::Environment overrides{
        {"TERM", "vt100"}, {"COLORTERM", "no"},    {"CORVANE_EXECUTION_ID", "from-the-spec"},
        {"TMUX", "again"}, {"KEPT", "overridden"}, {"ADDED", "yes"},
    };
    // Three layers meet here. Overrides win over captured values, as KEPT shows, and the terminal
    // identity wins over both: TERM is dumb, then vt100, and ends as xterm-256color. The markers
    // are dropped whichever side they come from, so TMUX stays out although the overrides ask for
    // it. CLAUDE_CONFIG_DIR is not among them and is passed on.
    const auto result = launchEnvironment(captured, overrides);
    EXPECT_EQ(result, (ProcessManager::Environment{
                          {"ADDED", "yes"},
                          {"CLAUDE_CONFIG_DIR", "/home/me/.claude-work"},
                          {"COLORTERM", "truecolor"},
                          {"CORVANE", "1"},
                          {"KEPT", "overridden"},
                          {"PATH", "/usr/bin"},
                          {"TERM", "xterm-256color"},
                          {"TERM_PROGRAM", "Corvane"},
                      }));
}

TEST(ProcessManagerEnvironment, RemovesEveryInheritedAgentMarker) {
    ProcessManager::Environment captured;
    for (const auto &name : inheritedAgentMarkers())
        captured[name] = "set by an agent";
    // Fixes the length of the list. Without this, an empty list would satisfy both loops, and a
    // lost name would go unnoticed. Adding a marker means changing this number.
    EXPECT_EQ(inheritedAgentMarkers().size(), 11u);
    // The same map serves as captured environment and as overrides, so a marker cannot come back
    // through the overrides either.
    const auto result = launchEnvironment(captured, captured);
    for (const auto &name : inheritedAgentMarkers())
        EXPECT_FALSE(result.contains(name)) << name;
}

TEST(ProcessManagerPlaceholders, ReplaceEveryOccurrenceOfTheListedFilesOnly) {
    const std::vector<SupportFile> files{{"settings.json", {}}, {"hooks.toml", {}}};
    const auto settings = LaunchSpec::supportFilePlaceholder("settings.json");
    const auto hooks = LaunchSpec::supportFilePlaceholder("hooks.toml");
    const auto other = LaunchSpec::supportFilePlaceholder("other.json");
    // Covers a placeholder that is the whole word, two in one word, one behind a prefix, and one
    // for a file that is not in the list. The last must come through unchanged.
    const std::vector<std::string> arguments{"--settings", settings, settings + ":" + settings,
                                             "-c" + hooks, other};

    EXPECT_EQ(ProcessManager::substitutePlaceholders(arguments, files, "/l/x"),
              (std::vector<std::string>{"--settings", "/l/x/settings.json",
                                        "/l/x/settings.json:/l/x/settings.json",
                                        "-c/l/x/hooks.toml", other}));
    // Without a folder there is no path to put in, so the arguments keep their placeholders. An
    // empty file list likewise changes nothing.
    EXPECT_EQ(ProcessManager::substitutePlaceholders(arguments, files, std::nullopt), arguments);
    EXPECT_EQ(ProcessManager::substitutePlaceholders(arguments, {}, "/l/x"), arguments);
}

TEST(ProcessManagerLabels, NameTheRoleAndTheProvider) {
    EXPECT_EQ(ProcessManager::what(ExecutionRole::agent, ProviderID::claudeCode), "claude");
    EXPECT_EQ(ProcessManager::what(ExecutionRole::agent, ProviderID::codex), "codex");
    // An agent is named by its command alone, while a shell or a console is described around its
    // provider.
    EXPECT_EQ(ProcessManager::what(ExecutionRole::shell, ProviderID::codex),
              "a shell beside codex");
    EXPECT_EQ(ProcessManager::what(ExecutionRole::console, ProviderID::claudeCode),
              "the Claude app's console (claude)");
}

TEST(ProcessManagerSupportDirectory, RemovesAFolderWithItsFilesAndIgnoresWhatIsNotThere) {
    ManagerFolder folder;
    const auto launch = folder.configuration.launchSupportDirectory / "abc";
    // A file inside an inner folder makes the removal recursive; removing just an empty folder
    // would fail here.
    std::filesystem::create_directories(launch / "inner");
    std::ofstream(launch / "inner" / "file") << "x";
    ProcessManager::removeSupportDirectory(launch);
    EXPECT_FALSE(std::filesystem::exists(launch));
    // The folder is already gone, and the next call has no path at all. Both must return without
    // throwing, so that a cleanup may be repeated or run for a launch that had no folder.
    ProcessManager::removeSupportDirectory(launch);
    ProcessManager::removeSupportDirectory(std::nullopt);
    // Only the launch's own folder goes; the parent that holds the folders of other launches has
    // to stay.
    EXPECT_TRUE(std::filesystem::exists(folder.configuration.launchSupportDirectory));
}

// Answers from the tables a test fills in. A pid missing from argumentsByPID has no arguments,
// which is not the same as an empty list, and it sends isCodexService on to the process listing.
// The name filter is ignored, so a test must list only processes that fit.
class ScriptedInspector final : public ProcessInspecting {
public:
    std::map<std::int32_t, std::vector<std::string>> argumentsByPID;
    std::vector<RunningProcess> codexProcesses;
    bool listingFails = false;

    std::vector<RunningProcess> processes(const std::set<std::string> &) override {
        if (listingFails)
            throw std::runtime_error("no process table");
        return codexProcesses;
    }
    std::vector<std::filesystem::path> openFiles(std::int32_t, bool) override { return {}; }
    std::vector<std::int32_t> descendants(std::int32_t) override { return {}; }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &) override {
        return {};
    }
    std::optional<Date> startTime(std::int32_t) override { return std::nullopt; }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override {
        const auto found = argumentsByPID.find(pid);
        if (found == argumentsByPID.end())
            return std::nullopt;
        return found->second;
    }
};

TEST(ProcessManagerCodexService, IsRecognisedByItsArgumentsOrElseByItsProgramPath) {
    ScriptedInspector inspector;
    // Both signs are needed: a codex program and the app-server argument. Pid 11 shows that the
    // program may be a script run by node, 12 and 14 lack app-server, and 13 has it but belongs to
    // another program.
    inspector.argumentsByPID = {
        {10, {"/opt/codex/bin/codex", "app-server"}},
        {11, {"node", "/usr/lib/node_modules/codex/bin/codex.js", "app-server"}},
        {12, {"codex", "exec"}},
        {13, {"/usr/bin/claude", "app-server"}},
        {14, {"codex"}},
        // Codex 0.177's managed daemon, as its interface starts it.
        {15,
         {"/home/me/.codex/packages/app-server-daemon/releases/0.177.3/bin/codex", "app-server",
          "--listen", "unix://", "--managed-daemon"}},
    };
    // Pids 20 and 21 have no arguments on record, so their program path decides. The one under an
    // app-server-daemon folder counts as a service and the plain codex does not. Pid 22 is in
    // neither table and gives false.
    RunningProcess daemon;
    daemon.pid = 20;
    daemon.executablePath = "/home/me/.codex/app-server-daemon/codex";
    RunningProcess plain;
    plain.pid = 21;
    plain.executablePath = "/usr/bin/codex";
    inspector.codexProcesses = {daemon, plain};

    for (const auto &[pid, expected] : std::vector<std::pair<std::int32_t, bool>>{{10, true},
                                                                                  {11, true},
                                                                                  {12, false},
                                                                                  {13, false},
                                                                                  {14, false},
                                                                                  {15, true},
                                                                                  {20, true},
                                                                                  {21, false},
                                                                                  {22, false}}) {
        EXPECT_EQ(ProcessManager::isCodexService(pid, inspector), expected) << pid;
    }
    // Pid 20 was recognised a moment ago through the listing. When the listing throws, the error
    // does not reach the caller, and the answer becomes false.
    inspector.listingFails = true;
    EXPECT_FALSE(ProcessManager::isCodexService(20, inspector));
}

} // namespace
} // namespace corvane::core
