// Taking back the sessions that the application's tmux kept, here and on remote computers.
#include "CorvaneUI/Runner/RunHosting.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/SessionShells.h"

#include "model/Log.h"

#include <array>

namespace corvane::ui {

namespace {

// A hosted execution whose session is not known yet is keyed by its own execution id and machine,
// so it can still be recorded as a run.
SessionKey adoptionKey(const core::HostedSurvey::Adoption &adoption,
                       const std::optional<MachineID> &machine) {
    if (adoption.session)
        return *adoption.session;
    return SessionKey::launch(adoption.execution.id(), machine);
}

// Local kinds are turned down before the machine is compared; the three remote kinds count alike,
// with or without tmux.
bool remoteOn(const ExecutionHost &host, const MachineID &machine) {
    const auto kind = host.kind();
    return (kind == ExecutionHost::Kind::remoteTmux ||
            kind == ExecutionHost::Kind::remoteForeignTmux ||
            kind == ExecutionHost::Kind::remoteDirect) &&
           host.machine() == machine;
}

} // namespace

RunHosting::RunHosting(RunnerContext &context, RunTable &table, RunViews &views,
                       AgentInstallations &installations, SessionShells &shells,
                       const SessionRunnerServices &services, QObject *parent)
    : ObservableObject(parent), context_(context), table_(table), views_(views),
      installations_(installations), shells_(shells), processes_(services.processes),
      launcher_(services.launcher), sleeper_(services.sleeper),
      background_(*services.background), hostedRetryDelays_{
                                             std::chrono::seconds(2), std::chrono::seconds(4),
                                             std::chrono::seconds(8), std::chrono::seconds(15),
                                             std::chrono::seconds(30)} {}

void RunHosting::setHostingNotice(std::optional<std::string> notice) {
    assign(hostingNotice_, std::move(notice), &RunHosting::hostingNoticeChanged);
}

// Clearing the flag along with the slot lets a later survey that falls short start a new round of
// asking.
void RunHosting::stopAskingAgain() {
    hostedRetry_.cancel();
    hostedRetryRunning_ = false;
}

// Runs on the background executor, so it is static and reads through the launcher alone, touching
// no main-thread member. The user's name is looked up only for a session without a row, since the
// row brings its own display name.
RunHosting::Stored RunHosting::stored(RunnerLauncher &launcher, const SessionKey &key) {
    Stored stored{.listed = launcher.session(key), .userName = std::nullopt};
    if (!stored.listed)
        stored.userName = launcher.userName(key);
    return stored;
}

// Builds the run without recording it; callers add what they alone know, such as the conversation
// of a remote session. A listed row with an empty display name falls through to the provider's
// default title, because the user's name was not read for it.
RunHosting::Running RunHosting::adoptedRun(const SessionKey &key, const Execution &execution,
                                           const Stored &stored) {
    Running run{.session = key, .execution = execution};
    // Named as the session list names the session, so that runs of one agent tell apart; one
    // the user renamed before the index listed it keeps that name.
    const auto &listed = stored.listed;
    run.displayName = listed && !listed->displayName().empty() ? listed->displayName()
                      : stored.userName
                          ? *stored.userName
                          : std::string(displayName(execution.provider())) + " session";
    // A remote working directory goes through the canonical form meant for another machine, as
    // this computer's file system cannot answer for its paths.
    const auto machine = key.machine();
    run.project = ProjectKey::withCanonicalPath(
        machine, machine ? ProjectKey::canonicalOnAnotherMachine(execution.workingDirectory())
                         : ProjectKey::canonical(execution.workingDirectory()));
    return run;
}

// What the server did hand over is taken back first, even when the survey fell short; only then is
// the shortfall published and the retry loop started. The survey is returned in either case, also
// when this object's life ended meanwhile.
QCoro::Task<core::HostedSurvey> RunHosting::adoptHostedSessions() {
    auto token = life_;
    // The job holds its own shared pointer, so it never reaches through this object from the
    // background.
    auto processes = processes_;
    auto job2 = [processes] { return processes->adoptHostedSessions(true); };
    auto survey = co_await offMain(background_, job2);
    if (!token.alive())
        co_return survey;
    co_await take(survey);
    if (!token.alive())
        co_return survey;
    if (processes_->hostsInTmux() && survey.shortfall) {
        assign(hostedShortfall_, survey.shortfall, &RunHosting::hostedShortfallChanged);
        askAgainForHostedSessions();
    }
    co_return survey;
}

// Shared by the first survey and the retry that succeeds. Sessions come before shells, and the
// token is tested after each await that is followed by more use of members.
QCoro::Task<> RunHosting::take(core::HostedSurvey survey) {
    auto token = life_;
    if (processes_->hostsInTmux() && !survey.shortfall)
        assign(hasSurveyedHostedSessions_, true, &RunHosting::hasSurveyedHostedSessionsChanged);
    // Filled before the first await, so foundOnServer() already knows these executions while their
    // runs are still being read. Unread ids are included: the server held them although nothing
    // could be adopted from them.
    for (const auto &adoption : survey.adopted)
        foundOnServer_.insert(adoption.execution.id());
    for (const auto &shell : survey.shells)
        foundOnServer_.insert(shell.execution.id());
    for (const auto &id : survey.unread)
        foundOnServer_.insert(id);
    if (!survey.adopted.empty()) {
        auto launcher = launcher_;
        for (const auto &adoption : survey.adopted) {
            const SessionKey key = adoptionKey(adoption, std::nullopt);
            if (table_.isLive(key))
                continue;
            auto reading = [launcher, key] { return stored(*launcher, key); };
            const auto listed = co_await offMain(background_, reading);
            if (!token.alive())
                co_return;
            // Asked a second time because the read suspended this coroutine, and a launch may have
            // made the same key live in between; recording now would put a second execution on
            // that session.
            if (table_.isLive(key))
                continue;
            // The execution's IO is awaited before the run is recorded, so that the view can be
            // made right after the record with no suspension between them.
            co_await views_.storeIO(adoption.execution.id(), token);
            if (!token.alive())
                co_return;
            context_.record(adoptedRun(key, adoption.execution, listed), key);
            views_.makeView(key, adoption.execution.id());
            if (!adoption.execution.host().machine())
                installations_.countRan(adoption.execution.provider());
        }
        // One refresh after the loop serves the whole batch, instead of one for each adopted
        // session.
        co_await context_.refreshSurvey();
        if (!token.alive())
            co_return;
    }
    co_await shells_.adopt(survey.shells);
}

// The flag keeps a second loop from starting while one is asking; it falls on success or through
// stopAskingAgain().
void RunHosting::askAgainForHostedSessions() {
    if (hostedRetryRunning_)
        return;
    hostedRetryRunning_ = true;
    detach(askAgain(hostedRetry_.begin()), "asking the tmux server again");
}

// Sleeps before each survey, since a survey has just failed when the loop starts. It ends on the
// first survey without a shortfall or when its token dies.
QCoro::Task<> RunHosting::askAgain(Token token) {
    long count = 0;
    // The last delay repeats without limit: counts 0 to 4 wait 2, 4, 8, 15 and 30 seconds, and
    // count 5 or more waits 30 again. An empty schedule would make the index wrap below zero, so
    // it is tested first.
    while (token.alive() && !hostedRetryDelays_.empty()) {
        const auto delay =
            hostedRetryDelays_[std::min<std::size_t>(count, hostedRetryDelays_.size() - 1)];
        co_await sleeper_->sleep(delay, token);
        ++count;
        if (!token.alive())
            co_return;
        auto processes = processes_;
        auto job3 = [processes] { return processes->adoptHostedSessions(false); };
        auto survey = co_await offMain(background_, job3);
        if (!token.alive())
            co_return;
        if (!survey.shortfall) {
            co_await take(survey);
            if (!token.alive())
                co_return;
            // The shortfall is cleared only after the sessions are taken back, and the callback
            // comes last, so a listener finds the runs recorded, no shortfall and the retry marked
            // as finished.
            assign(hostedShortfall_, std::optional<std::string>(),
                   &RunHosting::hostedShortfallChanged);
            hostedRetryRunning_ = false;
            Log::process().info("this computer's tmux server was read on the {} survey after the "
                                "launch's",
                                Log::pub(count));
            if (onHostedSurveyed)
                onHostedSurveyed();
            co_return;
        }
        // Still unreadable: the newest reason replaces the shown one and the loop goes round with
        // the next delay.
        assign(hostedShortfall_, survey.shortfall, &RunHosting::hostedShortfallChanged);
    }
}

// --- Remote computers ---

QCoro::Task<> RunHosting::handle(RemoteHostingEvent event) {
    // An answered event only updates the sets and tells the listener. Other events carry a survey,
    // which is adopted before the machine's shortfall is compared, replaced or cleared.
    const MachineID machine = event.machine;
    if (event.kind == RemoteHostingEvent::Kind::answered) {
        if (!answeredMachines_.contains(machine))
            mutate(
                answeredMachines_, [&](auto &set) { set.insert(machine); },
                &RunHosting::answeredMachinesChanged);
        // Answering and listing are kept apart: a machine may answer while its list of sessions is
        // still incomplete.
        if (event.listedCompletely && !listedMachines_.contains(machine))
            mutate(
                listedMachines_, [&](auto &set) { set.insert(machine); },
                &RunHosting::listedMachinesChanged);
        if (onMachineAnswered)
            onMachineAnswered(machine);
        co_return;
    }
    auto token = life_;
    co_await adoptRemote(event.survey, machine);
    if (!token.alive())
        co_return;
    const auto &shortfall = event.survey.shortfall;
    // Looked up after the await, because an iterator taken earlier could have been invalidated by
    // another event changing the map.
    auto stored = hostingShortfalls_.find(machine);
    // The same reason reported again changes nothing, so no signal is sent and readers are not
    // rendered anew.
    if (shortfall && stored != hostingShortfalls_.end() && stored->second == *shortfall)
        co_return;
    if (shortfall) {
        mutate(
            hostingShortfalls_, [&](auto &map) { map.insert_or_assign(machine, *shortfall); },
            &RunHosting::hostingShortfallsChanged);
        co_return;
    }
    if (stored != hostingShortfalls_.end())
        mutate(
            hostingShortfalls_, [&](auto &map) { map.erase(machine); },
            &RunHosting::hostingShortfallsChanged);
    // Only a machine that answered without a complete list goes on: its survey has now come
    // through without a shortfall, so it may be counted as listed if it holds sessions in tmux.
    if (!answeredMachines_.contains(machine) || listedMachines_.contains(machine))
        co_return;
    auto processes = processes_;
    auto job4 = [processes, machine] { return processes->holdsSessionsInTmux(machine); };
    auto holds = co_await offMain(background_, job4);
    // Anything but a definite true leaves the machine unlisted.
    if (!token.alive() || holds != true)
        co_return;
    // Tested again because another event may have listed the machine during the await; the
    // listener is told in both cases.
    if (!listedMachines_.contains(machine))
        mutate(
            listedMachines_, [&](auto &set) { set.insert(machine); },
            &RunHosting::listedMachinesChanged);
    if (onMachineAnswered)
        onMachineAnswered(machine);
}

// Takes back the machine's sessions, then its shells, and finally asks afresh which agents it
// offers. The last step runs even when the survey is empty.
QCoro::Task<> RunHosting::adoptRemote(core::HostedSurvey survey, MachineID machine) {
    auto token = life_;
    auto launcher = launcher_;
    for (const auto &adoption : survey.adopted) {
        const SessionKey key = adoptionKey(adoption, machine);
        if (table_.isLive(key))
            continue;
        // An execution recorded earlier under this key is no longer live and is forgotten first,
        // so the adopted one takes its place.
        co_await context_.forget(key, RunnerContext::Forget::executionOnly);
        if (!token.alive())
            co_return;
        // The conversation and the stored row are read in one job, which costs a single trip to
        // the background.
        auto job5 = [launcher, key] {
            return std::pair(launcher->thread(key), stored(*launcher, key));
        };
        const auto read = co_await offMain(background_, job5);
        const auto &[thread, listed] = read;
        if (!token.alive())
            co_return;
        co_await views_.storeIO(adoption.execution.id(), token);
        if (!token.alive())
            co_return;
        auto run = adoptedRun(key, adoption.execution, listed);
        run.conversationID = thread;
        context_.record(run, key);
        views_.makeView(key, adoption.execution.id());
    }
    // The ids are copied out first, because the loop below suspends and the table may change
    // meanwhile. It covers all live runs on the machine, not just those adopted now.
    std::vector<ExecutionID> remoteRuns;
    for (const auto &run : table_.runs())
        if (run.isLive() && remoteOn(run.execution.host(), machine))
            remoteRuns.push_back(run.id());
    for (const auto &id : remoteRuns) {
        co_await views_.noteAttachCommand(id);
        if (!token.alive())
            co_return;
    }
    if (!survey.adopted.empty()) {
        co_await context_.refreshSurvey();
        if (!token.alive())
            co_return;
    }
    if (!survey.shells.empty()) {
        co_await shells_.adopt(survey.shells);
        if (!token.alive())
            co_return;
    }
    const std::array providers{ProviderID::claudeCode, ProviderID::codex};
    // The cached answer is dropped before asking, as it may date from before the machine could be
    // reached.
    for (auto provider : providers) {
        const ProviderInstance instance{machine, provider};
        auto job6 = [launcher, instance] {
            launcher->forgetAvailability(instance);
            return launcher->availability(instance);
        };
        auto answer = co_await offMain(background_, job6);
        if (!token.alive())
            co_return;
        const auto &availability = installations_.availability();
        auto found = availability.find(instance);
        // Compared with the table as it stands after the await, so only a new or different answer
        // is stored.
        if (found == availability.end() || !(found->second == answer))
            installations_.setAvailability(instance, std::move(answer));
    }
}

bool RunHosting::hasAnswered(const MachineID &machine) const {
    return answeredMachines().contains(machine);
}

// A machine counts as listed only if it also answered. Both sets are read through their tracked
// getters, so a reader is told when the result may change.
bool RunHosting::hasListed(const MachineID &machine) const {
    return answeredMachines().contains(machine) && listedMachines().contains(machine);
}

} // namespace corvane::ui
