/*
 * These tests drive LaunchGuard::check and LaunchGuard::reason against scripted providers, fake
 * inspectors and a fake remote, so no real process or computer is touched. A check refreshes the
 * computer's link, confirms that its inspector answers, takes the provider's live sessions, asks
 * the caller which processes are its own, and returns the remaining matches with their coverage.
 * The fakes are shared pointers held by both the fixture and the registry, so a test changes a
 * fake and then runs a new guard over it.
 */
#include "LaunchGuardTestSupport.h"
#include "SessionLauncherTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using Coverage = LiveSessionSurvey::Coverage;
using Match = ExternalSession::Match;
using Holder = ExternalSession::Holder;

class LaunchGuardCheckTest : public ::testing::Test {
protected:
    const MachineID there = *MachineID::fromRawValue("ba7816bf8f01");

    // Runs inside the initializer of registry, so localInspector has to be declared before
    // registry.
    ProviderRegistry::MachinePorts localPorts() const {
        ProviderRegistry::MachinePorts ports;
        ports.processInspector = localInspector;
        return ports;
    }
    // The link captures this, so a refreshFailure set later still takes effect at the next
    // refresh. The inspector pointer is copied here instead, so replacing machineInspector has no
    // effect until this is called again.
    void addMachineClaude() {
        ProviderRegistry::MachinePorts ports;
        ports.processInspector = machineInspector;
        ports.link = ProviderRegistry::MachineLink{[this] {
                                                       if (refreshFailure)
                                                           std::rethrow_exception(refreshFailure);
                                                   },
                                                   remote};
        registry->add(machineInstance(), machineClaude, ports);
    }
    ProviderInstance machineInstance() const { return {there, ProviderID::claudeCode}; }
    // Each call builds a new guard, so nothing but the registry, the clocks and the fakes carries
    // over from one check to the next. The lookup knows a thread for the identifier "indexed"
    // alone.
    LaunchGuard guard() const {
        return LaunchGuard(
            registry, clock, std::chrono::seconds(5),
            [](const SessionKey &key) -> std::optional<std::string> {
                if (key.identifier() == "indexed")
                    return "thread-1";
                return std::nullopt;
            },
            waits);
    }
    // Claims no process as the caller's own, so ownership removes nothing from the matches.
    static LaunchGuard::IsOwn nobody() {
        return [](const ProcessRef &) { return false; };
    }

    // Time moves only by hand, which lets takenAt be compared for equality.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(date::fromSecondsSince1970(1'800'000'000));
    std::shared_ptr<SteppingClock> waits = std::make_shared<SteppingClock>();
    std::shared_ptr<FakeInspector> localInspector = std::make_shared<FakeInspector>();
    std::shared_ptr<FakeInspector> machineInspector = std::make_shared<FakeInspector>();
    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    // Null means that the refresh succeeds.
    std::exception_ptr refreshFailure;
    std::shared_ptr<ScriptedProvider> claude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    std::shared_ptr<ScriptedProvider> codex = std::make_shared<ScriptedProvider>(ProviderID::codex);
    std::shared_ptr<ScriptedProvider> machineClaude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    // Declared last because its initializer uses both providers and, through localPorts(), the
    // local inspector.
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{claude, codex}, localPorts());
};

TEST_F(LaunchGuardCheckTest, AComputerThatCannotBeReadIsReportedWithItsReason) {
    const auto onMachine = summaryOf(
        SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc")).qualified(there));

    // Not registered at all.
    auto unregistered = guard().check(onMachine, nobody());
    // The coverage names the missing provider, while machineDidNotAnswer separately says what is
    // wrong with the computer.
    EXPECT_EQ(unregistered.coverage, Coverage::unavailable("Claude Code is not available"));
    EXPECT_EQ(unregistered.machineDidNotAnswer, "it has not connected");
    EXPECT_EQ(unregistered.takenAt, clock->now());

    addMachineClaude();
    // This record would match the session, so an empty match list in the cases below shows that a
    // failed reading discards it.
    machineClaude->onLiveSessions([] {
        return LiveSessionSurvey{{liveRecord(9, "abc")}, Coverage::complete()};
    });
    struct Case {
        const char *name;
        std::exception_ptr refresh;
        bool answering;
        std::deque<bool> later;
        std::string reason;
    };
    // The cases follow the order of a check: the refresh fails, the inspector is silent from the
    // start, or it answers first and is silent when asked again after the sessions were read.
    const std::vector<Case> cases{
        {"not connected",
         std::make_exception_ptr(RemoteError::notConnected()),
         true,
         {},
         "it is not connected"},
        {"unreachable without reason",
         std::make_exception_ptr(RemoteError::unreachable("")),
         true,
         {},
         "it did not answer"},
        {"silent watch",
         nullptr,
         false,
         {},
         "it has not answered completely for more than three ticks"},
        {"silent after the read",
         nullptr,
         true,
         {false},
         "it stopped answering while it was being read"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        refreshFailure = test.refresh;
        // A new inspector keeps answers left over from one case out of the next, and it must be
        // registered again to be used.
        machineInspector = std::make_shared<FakeInspector>();
        machineInspector->answering = test.answering;
        machineInspector->laterAnswers = test.later;
        addMachineClaude();
        const auto survey = guard().check(onMachine, nobody());
        EXPECT_TRUE(survey.matches.empty());
        EXPECT_EQ(survey.coverage, Coverage::unavailable(test.reason));
        EXPECT_EQ(survey.machineDidNotAnswer, test.reason);
    }

    // This computer's session never carries a machine's reason.
    registry->remove(ProviderInstance::local(ProviderID::claudeCode));
    // With the local provider gone the coverage has the same words as for the unregistered
    // computer, but machineDidNotAnswer stays empty because the session's key names no computer.
    const auto here = guard().check(
        summaryOf(SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc"))), nobody());
    EXPECT_EQ(here.coverage, Coverage::unavailable("Claude Code is not available"));
    EXPECT_FALSE(here.machineDidNotAnswer);
}

TEST_F(LaunchGuardCheckTest, OwnProcessesArePassedOverButTheCodexServiceIsNeverAsked) {
    // These arguments make process 30 the Codex service, though its record carries the same
    // session as 31 and 32.
    localInspector->argumentLists[30] = {"codex", "app-server"};
    // Records 30 to 32 share the wanted session, 33 has another session and another thread, and 34
    // has no thread of its own.
    codex->onLiveSessions([] {
        return LiveSessionSurvey{{liveRecord(30, "s1"), liveRecord(31, "s1"), liveRecord(32, "s1"),
                                  liveRecord(33, "other", "thread-9"), liveRecord(34, "indexed")},
                                 Coverage::partial(1, 6)};
    });
    std::vector<std::int32_t> asked;
    const auto survey = guard().check(
        summaryOf(SessionKey::session(ProviderID::codex, ProviderSessionID("s1")), "thread-1"),
        [&](const ProcessRef &process) {
            asked.push_back(process.number());
            return process.number() == 31;
        });
    // 30 is missing because the service is never offered as a possible own process. 33 is present
    // although it matches nothing, so the question comes before the matching.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{31, 32, 33, 34}));
    // Of five records, 31 is dropped as the caller's own and 33 because thread-9 is not thread-1,
    // which leaves 30, 32 and 34 in the order of the register.
    ASSERT_EQ(survey.matches.size(), 3u);
    EXPECT_EQ(survey.matches[0].session.pid, 30);
    EXPECT_EQ(survey.matches[0].holder, Holder::codexService);
    EXPECT_EQ(survey.matches[0].match, Match::sameConversation);
    EXPECT_EQ(survey.matches[1].session.pid, 32);
    EXPECT_EQ(survey.matches[1].holder, Holder::agent);
    // The thread comes from the index when the register has none.
    EXPECT_EQ(survey.matches[2].session.pid, 34);
    EXPECT_EQ(survey.matches[2].match, Match::sameThread);
    // Dropping records does not alter the coverage that the provider reported.
    EXPECT_EQ(survey.coverage, Coverage::partial(1, 6));
    EXPECT_FALSE(survey.machineDidNotAnswer);
}

TEST_F(LaunchGuardCheckTest, AProcessOnTheComputerIsFoundAsARemoteProcess) {
    addMachineClaude();
    machineClaude->onLiveSessions([] {
        return LiveSessionSurvey{{liveRecord(9, "abc")}, Coverage::complete()};
    });
    // Starts empty, so the comparison below also fails if the predicate is never called.
    std::optional<ProcessRef> asked;
    const auto survey = guard().check(
        summaryOf(
            SessionKey::session(ProviderID::claudeCode, ProviderSessionID("abc")).qualified(there)),
        [&](const ProcessRef &process) {
            asked = process;
            return false;
        });
    // The reference carries the computer's ID, so pid 9 there cannot be confused with pid 9 on
    // this computer.
    EXPECT_EQ(asked, ProcessRef::remote(there, 9));
    ASSERT_EQ(survey.matches.size(), 1u);
    EXPECT_EQ(survey.matches[0].instance, machineInstance());
}

TEST(LaunchGuardReason, WordsEachFailure) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    // An empty reason falls back to a general sentence, and a timeout is given in whole seconds
    // without cutting off the fraction: 9600 ms reads as 10 s, not 9 s. An exception that is no
    // RemoteError gives its own text.
    const std::vector<Case> cases{
        {std::make_exception_ptr(RemoteError::unreachable("host down")), "host down"},
        {std::make_exception_ptr(RemoteError::unreachable("")), "it did not answer"},
        {std::make_exception_ptr(RemoteError::timedOut(std::chrono::milliseconds(9600))),
         "no answer within 10 s"},
        {std::make_exception_ptr(RemoteError::refused("denied")), "denied"},
        {std::make_exception_ptr(RemoteError::unreadable("garbled")), "garbled"},
        {std::make_exception_ptr(RemoteError::notConnected()), "it is not connected"},
        {std::make_exception_ptr(std::runtime_error("plain failure")), "plain failure"},
    };
    for (const auto &test : cases) {
        // Rethrowing turns the stored pointer back into a reference that keeps the error's real
        // type, which reason() needs to tell the failures apart.
        try {
            std::rethrow_exception(test.error);
        } catch (const std::exception &error) {
            EXPECT_EQ(LaunchGuard::reason(error), test.text);
        }
    }
}

} // namespace
} // namespace corvane::core::testing
