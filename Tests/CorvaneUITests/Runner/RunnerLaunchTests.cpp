/*
 * Puts launches, resumes, agent updates and checks for outside processes through a session runner
 * whose launcher answers from scripted queues and errors. A test first sets what the launcher will
 * return and which agents are installed, then either drives a task to its end with run() or
 * detaches it, looks at the state in between and settles. Two marks matter throughout: the
 * sessions that are starting and the agents being updated. They keep one conversation from
 * starting twice and keep an update and a launch of one local agent apart, so they must be gone
 * once the task ends, in failure too. Availability feeds what can be started, what can be updated
 * and which version is counted.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Result = SessionRunner::LaunchResult;

// Passing std::nullopt gives an agent that is installed but whose version is not known, which is a
// different state from one that was never probed.
ProviderAvailability installed(std::optional<std::string> version = "2.1.0",
                               ProviderCapabilities capabilities = ProviderCapabilities::resume()) {
    return ProviderAvailability::installed("/bin/agent", std::move(version), capabilities);
}

// Follows a new session from the request to the table, the terminal view and the usage count.
TEST(SessionRunnerLaunch, ANewSessionIsRecordedWithItsViewProjectAndCount) {
    Runner r;
    auto usage = std::make_shared<CountingUsage>();
    r.runner->setUsage(usage);
    // The version given here is the one the usage event must carry, so it has to be known before
    // the launch.
    r.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::codex), installed("0.9")}});
    // A new session has no listed key to return, so the scripted launch answers with a key made
    // from its execution.
    r.launcher->launches.push_back(
        {execution(1, ExecutionHost::tmux("/s", "a"), 0, std::nullopt, ProviderID::codex),
         SessionKey::launch(executionID(1))});
    auto key = r.run(r.runner->launching().startSession(
        "/work/app/", ProviderInstance::local(ProviderID::codex), {UserProjectID::make()}));
    ASSERT_TRUE(key);
    auto run = r.runner->lookup().running(*key);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->displayName, "New Codex session");
    // The folder was asked for as "/work/app/" and is recorded without the closing slash, so both
    // spellings name one project.
    EXPECT_EQ(run->project->rawValue(), "/work/app");
    EXPECT_EQ(run->userProjects.size(), 1u);
    EXPECT_TRUE(r.terminals->existingView(executionID(1)));
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(usage->events.size(), 1u);
    auto started = std::get<UsageWeek::Started>(usage->events[0]);
    EXPECT_EQ(started.version, "0.9");
    EXPECT_FALSE(started.remote);
    // The starting mark lasts only as long as the launch; one left behind would make a later
    // resume of that key answer alreadyStarting.
    EXPECT_TRUE(r.runner->launching().starting().empty());
    // Only Codex was put into the availability map, so Claude Code has no entry and no update is
    // offered for it.
    EXPECT_FALSE(r.runner->installations().canUpdateInstallation(ProviderID::claudeCode))
        << "never probed";
}

// A resume takes what the list already knows about the session over what the request carries,
// while the folder comes from the process that started.
TEST(SessionRunnerLaunch, AResumeTakesTheListedSessionsNameProjectsAndUserProjects) {
    Runner r;
    SummaryFields f;
    f.key = "claude:aaaa";
    f.name = "Fix the build";
    f.conversation = "thread-1";
    f.userProjects = {UserProjectID::make()};
    r.launcher->launches.push_back(r.launchOf(1, "claude:aaaa", ExecutionHost::tmux("/s", "a")));
    auto request = SessionRunner::Request::resume(summary(f), std::nullopt);
    // Two fresh projects that must lose to the single one in the summary; with equal values the
    // check below could not tell the sources apart.
    request.userProjects = {UserProjectID::make(), UserProjectID::make()};
    auto result = r.run(r.runner->launching().launchReporting(request));
    EXPECT_EQ(result, Result::launched(key("claude:aaaa")));
    auto run = *r.runner->lookup().running(key("claude:aaaa"));
    EXPECT_EQ(run.displayName, "Fix the build");
    EXPECT_EQ(run.conversationID, "thread-1");
    EXPECT_EQ(run.userProjects, f.userProjects);
    EXPECT_EQ(run.project->rawValue(), "/work/app") << "the started process's folder";
    EXPECT_TRUE(r.launcher->log.has("resume claude:aaaa claim"));
    // This runner was not started, so no poll adds to the number: the one survey is the resume's
    // own.
    EXPECT_EQ(r.launcher->surveys, 1) << "surveyed before the resume";
}

// Covers two refusals: a conversation that another run is writing, and one whose resume is already
// under way.
TEST(SessionRunnerLaunch, RefusesWhatWouldRunTwiceOrDuringAnUpdate) {
    Runner r;
    // A live run already writes the session, as the survey before the resume says.
    r.record("claude:bbbb", execution(2), {writingOf("aaaa")});
    // Keyed by execution 2, the one recorded above, so that the writing found by the survey leads
    // back to the run claude:bbbb.
    r.launcher->liveSurvey.own.insert_or_assign(executionID(2),
                                                std::unordered_set{writingOf("aaaa")});
    auto writing = r.run(r.runner->launching().launchReporting(
        SessionRunner::Request::resume(summary("claude:aaaa"), std::nullopt)));
    // The refusal names the run that holds the conversation, claude:bbbb, not the session that was
    // asked for, so the caller can lead the user there.
    EXPECT_EQ(writing, Result::alreadyWriting(key("claude:bbbb")));
    EXPECT_FALSE(r.launcher->log.has("resume claude:aaaa claim"));

    // Two resumes of one conversation back to back: the second meets the first's mark.
    r.launcher->launches.push_back(r.launchOf(3, "claude:cccc"));
    auto first = std::make_shared<std::optional<Result>>();
    // Detached, the first resume goes as far as its first wait and stays there. Its result goes
    // into a shared optional, which is still empty at this point.
    detach(Runner::capture(r.runner->launching().launchReporting(SessionRunner::Request::resume(
                               summary("claude:cccc"), std::nullopt)),
                           first),
           "first");
    // The mark is set before the resume first waits. Were it set later, a second request could
    // slip in between the check and the mark.
    EXPECT_TRUE(r.runner->launching().starting().contains(key("claude:cccc")));
    auto second = r.run(r.runner->launching().launchReporting(
        SessionRunner::Request::resume(summary("claude:cccc"), std::nullopt)));
    EXPECT_EQ(second, Result::alreadyStarting());
    // Driving the second request also let the first one finish, so its result can be read without
    // another settle.
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(**first, Result::launched(key("claude:cccc")));
    EXPECT_TRUE(r.runner->launching().starting().empty());
    EXPECT_TRUE(
        r.runner->installations().beginLaunch(ProviderInstance::local(ProviderID::claudeCode)));
    r.runner->installations().endLaunch(ProviderInstance::local(ProviderID::claudeCode));
    r.runner->installations().endLaunch(ProviderInstance::local(ProviderID::claudeCode));
}

// One launcher failure has two ways out: launchReporting() hands it back as a result, while
// startSession() returns no key and leaves the error for the alert.
TEST(SessionRunnerLaunch, LauncherFailuresBecomeFailedOutcomesAndTheAlert) {
    Runner r;
    // The launcher throws this error instead of taking a scripted launch, and it stays set until
    // it is replaced further down.
    r.launcher->launchError =
        std::make_exception_ptr(CorvaneError::launchFailed(ProviderID::claudeCode, "no tmux"));
    auto failed = r.run(r.runner->launching().launchReporting(SessionRunner::Request::newSession(
        "/work", ProviderInstance::local(ProviderID::claudeCode))));
    EXPECT_EQ(failed,
              Result::failed(CorvaneError::launchFailed(ProviderID::claudeCode, "no tmux")));
    EXPECT_FALSE(r.runner->launching().launchFailure()) << "only launch() raises the alert";

    // An exception that is not a CorvaneError. It must come out as launchFailed for the provider
    // asked for, with "disk full" as its detail, so that callers handle one error type.
    r.launcher->launchError = std::make_exception_ptr(std::runtime_error("disk full"));
    auto key = r.run(r.runner->launching().startSession(
        "/work", ProviderInstance::local(ProviderID::claudeCode), {}));
    EXPECT_FALSE(key);
    ASSERT_TRUE(r.runner->launching().launchFailure());
    EXPECT_EQ(*r.runner->launching().launchFailure(),
              CorvaneError::launchFailed(ProviderID::claudeCode, "disk full"));
    EXPECT_TRUE(
        r.runner->installations().beginLaunch(ProviderInstance::local(ProviderID::claudeCode)))
        << "the counter was restored";
}

// A launcher's failure is logged with its reason in the open, as a shell that did not start is:
// the journal of a default run shows the words, not "<private>".
TEST(SessionRunnerLaunch, ALauncherFailureIsLoggedWithItsReasonInTheOpen) {
    // Collects what the logger writes, messages and levels in step, so that entry n of one belongs
    // to entry n of the other.
    struct Lines : LogSink {
        void write(const LogRecord &record) noexcept override {
            // Copies the text into a string of its own, so it can be read after the record is
            // gone.
            messages.emplace_back(record.message);
            levels.push_back(record.level);
        }
        std::vector<std::string> messages;
        std::vector<LogLevel> levels;
    };
    // Shared, because the logger writes to it while the test keeps it to read the lines
    // afterwards.
    auto lines = std::make_shared<Lines>();
    const Logger log("test", "ui", lines, Logger::Options{});
    // The first error carries a detail, "no tmux", and is logged with it; the second has none and
    // falls back to its user message.
    RunLaunching::logFailure(CorvaneError::launchFailed(ProviderID::claudeCode, "no tmux"), log);
    RunLaunching::logFailure(CorvaneError::providerNotInstalled(ProviderID::codex), log);
    EXPECT_EQ(lines->messages,
              (std::vector<std::string>{
                  "a launch failed: no tmux",
                  "a launch failed: " +
                      CorvaneError::providerNotInstalled(ProviderID::codex).userMessage()}))
        << "without a detail of its own, the error's sentence";
    // The parentheses give a count and a value: two entries, both error, one for each failure
    // logged.
    EXPECT_EQ(lines->levels, std::vector<LogLevel>(2, LogLevel::error));
}

// A new session is offered for an installation found installed, unless its agent on this
// computer is being updated; launches under way don't count.
TEST(SessionRunnerLaunch, ANewSessionIsOfferedOnlyForAnInstalledAgentNotBeingUpdated) {
    Runner r;
    const auto local = ProviderInstance::local(ProviderID::claudeCode);
    // The same provider on another computer. Instances are told apart by machine and provider
    // together, which the update checks below rely on.
    const ProviderInstance remote{studio(), ProviderID::claudeCode};
    const ProviderInstance unusable{studio(), ProviderID::codex};
    // Four instances get an entry, one of them not installed and one unusable; the fifth in the
    // table below is left out to stand for an agent nobody has probed.
    r.runner->installations().setAvailability(
        {{local, installed()},
         {remote, installed()},
         {unusable, ProviderAvailability::unusable("old")},
         {ProviderInstance::local(ProviderID::codex), ProviderAvailability::notInstalled()}});
    const std::vector<std::pair<ProviderInstance, bool>> offered{
        {local, true},
        {remote, true},
        {unusable, false},
        {ProviderInstance::local(ProviderID::codex), false},
        {ProviderInstance{*MachineID::fromRawValue("fedcba987654"), ProviderID::claudeCode},
         false}, // never probed
    };
    // The description goes into the failure message, since the loop would otherwise not tell which
    // instance was wrong.
    for (const auto &[instance, can] : offered)
        EXPECT_EQ(r.runner->installations().canStart(instance), can) << instance.description();
    ASSERT_TRUE(r.runner->installations().beginLaunch(local));
    EXPECT_TRUE(r.runner->installations().canStart(local)) << "a launch under way";
    // The launch has to end before the update below, which is refused while a local session of
    // that agent is starting.
    r.runner->installations().endLaunch(local);

    // The agent is found again after its update.
    {
        // The launcher's map is changed under its lock, and the block ends the lock before the
        // update starts and the launcher is used again.
        std::lock_guard guard(r.launcher->lock);
        r.launcher->availabilities.insert_or_assign(local.description(), installed("2.2.0"));
    }
    auto report =
        std::make_shared<std::optional<core::SessionLauncher::InstallationUpdateReport>>();
    // Left unfinished on purpose: the next checks need the time between the mark being set and the
    // new probe coming back.
    detach(Runner::capture(r.runner->installations().updateInstallation(ProviderID::claudeCode),
                           report),
           "update");
    EXPECT_FALSE(r.runner->installations().canStart(local)) << "being updated";
    EXPECT_TRUE(r.runner->installations().canStart(remote)) << "another computer's agent";
    // The status shown in the new-session choices must follow the same mark as canStart(), or the
    // two would disagree during an update.
    EXPECT_EQ(NewSessionAgentStatus::of(local, &r.runner->installations()),
              NewSessionAgentStatus::updating());
    // Lets the update and the probe after it finish; the agent can be started again because that
    // probe finds 2.2.0.
    r.settle();
    ASSERT_TRUE(r.runner->installations().updating().empty());
    EXPECT_TRUE(r.runner->installations().canStart(local)) << "found installed again";
    EXPECT_EQ(NewSessionAgentStatus::of(local, &r.runner->installations()),
              NewSessionAgentStatus::ready());
}

// The launch comes first here and holds off the update; the next test has them the other way
// round.
TEST(SessionRunnerLaunch, AnUpdateAndALaunchOfOneAgentNeverOverlap) {
    Runner r;
    const auto local = ProviderInstance::local(ProviderID::claudeCode);
    r.runner->installations().setAvailability({{local, installed()}});

    // A launch under way refuses the update.
    ASSERT_TRUE(r.runner->installations().beginLaunch(local));
    // Caught by hand instead of with EXPECT_THROW, because the wording of the refusal is checked
    // as well.
    try {
        r.run(r.runner->installations().updateInstallation(ProviderID::claudeCode));
        FAIL() << "no refusal";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.underlyingDescription(),
                  "A Claude Code session is starting. Update it once the session is up.");
    }
    // A launch on another computer does not.
    r.runner->installations().endLaunch(local);
    // This launch is not ended, so it is still under way on the other computer while the local
    // update runs to its end.
    ASSERT_TRUE(r.runner->installations().beginLaunch({studio(), ProviderID::claudeCode}));
    EXPECT_TRUE(r.runner->installations().canUpdateInstallation(ProviderID::claudeCode));

    auto report = r.run(r.runner->installations().updateInstallation(ProviderID::claudeCode));
    EXPECT_EQ(report.command, "npm update");
    EXPECT_TRUE(r.launcher->log.has("forget claude")) << "probed again after the update";
    EXPECT_TRUE(r.runner->installations().updating().empty());
}

// While the update runs, the agent on this computer takes neither a launch nor a second update;
// the same agent elsewhere is not affected.
TEST(SessionRunnerLaunch, AnUpdateMarksTheAgentAndRefusesLaunchesMeanwhile) {
    Runner r;
    const auto local = ProviderInstance::local(ProviderID::claudeCode);
    r.runner->installations().setAvailability({{local, installed()}});
    auto report =
        std::make_shared<std::optional<core::SessionLauncher::InstallationUpdateReport>>();
    detach(Runner::capture(r.runner->installations().updateInstallation(ProviderID::claudeCode),
                           report),
           "update");
    // The mark must be there as soon as the call first waits, as with the starting mark of a
    // resume.
    EXPECT_TRUE(r.runner->installations().updating().contains(ProviderID::claudeCode));
    // A refused beginLaunch() counts nothing, so no endLaunch() belongs to it.
    EXPECT_FALSE(r.runner->installations().beginLaunch(local));
    EXPECT_TRUE(r.runner->installations().beginLaunch({studio(), ProviderID::claudeCode}));
    try {
        r.run(r.runner->installations().updateInstallation(ProviderID::claudeCode));
        FAIL() << "no refusal";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.underlyingDescription(), "An update of Claude Code is already running.");
    }
    r.settle();
    // The refused second update must not have disturbed the first, which still delivers its report
    // and clears the mark.
    EXPECT_TRUE(report->has_value());
    EXPECT_TRUE(r.runner->installations().updating().empty());
}

// Both errors reach the caller as a CorvaneError and clear the mark; they differ in whether the
// known availability is dropped.
TEST(SessionRunnerLaunch, AFailedUpdateIsProbedAgainAndARefusedOneIsNot) {
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "failed");
        Runner r;
        r.runner->installations().setAvailability({{ProviderInstance::local(ProviderID::claudeCode),
                                                    ProviderAvailability::unusable("old")}});
        // An unusable agent can be updated although no session can be started with it, since an
        // update is a way out of that state.
        EXPECT_TRUE(r.runner->installations().canUpdateInstallation(ProviderID::claudeCode));
        r.launcher->updateFailure =
            refused ? CorvaneError::updateRefused(ProviderID::claudeCode, "managed elsewhere")
                    : CorvaneError::updateFailed(ProviderID::claudeCode, "exit 1");
        EXPECT_THROW(r.run(r.runner->installations().updateInstallation(ProviderID::claudeCode)),
                     CorvaneError);
        // With refused true the log must not hold "forget claude"; with refused false it must, as
        // a command that failed halfway may have changed the installation.
        EXPECT_EQ(r.launcher->log.has("forget claude"), !refused);
        // A mark left behind by an error would refuse later launches of this agent on this
        // computer.
        EXPECT_TRUE(r.runner->installations().updating().empty());
    }
}

// A run found before its agent's version is known waits to be counted, and is counted once when an
// assignment brings the version.
TEST(SessionRunnerLaunch, RunsSeenBeforeTheProbeAreCountedOnceItKnowsTheVersion) {
    Runner r;
    auto usage = std::make_shared<CountingUsage>();
    r.runner->setUsage(usage);
    auto watch = std::make_shared<RecordingFormatWatch>();
    r.processes->hosted = {
        core::HostedSurvey{{{execution(1), key("claude:aaaa")}}, {}, {}, {}, {}, std::nullopt}};
    // The run is adopted while the availability map is still empty, so there is no version to
    // count it with.
    r.run(r.runner->hosting().adoptHostedSessions());
    EXPECT_TRUE(usage->events.empty());
    const auto local = ProviderInstance::local(ProviderID::claudeCode);
    r.runner->installations().setAvailability({{local, installed(std::nullopt)}});
    EXPECT_TRUE(usage->events.empty()) << "installed without a version: still pending";
    // Attached after the second step on purpose: attaching makes the first report, and the two
    // assignments below make the second and third.
    r.runner->installations().setFormatWatch(watch);
    // Claude Code now has a version and Codex has not, so the last report holds one entry and only
    // the waiting Claude Code run is counted.
    r.runner->installations().setAvailability(
        {{local, installed("2.0")},
         {ProviderInstance::local(ProviderID::codex), installed(std::nullopt)}});
    ASSERT_EQ(usage->events.size(), 1u);
    // Counted as Ran, not Started, because the run was found on the host and not launched by this
    // runner.
    EXPECT_EQ(std::get<UsageWeek::Ran>(usage->events[0]).version, "2.0");
    // Assigns the same map again: the watch hears of it, but the run is no longer waiting and must
    // not be counted twice.
    r.runner->installations().setAvailability(r.runner->installations().availability());
    EXPECT_EQ(usage->events.size(), 1u) << "counted once";
    ASSERT_FALSE(watch->versionReports.empty());
    EXPECT_EQ(watch->versionReports.back().size(), 1u) << "only versions that are known";
    EXPECT_EQ(watch->versionReports.size(), 3u) << "on attaching, and on every assignment";
}

// Stopping an outside process is offered only if its start can be proved. In these remote cases a
// darwin record must come without ticks, a linux one needs them, and ticks are enough where the
// system is unknown.
TEST(SessionRunnerLaunch, OutsideProcessesCanBeProvedByTheirComputersClock) {
    struct Case {
        const char *name;
        bool remote;
        // Two sources for the system: domain is written in the process record, system is what the
        // machine list says about the computer.
        std::optional<std::string> domain, system;
        bool ticks, provable;
    };
    const Case cases[] = {
        {"this computer", false, std::nullopt, std::nullopt, true, true},
        {"darwin with ticks", true, "darwin", std::nullopt, true, false},
        {"darwin without ticks", true, "darwin", std::nullopt, false, true},
        {"linux without ticks", true, std::nullopt, "linux", false, false},
        {"linux with ticks", true, std::nullopt, "linux", true, true},
        {"unknown system with ticks", true, std::nullopt, std::nullopt, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        // Set before the question is asked, and left empty in the cases where only the record, or
        // nothing, names the system.
        r.machines->os = c.system;
        ExternalSessionSurvey survey;
        auto record =
            liveRecord(42, c.ticks ? std::optional<std::uint64_t>(7) : std::nullopt, c.domain);
        ExternalSession session{
            {c.remote ? std::optional(studio()) : std::nullopt, ProviderID::claudeCode},
            ExternalSession::Match::sameConversation,
            record,
            ExternalSession::Holder::agent};
        survey.matches = {session};
        survey.takenAt = at(2);
        r.launcher->elsewhere.push_back(survey);
        // The key of a remote session ends in "@" and the machine, so the summary must be built
        // with the same computer as the match above.
        const std::string k = c.remote ? "claude:aaaa@" + studio().rawValue() : "claude:aaaa";
        auto prompt = r.run(r.runner->elsewhere().externalSessions(summary(k), std::nullopt));
        // The question comes up in each case, provable or not; only the action that stops the
        // process and resumes depends on the proof.
        ASSERT_TRUE(prompt);
        const bool offered =
            std::any_of(prompt->actions.begin(), prompt->actions.end(), [](auto &a) {
                return a.kind == core::ExternalSessionPrompt::Action::Kind::stopAndResume;
            });
        EXPECT_EQ(offered, c.provable);
    }
}

} // namespace
} // namespace corvane::ui::testing
