/*
 * Surveys scripted live-session registers through a LaunchGuard and checks how conversations are
 * sorted: owned by an execution, running elsewhere, or left out. A fixture test scripts a
 * provider's onLiveSessions and an inspector, guard() builds a guard over the shared registry, and
 * survey() hands processes to a callback that names their owner or returns nullopt. Scripts and
 * registrations must be in place before survey() runs. The tests after the fixture's call
 * CodexService, LaunchGuard::match and RunningElsewhere directly; there carrying() merges an
 * earlier result into a fresh one.
 */
#include "LaunchGuardTestSupport.h"
#include "SessionLauncherTestSupport.h"

#include "CorvaneCore/System/CodexService.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using Coverage = LiveSessionSurvey::Coverage;

// GoogleTest builds a new fixture for each test, so scripts and counters do not leak between
// tests. The remote provider exists from the start but joins the registry only once a test adds
// it.
class LaunchGuardSurveyTest : public ::testing::Test {
protected:
    static MachineID machine(const char *text) { return *MachineID::fromRawValue(text); }

    ProviderRegistry::MachinePorts localPorts() const {
        ProviderRegistry::MachinePorts ports;
        ports.processInspector = localInspector;
        return ports;
    }
    ProviderRegistry::MachinePorts machinePorts() const {
        ProviderRegistry::MachinePorts ports;
        ports.processInspector = machineInspector;
        // The lambda reads refreshFailure when it runs, so a failure stored after registration
        // still counts; null means the refresh succeeds. It holds a pointer to the fixture and
        // must not outlive it.
        ports.link = ProviderRegistry::MachineLink{[this] {
                                                       if (refreshFailure)
                                                           std::rethrow_exception(refreshFailure);
                                                   },
                                                   remote};
        return ports;
    }
    // Registers Claude Code on the computer "ba7816bf8f01", with its own scripted provider.
    ProviderInstance addMachineClaude() {
        const ProviderInstance instance{machine("ba7816bf8f01"), ProviderID::claudeCode};
        registry->add(instance, machineClaude, machinePorts());
        return instance;
    }
    // Each call makes a new guard over the same registry, so state inside one guard cannot reach
    // the next survey. Pauses taken on waits return at once.
    LaunchGuard guard(LaunchGuard::ThreadLookup threadOf = nullptr) const {
        return LaunchGuard(registry, clock, std::chrono::seconds(5), std::move(threadOf), waits);
    }
    static LiveSessionSurvey registerOf(std::vector<LiveSessionRecord> records,
                                        Coverage coverage = Coverage::complete()) {
        return LiveSessionSurvey{std::move(records), coverage};
    }

    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(date::fromSecondsSince1970(1'800'000'000));
    std::shared_ptr<SteppingClock> waits = std::make_shared<SteppingClock>();
    std::shared_ptr<FakeInspector> localInspector = std::make_shared<FakeInspector>();
    std::shared_ptr<FakeInspector> machineInspector = std::make_shared<FakeInspector>();
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    std::exception_ptr refreshFailure;
    std::shared_ptr<ScriptedProvider> claude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    std::shared_ptr<ScriptedProvider> codex = std::make_shared<ScriptedProvider>(ProviderID::codex);
    std::shared_ptr<ScriptedProvider> machineClaude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    // Must stay below claude, codex and localInspector: members are initialised in declaration
    // order, and this initialiser copies those pointers, the last one through localPorts().
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{claude, codex}, localPorts());
    const ProviderInstance localClaude = ProviderInstance::local(ProviderID::claudeCode);
    const ProviderInstance localCodex = ProviderInstance::local(ProviderID::codex);
    const ExecutionID execution = ExecutionID(Uuid::random());
};

// Local Claude is unreadable in all the cases, which lets the loop show that a local failure is
// reported through coverage while a remote one lands in unanswered.
TEST_F(LaunchGuardSurveyTest, OnlyRemoteInstancesThatCannotBeReadGoUnanswered) {
    claude->onLiveSessions([] { return LiveSessionSurvey::unavailable("no register"); });
    const auto remoteInstance = addMachineClaude();
    machineClaude->onLiveSessions([] { return registerOf({liveRecord(40, "s-remote")}); });

    // The flags unanswered and read are separate because both can hold: in the last case the
    // computer answers and its records are used, yet its coverage is unavailable.
    struct Case {
        const char *name;
        bool answersBefore;
        std::deque<bool> later;
        Coverage coverage;
        bool unanswered;
        bool read;
    };
    const std::vector<Case> cases{
        {"answering and complete", true, {}, Coverage::complete(), false, true},
        {"silent before the read", false, {}, Coverage::complete(), true, false},
        {"silent after the read", true, {false}, Coverage::complete(), true, false},
        {"unavailable but answering", true, {}, Coverage::unavailable("gone"), true, true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        machineClaude->onLiveSessions([coverage = test.coverage] {
            return registerOf({liveRecord(40, "s-remote")}, coverage);
        });
        // Fresh reads per case: the fake counts its reads.
        auto inspector = std::make_shared<FakeInspector>();
        inspector->answering = test.answersBefore;
        // With answering true and later {false}, the first question gets true and the next gets
        // false. The survey must then leave s-remote out of both registers and elsewhere, although
        // the provider would return it.
        inspector->laterAnswers = test.later;
        machineInspector = inspector;
        // Adding the instance again has to replace the earlier entry, or the survey would go on
        // asking the previous case's inspector. machinePorts() copies the pointer, so the
        // assignment above must come first.
        registry->add(remoteInstance, machineClaude, machinePorts());

        const auto survey = guard().survey([](const ProcessRef &) { return std::nullopt; });
        EXPECT_EQ(survey.unanswered.contains(remoteInstance), test.unanswered);
        EXPECT_EQ(survey.registers.contains(remoteInstance), test.read);
        const LiveConversation seen{remoteInstance, ProviderSessionID("s-remote"), std::nullopt};
        EXPECT_EQ(survey.elsewhere.identities.contains(seen), test.read);
        // This computer's register never counts as unanswered, readable or not.
        EXPECT_FALSE(survey.unanswered.contains(localClaude));
        ASSERT_TRUE(survey.registers.contains(localClaude));
        EXPECT_EQ(survey.registers.at(localClaude).coverage, Coverage::unavailable("no register"));
        // survey() leaves unknown empty even when a computer is silent; filling it from an earlier
        // result is the work of carrying().
        EXPECT_TRUE(survey.elsewhere.unknown.empty());
    }
}

// The callback claims whatever it is asked about, so s-service can reach elsewhere only if the
// service is recognised before ownership counts.
TEST_F(LaunchGuardSurveyTest, CodexServiceIsElsewhereEvenWhenTheOwnerClaimsIt) {
    // Process 70 has app-server right after the codex path and is the service; 71 has exec there
    // and is an ordinary agent.
    localInspector->argumentLists[70] = {"/usr/bin/codex", "app-server"};
    localInspector->argumentLists[71] = {"codex", "exec"};
    codex->onLiveSessions([] {
        return registerOf({liveRecord(70, "s-service"), liveRecord(71, "s-agent")});
    });
    std::vector<ProcessRef> asked;
    const auto survey = guard().survey([&](const ProcessRef &process) {
        asked.push_back(process);
        return std::optional<ExecutionID>(execution);
    });
    EXPECT_EQ(asked, std::vector<ProcessRef>{ProcessRef::local(71)});
    EXPECT_TRUE(survey.elsewhere.identities.contains(
        LiveConversation{localCodex, ProviderSessionID("s-service"), std::nullopt}));
    EXPECT_EQ(survey.own.at(execution),
              (std::unordered_set<LiveConversation>{
                  LiveConversation{localCodex, ProviderSessionID("s-agent"), std::nullopt}}));
}

// Walking up the parents separates two registered processes of one execution: 12 leads to 11 and
// then to 10, which has a record for the same execution, so s-helper is dropped and s-main stays.
// Shell 11 has no record, so checking only the direct parent would miss the link.
TEST_F(LaunchGuardSurveyTest,
       ProcessesStartedByAnotherProcessOfTheExecutionAreNeitherOwnNorElsewhere) {
    // 12 runs under a shell (11) that the agent 10 started; 20 belongs to another execution.
    localInspector->parents = {{12, 11}, {11, 10}, {10, 1}, {20, 1}};
    claude->onLiveSessions([] {
        return registerOf(
            {liveRecord(10, "s-main"), liveRecord(12, "s-helper"), liveRecord(20, "s-other")});
    });
    const ExecutionID other = ExecutionID(Uuid::random());
    const auto survey = guard().survey([&](const ProcessRef &process) {
        return std::optional<ExecutionID>(process.number() == 20 ? other : execution);
    });
    EXPECT_EQ(survey.own.at(execution),
              (std::unordered_set<LiveConversation>{
                  LiveConversation{localClaude, ProviderSessionID("s-main"), std::nullopt}}));
    EXPECT_TRUE(survey.elsewhere.identities.empty());
    ASSERT_TRUE(survey.own.contains(other));

    // An execution with one registered process never asks for parents.
    localInspector->parentQuestions = 0;
    claude->onLiveSessions([] { return registerOf({liveRecord(20, "s-other")}); });
    guard().survey([&](const ProcessRef &) { return std::optional<ExecutionID>(other); });
    EXPECT_EQ(localInspector->parentQuestions, 0);
}

// The records of a case share one execution and no parents are set, so none is dropped as a child
// and all statuses compete.
TEST_F(LaunchGuardSurveyTest, ActivityPrefersAttentionThenRunningThenTheFirst) {
    auto withStatus = [](std::int32_t pid, std::optional<LiveSessionRecord::Status> status,
                         std::optional<std::string> waitingFor = std::nullopt) {
        auto record = liveRecord(pid, "s-" + std::to_string(pid));
        record.status = status;
        record.waitingFor = std::move(waitingFor);
        return record;
    };
    using Status = LiveSessionRecord::Status;
    struct Case {
        const char *name;
        std::vector<LiveSessionRecord> records;
        ReportedActivity expected;
    };
    // The order inside each list matters. Busy beats an idle record that came first, and waiting
    // beats busy. Between two waiting records the first stays, so "an answer" on 1 gives
    // waitingForInput although 2 mentions permission. The waitingFor text picks the kind of
    // attention: "Permission to edit" gives waitingForPermission.
    const std::vector<Case> cases{
        {"idle then busy",
         {withStatus(1, Status::idle), withStatus(2, Status::busy)},
         ReportedActivity(SessionState::running(), std::nullopt)},
        {"busy then a permission request",
         {withStatus(1, Status::busy), withStatus(2, Status::waiting, "Permission to edit")},
         ReportedActivity(SessionState::waitingForPermission(),
                          AttentionReason::permissionRequested())},
        {"a second call for attention does not replace the first",
         {withStatus(1, Status::waiting, "an answer"),
          withStatus(2, Status::waiting, "permission")},
         ReportedActivity(SessionState::waitingForInput(), AttentionReason::waitingForInput())},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        claude->onLiveSessions([records = test.records] { return registerOf(records); });
        const auto survey = guard().survey(
            [&](const ProcessRef &) { return std::optional<ExecutionID>(execution); });
        ASSERT_TRUE(survey.activity.contains(execution));
        EXPECT_EQ(survey.activity.at(execution), test.expected);
    }
}

// Records 1, 2 and 4 go to execution, 5 and 6 to second, and 3 has no owner, so one survey covers
// own, elsewhere and register health together.
TEST_F(LaunchGuardSurveyTest, ConversationsNamesAndRegisterHealth) {
    auto bridged = liveRecord(1, "s-bridged", "bridge-1");
    bridged.name = "Refactor";
    bridged.isNameUserChosen = true;
    bridged.cliVersion = "2.1.0";
    // An empty name set by a hook must not become a chosen name, or bridge-2 would appear in
    // chosenNames with empty text.
    auto hookEmpty = liveRecord(2, "s-hook", "bridge-2");
    hookEmpty.name = "";
    hookEmpty.isNameSetByHook = true;
    auto unnamedChoice = liveRecord(3, "s-plain", "bridge-3");
    unnamedChoice.name = "not chosen";
    auto threaded = liveRecord(4, "s-threaded");
    // Without a session id the process cannot be tied to a conversation, so its execution is
    // reported as unidentified. Its unknown status text is kept in unrecognizedStatuses.
    auto strange = liveRecord(5, std::nullopt);
    strange.status = std::nullopt;
    strange.unrecognizedStatus = "compacting";
    auto silent = liveRecord(6, "s-silent");
    silent.status = std::nullopt;
    claude->onLiveSessions([=] {
        return registerOf({bridged, hookEmpty, unnamedChoice, threaded, strange, silent},
                          Coverage::partial(1, 7));
    });
    const ExecutionID second = ExecutionID(Uuid::random());
    const auto survey = guard([](const SessionKey &key) -> std::optional<std::string> {
                            // Keys other than s-threaded throw, and the expectations below need
                            // survey() to finish, so a failed lookup must not escape it.
                            if (key.identifier() == "s-threaded")
                                return "thread-from-index";
                            throw std::runtime_error("store failed");
                        }).survey([&](const ProcessRef &process) {
        if (process.number() == 3)
            return std::optional<ExecutionID>();
        return std::optional<ExecutionID>(process.number() >= 5 ? second : execution);
    });

    const RemoteControlEntry entry1{std::nullopt, "bridge-1"};
    const RemoteControlEntry entry2{std::nullopt, "bridge-2"};
    const RemoteControlEntry entry3{std::nullopt, "bridge-3"};
    // Bridge 3 is listed although its process has no owner: entries covers the whole register,
    // while registerBridges is kept per execution.
    EXPECT_EQ(survey.entries, (std::unordered_set<RemoteControlEntry>{entry1, entry2, entry3}));
    EXPECT_EQ(survey.chosenNames,
              (std::unordered_map<RemoteControlEntry, std::string>{{entry1, "Refactor"}}));
    // A thread found through the index names the conversation but is no bridge of its own.
    EXPECT_TRUE(survey.own.at(execution).contains(
        LiveConversation{localClaude, ProviderSessionID("s-threaded"), "thread-from-index"}));
    EXPECT_EQ(survey.registerBridges.at(execution),
              (std::unordered_set<std::string>{"bridge-1", "bridge-2"}));
    EXPECT_TRUE(survey.elsewhere.identities.contains(
        LiveConversation{localClaude, ProviderSessionID("s-plain"), "bridge-3"}));

    const auto &reading = survey.registers.at(localClaude);
    EXPECT_EQ(reading.coverage, Coverage::partial(1, 7));
    EXPECT_EQ(reading.versions,
              (std::unordered_map<ExecutionID, std::string>{{execution, "2.1.0"}}));
    EXPECT_EQ(reading.unrecognizedStatuses,
              (std::unordered_map<ExecutionID, std::string>{{second, "compacting"}}));
    // The other execution is absent from both sets because its three records have session ids and
    // the idle status that liveRecord() gives them.
    EXPECT_EQ(reading.unidentified, std::unordered_set<ExecutionID>{second});
    EXPECT_EQ(reading.unstated, std::unordered_set<ExecutionID>{second});
}

// The service word has to come directly after the codex program, whether that is the first
// argument or a script run by node.
TEST(CodexService, RecognisesTheServiceByItsFirstTwoArguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool service;
    };
    // An empty list must give false, not a read past its end. In the exec case app-server comes
    // one place too late, and in the --flag case an option stands where the script should be. The
    // trailing slash of codex/ is ignored, and app-server-daemon fails because the argument must
    // match whole.
    const std::vector<Case> cases{
        {{"codex", "app-server"}, true},
        {{"/usr/local/bin/codex", "app-server", "--listen"}, true},
        {{"node", "/opt/codex/bin/codex.js", "app-server"}, true},
        {{"codex"}, false},
        {{}, false},
        {{"codex", "exec", "app-server"}, false},
        {{"node", "--flag", "/opt/codex/bin/codex.js", "app-server"}, false},
        {{"codex/", "app-server"}, true},
        {{"/opt/codex", "app-server-daemon"}, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        EXPECT_EQ(CodexService::isService(test.arguments), test.service);
    }
    // In a path the mark is a component named exactly app-server-daemon, so app-server-daemons
    // does not count although it contains the same text.
    EXPECT_TRUE(CodexService::isServiceExecutablePath("/opt/app-server-daemon/bin/codex"));
    EXPECT_FALSE(CodexService::isServiceExecutablePath("/opt/app-server-daemons/codex"));
}

TEST(CodexService, FallsBackToTheExecutablePathWhenArgumentsCannotBeRead) {
    FakeInspector inspector;
    inspector.argumentLists[1] = {"codex", "app-server"};
    inspector.argumentLists[2] = {"codex"};
    inspector.listed = {
        RunningProcess{3, std::nullopt, "/x/app-server-daemon/codex", std::nullopt, std::nullopt},
        RunningProcess{4, std::nullopt, "/usr/bin/codex", std::nullopt, std::nullopt},
        RunningProcess{2, std::nullopt, "/x/app-server-daemon/codex", std::nullopt, std::nullopt}};
    // Readable arguments win over the path. 1 passes by its arguments; 2 has arguments without
    // app-server, so its daemon path is ignored. 3 and 4 have none, so the path decides: 3 lies
    // under app-server-daemon and passes, 4 does not.
    EXPECT_EQ(CodexService::services({1, 2, 3, 4}, inspector), (std::set<std::int32_t>{1, 3}));
    // The listing now throws; services() has to absorb that and keep what arguments alone prove,
    // so 3 drops out and 1 stays.
    inspector.listingFails = true;
    EXPECT_EQ(CodexService::services({1, 2, 3, 4}, inspector), (std::set<std::int32_t>{1}));
}

TEST(LaunchGuardMatch, SameSessionThenSameThread) {
    const auto identified = summaryOf(
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc")), "thread-1");
    const auto launching =
        summaryOf(SessionKey::launch(ExecutionID(Uuid::random()), std::nullopt), "thread-1");
    using Match = ExternalSession::Match;
    // The summary member is a reference, so identified and launching must outlive the list of
    // cases.
    struct Case {
        const char *name;
        std::optional<std::string> sessionID;
        std::optional<std::string> conversationID;
        const SessionSummary &summary;
        std::optional<Match> expected;
    };
    // When both ids agree the session decides, giving sameConversation; with xyz in place of abc
    // the shared thread gives only sameThread. An absent id counts as no match, not as a wildcard.
    const std::vector<Case> cases{
        {"same session", "abc", std::nullopt, identified, Match::sameConversation},
        {"same session wins over thread", "abc", "thread-1", identified, Match::sameConversation},
        {"other session, same thread", "xyz", "thread-1", identified, Match::sameThread},
        {"nothing shared", "xyz", "thread-2", identified, std::nullopt},
        {"a launch key never matches by session", "abc", std::nullopt, launching, std::nullopt},
        {"a launch key matches by thread", "abc", "thread-1", launching, Match::sameThread},
        {"no ids at all", std::nullopt, std::nullopt, identified, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        std::optional<ProviderSessionID> id;
        if (test.sessionID)
            id = ProviderSessionID(*test.sessionID);
        EXPECT_EQ(LaunchGuard::match(id, test.conversationID, test.summary), test.expected);
    }
}

TEST(RunningElsewhere, CarryingKeepsSilentInstancesUnknownUntilEverythingAnswers) {
    const ProviderInstance here = ProviderInstance::local(ProviderID::claudeCode);
    const ProviderInstance there{*MachineID::fromRawValue("ba7816bf8f01"), ProviderID::claudeCode};
    const LiveConversation onHere{here, ProviderSessionID("a"), std::nullopt};
    const LiveConversation onThere{there, ProviderSessionID("b"), std::nullopt};
    const LiveConversation laterThere{there, ProviderSessionID("c"), std::nullopt};

    const RunningElsewhere previous{{onHere, onThere}, {laterThere}};
    const RunningElsewhere fresh{{onHere}, {}};
    // Only there is silent. Its conversations from previous, onThere as live and laterThere as
    // unknown, both become unknown; onHere is not carried, because its instance answered and the
    // fresh result speaks for it.
    const auto carried = fresh.carrying(previous, {there});
    EXPECT_EQ(carried.identities, fresh.identities);
    EXPECT_EQ(carried.unknown, (std::unordered_set<LiveConversation>{onThere, laterThere}));

    // With no silent instance the unknown set ends empty, even though both the fresh and the
    // carried result had entries in it.
    const RunningElsewhere freshWithUnknown{{onHere}, {onThere}};
    EXPECT_TRUE(freshWithUnknown.carrying(carried, {}).unknown.empty());

    const auto sessionB =
        summaryOf(SessionKey::session(ProviderID::claudeCode, ProviderSessionID("b"))
                      .qualified(there.machine));
    // Unknown is not live: contains() stays false for b, so a caller that cares about silent
    // computers has to ask isUnknown() as well.
    EXPECT_TRUE(carried.isUnknown(sessionB));
    EXPECT_FALSE(carried.contains(sessionB));
    // Known live wins over unknown.
    const RunningElsewhere both{{onThere}, {onThere}};
    EXPECT_TRUE(both.contains(sessionB));
    EXPECT_FALSE(both.isUnknown(sessionB));
    // Another computer's copy of the same session id is not this one.
    const auto sessionBHere =
        summaryOf(SessionKey::session(ProviderID::claudeCode, ProviderSessionID("b")));
    EXPECT_FALSE(both.contains(sessionBHere));
}

} // namespace
} // namespace corvane::core::testing
