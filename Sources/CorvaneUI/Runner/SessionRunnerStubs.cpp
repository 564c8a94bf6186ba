// Members not built yet: each answers as if nothing were running.
#include "CorvaneUI/Runner/SessionRunner.h"

namespace corvane::ui {

using Task = QCoro::Task<>;

// Sets `instance` and leaves `session` empty, which agent() relies on when it picks its source by
// kind.
SessionRunner::Request SessionRunner::Request::newSession(std::filesystem::path directory,
                                                          ProviderInstance instance,
                                                          std::vector<UserProjectID> userProjects) {
    Request request;
    request.kind = Kind::newSession;
    request.directory = std::move(directory);
    request.instance = std::move(instance);
    request.userProjects = std::move(userProjects);
    return request;
}

// The counterpart of newSession: `session` is set and `instance` is not, since the summary already
// knows its instance. An empty directory stays empty in the request.
SessionRunner::Request
SessionRunner::Request::resume(SessionSummary session,
                               std::optional<std::filesystem::path> directory,
                               core::SessionLauncher::RemoteControlPolicy remoteControl) {
    Request request;
    request.kind = Kind::resume;
    request.session = std::move(session);
    request.directory = std::move(directory);
    request.remoteControl = remoteControl;
    return request;
}

// Dereferences the field that goes with the kind without testing it, so a request put together by
// hand must fill that field as the two factories do.
ProviderInstance SessionRunner::Request::agent() const {
    return kind == Kind::newSession ? *instance : session->instance();
}

// The fields are given by position: kind, key, the prompt of a silent machine, the prompt of an
// external session. Each factory fills the one field its kind needs, so a change in the order of
// the fields must be followed in all of them.
SessionRunner::Takeover SessionRunner::Takeover::resumed(SessionKey key) {
    return {Kind::resumed, std::move(key), {}, {}};
}
SessionRunner::Takeover
SessionRunner::Takeover::machineDidNotAnswer(core::UnansweredMachinePrompt prompt) {
    return {Kind::machineDidNotAnswer, {}, std::move(prompt), {}};
}
SessionRunner::Takeover SessionRunner::Takeover::ask(core::ExternalSessionPrompt prompt) {
    return {Kind::ask, {}, {}, std::move(prompt)};
}
// A default-built value, so this answer depends on the kind a Takeover starts out with.
SessionRunner::Takeover SessionRunner::Takeover::notResumed() {
    return {};
}

SessionRunner::SessionRunner(SessionRunnerServices services, QObject *parent)
    : ObservableObject(parent),
      services_(std::move(services)), hostedRetryDelays_{
                                          std::chrono::seconds(2), std::chrono::seconds(4),
                                          std::chrono::seconds(8), std::chrono::seconds(15),
                                          std::chrono::seconds(30)} {
    // Built from the member services_, because the parameter `services` has been moved from by the
    // time the body runs.
    shells_ = std::make_unique<SessionShells>(services_.shellProcesses, services_.shellTerminals,
                                              *services_.background);
}

SessionRunner::~SessionRunner() = default;

// Like most setters here it goes through assign, which is given the member, the new value and the
// signal that belongs to it. Storing directly would leave observers without word of the change.
void SessionRunner::setAvailability(
    std::unordered_map<ProviderInstance, ProviderAvailability> value) {
    assign(availability_, std::move(value), &SessionRunner::availabilityChanged);
}
// A plain store with no signal, unlike the setters around it.
void SessionRunner::setUsage(const std::shared_ptr<UsageCounters> &usage) {
    usage_ = usage;
}
void SessionRunner::setLaunchFailure(std::optional<CorvaneError> failure) {
    assign(launchFailure_, std::move(failure), &SessionRunner::launchFailureChanged);
}
void SessionRunner::setHostingNotice(std::optional<std::string> notice) {
    assign(hostingNotice_, std::move(notice), &SessionRunner::hostingNoticeChanged);
}
// Held through a QPointer, so the runner does not own the model, and the pointer turns null when
// the model is deleted.
void SessionRunner::setThemes(ThemeModel *themes) {
    assign(themes_, QPointer<ThemeModel>(themes), &SessionRunner::themesChanged);
}
void SessionRunner::setFormatWatch(std::shared_ptr<FormatWatch> watch) {
    assign(formatWatch_, std::move(watch), &SessionRunner::formatWatchChanged);
}
void SessionRunner::setPlanUsage(std::shared_ptr<PlanUsageWatch> watch) {
    assign(planUsage_, std::move(watch), &SessionRunner::planUsageChanged);
}
void SessionRunner::setStopTimeout(Duration timeout) {
    assign(stopTimeout_, timeout, &SessionRunner::stopTimeoutChanged);
}

std::optional<SessionRunner::Running> SessionRunner::running(const SessionKey &) const {
    return std::nullopt;
}
// With false for each key, a caller that tests this before starting something is not held back by
// it.
bool SessionRunner::isLive(const SessionKey &) const {
    return false;
}
std::vector<SessionRunner::Running> SessionRunner::liveSessions() const {
    return {};
}
// Empty for each summary, so resumeIfClear does not take its already-running exits.
std::optional<SessionKey> SessionRunner::runningKey(const SessionSummary &) const {
    return {};
}
// With no held key there is no earlier run for resumeIfClear to forget after a launch.
std::optional<SessionKey> SessionRunner::heldKey(const SessionSummary &) const {
    return {};
}
std::optional<SessionKey> SessionRunner::writerKey(const SessionSummary &) const {
    return {};
}
// False means the state is known. Together with the empty lookups above, this reads as surely not
// running and not as undecided; the two queries below answer alike.
bool SessionRunner::isStateUnknown(const Running &) const {
    return false;
}
bool SessionRunner::isOwnStateUnknown(const SessionSummary &) const {
    return false;
}
bool SessionRunner::isRunningStateUnknown(const SessionSummary &) const {
    return false;
}

// Neither start nor stop keeps any state, so the order and number of calls make no difference.
void SessionRunner::start() {}
void SessionRunner::stop() {}
// The co_return is what makes the body a coroutine; without it the function would end without
// producing the Task it promises.
Task SessionRunner::forget(SessionKey) {
    co_return;
}
void SessionRunner::record(Running, const SessionKey &) {}

// Of the kinds its callers tell apart, this is the one from which they read neither a key nor an
// error. startReporting turns it into a failure with a text of its own.
QCoro::Task<SessionRunner::LaunchResult> SessionRunner::launchReporting(Request) {
    co_return LaunchResult::alreadyStarting();
}
QCoro::Task<std::optional<SessionKey>>
SessionRunner::startSession(std::filesystem::path, ProviderInstance, std::vector<UserProjectID>) {
    co_return std::nullopt;
}
// Nothing is noted down, so two calls for one instance both get true, and endLaunch has nothing to
// release.
bool SessionRunner::beginLaunch(const ProviderInstance &) {
    return true;
}
void SessionRunner::endLaunch(const ProviderInstance &) {}
bool SessionRunner::canStart(const ProviderInstance &) const {
    return false;
}

// Completes at once and leaves the recorded availability as it is.
Task SessionRunner::reprobe(ProviderInstance) {
    co_return;
}
bool SessionRunner::canUpdateInstallation(ProviderID) const {
    return false;
}
// The co_return after the throw is never reached, but it makes this a coroutine: the error is
// carried by the task to whoever awaits it and is not thrown out of the call itself.
QCoro::Task<core::SessionLauncher::InstallationUpdateReport>
SessionRunner::updateInstallation(ProviderID provider) {
    throw CorvaneError::updateRefused(provider, "not yet");
    co_return {};
}

// One theme for all keys. terminalAppearance asks here, so what this returns also decides the look
// of the terminals.
TerminalTheme SessionRunner::theme(const SessionKey &) const {
    return services_.terminals->defaultTheme();
}
void SessionRunner::applyThemes() {}
// Null goes with the false of hasTerminal, and a caller has to test the pointer before using the
// view.
QObject *SessionRunner::terminalView(const SessionKey &) {
    return nullptr;
}
bool SessionRunner::hasTerminal(const SessionKey &) const {
    return false;
}
TerminalAppearance SessionRunner::terminalAppearance(const SessionKey &key) const {
    return services_.terminals->terminalAppearance(std::nullopt, theme(key));
}
// Passes on to the overload by key, so a session has the same look whether it is named by its
// summary or its key.
TerminalAppearance SessionRunner::terminalAppearance(const SessionSummary &summary) const {
    return terminalAppearance(summary.key());
}
void SessionRunner::clearScrollback(const SessionKey &) {}
std::optional<std::string> SessionRunner::attachCommand(const SessionKey &) const {
    return {};
}

// Empty is the permissive answer, meaning that nothing stands in the way, so resumeTarget and
// resumeIfClear go on when they get it.
std::optional<std::string> SessionRunner::resumeBlockedReason(const SessionSummary &) const {
    return std::nullopt;
}
QCoro::Task<std::optional<SessionKey>> SessionRunner::resume(SessionSummary,
                                                             std::optional<std::filesystem::path>) {
    co_return std::nullopt;
}
std::optional<SessionKey> SessionRunner::restartableKey(const SessionSummary &) const {
    return {};
}
std::optional<SessionRunner::RestartTarget> SessionRunner::restartTarget(const SessionKey &) const {
    return std::nullopt;
}
QCoro::Task<std::optional<SessionKey>> SessionRunner::reopenForeignView(SessionSummary) {
    co_return std::nullopt;
}

// No prompt means no external process to ask about, and reopenForeignView then ends with an empty
// answer.
QCoro::Task<std::optional<core::ExternalSessionPrompt>>
SessionRunner::externalSessions(SessionSummary, std::optional<std::filesystem::path>) {
    co_return std::nullopt;
}
// The monostate is neither of the two prompts resumeIfClear looks for, so it counts as a clear way
// and the launch goes ahead.
QCoro::Task<core::LaunchGuardAnswer>
SessionRunner::launchGuard(SessionSummary, std::optional<std::filesystem::path>) {
    co_return std::monostate{};
}
bool SessionRunner::isRunningElsewhere(const SessionSummary &) const {
    return false;
}
bool SessionRunner::hasRunningElsewhere() const {
    return false;
}
QCoro::Task<std::optional<SessionKey>>
SessionRunner::openHere(SessionSummary, std::string, ProcessRef,
                        std::optional<core::ExternalSessionPrompt::Stoppable>) {
    co_return std::nullopt;
}
// Answers with no prompt to show and no key, and leaves the given processes alone.
QCoro::Task<SessionRunner::Takeover>
SessionRunner::takeOver(SessionSummary, std::optional<std::filesystem::path>,
                        std::vector<core::ExternalSessionPrompt::Stoppable>) {
    co_return Takeover::notResumed();
}
QCoro::Task<std::optional<SessionKey>>
SessionRunner::stopExternalAndResume(SessionSummary, std::optional<std::filesystem::path>,
                                     std::vector<core::ExternalSessionPrompt::Stoppable>) {
    co_return std::nullopt;
}
QCoro::Task<std::optional<SessionKey>>
SessionRunner::resumeAlongside(SessionSummary, std::optional<std::filesystem::path>) {
    co_return std::nullopt;
}

Task SessionRunner::refreshSurvey() {
    co_return;
}
void SessionRunner::markRead(const SessionSummary &) {}
bool SessionRunner::hasUnreadTurn(const SessionSummary &) const {
    return false;
}
std::optional<ReportedActivity> SessionRunner::activity(const SessionSummary &) const {
    return std::nullopt;
}
void SessionRunner::note(const SessionSummary &) {}
void SessionRunner::note(const std::string &, const SessionKey &) {}
int SessionRunner::blockedCount() const {
    return 0;
}
bool SessionRunner::hasSessionWaitingForPerson() const {
    return false;
}

// True stands for a session that is no longer running, which holds for a key without a run.
QCoro::Task<bool> SessionRunner::stopAndWait(SessionKey) {
    co_return true;
}
Task SessionRunner::stop(SessionKey, core::StopMode) {
    co_return;
}
// Returns at once whatever the duration. A return from here is therefore no proof of an end, and
// callers have to look at the run again, as abandonLaunch does.
Task SessionRunner::waitForEnd(SessionKey, ExecutionID, Duration) {
    co_return;
}
Task SessionRunner::closeView(SessionKey) {
    co_return;
}
QCoro::Task<bool> SessionRunner::stopRemoteView(Running) {
    co_return false;
}
// False makes restartableKey answer empty for each session, as it asks here before offering a
// restart.
bool SessionRunner::canStop(const Running &) const {
    return false;
}
bool SessionRunner::mayStillRun(const ExecutionID &) const {
    return false;
}
Task SessionRunner::stopAll() {
    co_return;
}
Task SessionRunner::stopSessionsThatEndWithTheApp() {
    co_return;
}
Task SessionRunner::releaseEndedSessions() {
    co_return;
}

QCoro::Task<std::optional<std::string>> SessionRunner::screen(SessionKey) {
    co_return std::nullopt;
}
QCoro::Task<bool> SessionRunner::press(std::vector<core::TerminalKey>, SessionKey) {
    co_return false;
}
QCoro::Task<bool> SessionRunner::submit(std::string, SessionKey) {
    co_return false;
}
Task SessionRunner::abandonLaunch(SessionKey) {
    co_return;
}
bool SessionRunner::type(const std::string &, const SessionKey &) {
    return false;
}
void SessionRunner::noteConsoles(const std::unordered_set<ExecutionID> &,
                                 const core::LiveSurvey &) {}
// The summary comes back unchanged, which is also the fallback when no better target is found.
QCoro::Task<SessionSummary> SessionRunner::resumeTarget(SessionSummary summary) {
    co_return summary;
}
// An answer of kind blocked, whose text is the reason handed on to the asker.
QCoro::Task<ResumeOutcome> SessionRunner::resumeIfClear(SessionSummary) {
    co_return ResumeOutcome::blocked("not yet");
}
// The folder and the projects go unused; the instance is named because the failure has to say
// which provider it concerns.
QCoro::Task<StartOutcome> SessionRunner::startReporting(std::filesystem::path,
                                                        ProviderInstance instance,
                                                        std::vector<UserProjectID>) {
    co_return StartOutcome::failed(CorvaneError::launchFailed(instance.provider, "not yet"));
}
std::vector<ConsoleRunningSession> SessionRunner::runningClaudeSessions() const {
    return {};
}
std::optional<ConsoleRunningSession> SessionRunner::runningSession(const SessionSummary &) const {
    return std::nullopt;
}
std::optional<ConsoleRunningSession> SessionRunner::session(const SessionKey &) const {
    return std::nullopt;
}
std::optional<ConsoleLiveState> SessionRunner::consoleState(const ExecutionID &) const {
    return std::nullopt;
}
std::optional<ProviderAvailability> SessionRunner::claudeAvailability() const {
    return std::nullopt;
}

QCoro::Task<core::HostedSurvey> SessionRunner::adoptHostedSessions() {
    co_return core::HostedSurvey::notHosting();
}
Task SessionRunner::handle(RemoteHostingEvent) {
    co_return;
}
bool SessionRunner::hasAnswered(const MachineID &) const {
    return false;
}
bool SessionRunner::hasListed(const MachineID &) const {
    return false;
}
// True where the neighbouring queries say false: a run is not shown as cut off unless something is
// known to be wrong with its connection.
bool SessionRunner::isReachable(const Running &) const {
    return true;
}
bool SessionRunner::isRemoteView(const Running &) const {
    return false;
}

std::optional<QuitPrompt> SessionRunner::quitPrompt() const {
    return std::nullopt;
}
// True lets the application quit. Each choice but cancel gives it at once, with no wait for runs
// to end.
QCoro::Task<bool> SessionRunner::quit(QuitPrompt::Choice choice) {
    co_return choice != QuitPrompt::Choice::cancel;
}

} // namespace corvane::ui
