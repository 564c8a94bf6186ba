/*
 * Connects the runner's ports to the core: calls are passed on to the process manager, the session
 * launcher or the tmux navigator, on the thread they arrive on. The exceptions are the two event
 * streams, which `feedOf` moves to reader threads that fill a queue until the stream ends or its
 * pump is dropped. The objects share ownership of what they call. Little is decided here beyond
 * whether a local view can be opened without a navigator.
 */
#include "CorvaneUI/Runner/CoreRunnerPorts.h"

#include "CorvaneCore/Console/ConsoleListener.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "model/CorvaneError.h"

#include <thread>

namespace corvane::ui {

namespace {

// Reads a core stream on a thread of its own; dropping it cancels the stream and joins.
template <class T> struct StreamPump {
    // Declared before `reader` on purpose: members are destroyed in reverse, so the thread is
    // joined while this pointer still holds the stream.
    std::shared_ptr<Stream<T>> stream;
    std::jthread reader;

    // The stop wakes the reader; joining it comes before the stream goes.
    ~StreamPump() { reader.request_stop(); }
};

} // namespace

// Turns a blocking stream into a queue that can be awaited. The feed carries both the queue and
// the pump; whoever holds the pump keeps the thread running, and letting go of the last reference
// waits until the reader has finished.
template <class T> Feed<T> feedOf(Stream<T> stream) {
    auto queue = std::make_shared<AsyncQueue<T>>();
    auto pump = std::make_shared<StreamPump<T>>();
    pump->stream = std::make_shared<Stream<T>>(std::move(stream));
    // The thread shares the stream and the queue but must not capture the pump. With a reference
    // of its own it would keep the pump alive, so dropping the feed could no longer stop it, and
    // the pump's last release could fall on the very thread it has to join.
    pump->reader = std::jthread([source = pump->stream, queue](std::stop_token stop) {
        // An empty result ends the loop. A stream that gives two items and then ends leads to two
        // pushes and one close.
        while (auto item = source->next(stop))
            queue->push(std::move(*item));
        // Comes after the last push, so the queue is closed only once everything read has been put
        // in.
        queue->close();
    });
    return {queue, pump};
}

// The template's body is only in this source file, so each item type used elsewhere has to be
// instantiated here; a new one without its line fails at link time.
template Feed<core::ExecutionEvent> feedOf(Stream<core::ExecutionEvent>);
template Feed<RemoteHostingEvent> feedOf(Stream<RemoteHostingEvent>);
template Feed<core::ConsoleListener::Request> feedOf(Stream<core::ConsoleListener::Request>);

// `navigator` may be null, which `openView` checks for. `inspector` has no such check and is
// dereferenced in `stopExternal`.
CoreRunnerProcesses::CoreRunnerProcesses(std::shared_ptr<core::ProcessManager> processes,
                                         std::shared_ptr<const core::TmuxNavigator> navigator,
                                         std::shared_ptr<ProcessInspecting> inspector)
    : processes_(std::move(processes)), navigator_(std::move(navigator)),
      inspector_(std::move(inspector)) {}

// Each call asks for a stream and starts a reader thread for it, so a caller should keep the feed
// it got rather than call again.
Feed<core::ExecutionEvent> CoreRunnerProcesses::events() {
    return feedOf(processes_->events());
}

Feed<RemoteHostingEvent> CoreRunnerProcesses::remoteEvents() {
    return feedOf(processes_->remote().remoteEvents());
}

bool CoreRunnerProcesses::hostsInTmux() const {
    return processes_->hostsInTmux();
}

std::shared_ptr<core::ExecutionIO> CoreRunnerProcesses::io(const ExecutionID &execution) {
    return processes_->io(execution);
}

void CoreRunnerProcesses::discard(const ExecutionID &execution) {
    processes_->discard(execution);
}

void CoreRunnerProcesses::stop(const ExecutionID &execution, core::StopMode mode) {
    processes_->stop(execution, mode);
}

std::vector<Execution> CoreRunnerProcesses::stopAll(bool includingHosted) {
    return processes_->stopAll(includingHosted);
}

// Adds this object's inspector to the call, so callers name only the process, its start time and
// the tolerance.
bool CoreRunnerProcesses::stopExternal(const ProcessRef &process, Date startedAt,
                                       double tolerance) {
    return processes_->stopExternal(process, startedAt, *inspector_, tolerance);
}

void CoreRunnerProcesses::releaseEndedHostedSessions() {
    processes_->releaseEndedHostedSessions();
}

// Runs on the caller's thread. `ConsoleRuns` makes this call, like `press`, `paste` and `stop`,
// through `offMain` to keep the main thread free.
std::optional<std::string> CoreRunnerProcesses::screen(const ExecutionID &execution) {
    return processes_->screen(execution);
}

bool CoreRunnerProcesses::press(const std::vector<core::TerminalKey> &keys,
                                const ExecutionID &execution) {
    return processes_->press(keys, execution);
}

bool CoreRunnerProcesses::paste(const std::string &text, const ExecutionID &execution) {
    return processes_->paste(text, execution);
}

core::HostedSurvey CoreRunnerProcesses::adoptHostedSessions(bool takingConsoles) {
    return processes_->adoptHostedSessions(takingConsoles);
}

std::unordered_map<ProcessRef, ExecutionID> CoreRunnerProcesses::liveConsoleProcesses() {
    return processes_->liveConsoleProcesses();
}

Execution CoreRunnerProcesses::openView(const core::TmuxNavigator::Target &target, std::int32_t pid,
                                        ProviderID provider,
                                        const std::filesystem::path &workingDirectory) {
    // Without a navigator there is no way to a local pane. The error names the provider, so it
    // reads like any other failed launch of that agent.
    if (!navigator_)
        throw CorvaneError::launchFailed(provider, "tmux is not available");
    return processes_->openView(target, navigator_, pid, provider, workingDirectory);
}

// Needs no navigator, since the remote side opens the view from the pane's address; it therefore
// works where `openView` throws.
Execution CoreRunnerProcesses::openRemoteView(const std::string &paneAddress,
                                              const ProcessRef &process, ProviderID provider,
                                              const std::filesystem::path &workingDirectory) {
    return processes_->remote().openRemoteView(paneAddress, process, provider, workingDirectory);
}

std::optional<std::string>
CoreRunnerProcesses::remotePaneAddress(const ProcessRef &process,
                                       const std::optional<std::string> &recorded) {
    return processes_->remote().remotePaneAddress(process, recorded);
}

void CoreRunnerProcesses::closeView(const ExecutionID &execution) {
    processes_->closeView(execution);
}

// Has three answers: true, false and none. Testing the optional itself only tells whether there is
// an answer, so a caller has to look at the value as well.
std::optional<bool> CoreRunnerProcesses::holdsSessionsInTmux(const MachineID &machine) {
    return processes_->remote().holdsSessionsInTmux(machine);
}

std::optional<std::string> CoreRunnerProcesses::attachCommand(const ExecutionID &execution) {
    return processes_->remote().attachCommand(execution);
}

// The launcher must not be null, as every method below calls it without a check.
CoreRunnerLauncher::CoreRunnerLauncher(std::shared_ptr<core::SessionLauncher> launcher)
    : launcher_(std::move(launcher)) {}

ProviderAvailability CoreRunnerLauncher::availability(const ProviderInstance &instance) {
    return launcher_->availability(instance);
}
void CoreRunnerLauncher::forgetAvailability(const ProviderInstance &instance) {
    launcher_->forgetAvailability(instance);
}
core::SessionLauncher::InstallationUpdateReport
CoreRunnerLauncher::updateInstallation(ProviderID provider) {
    return launcher_->updateInstallation(provider);
}
core::SessionLauncher::Launch CoreRunnerLauncher::startSession(const std::filesystem::path &folder,
                                                               const ProviderInstance &instance) {
    return launcher_->startSession(folder, instance);
}
core::SessionLauncher::Launch
CoreRunnerLauncher::resume(const SessionSummary &summary,
                           const std::optional<std::filesystem::path> &folder,
                           core::SessionLauncher::RemoteControlPolicy remoteControl) {
    return launcher_->resume(summary, folder, remoteControl);
}
ExternalSessionSurvey CoreRunnerLauncher::externalSessions(const SessionSummary &summary) {
    return launcher_->externalSessions(summary);
}
// Takes optional start ticks beside the start time, where `CoreRunnerProcesses::stopExternal`
// takes a tolerance and supplies an inspector.
bool CoreRunnerLauncher::stopExternal(const ProcessRef &process, Date startedAt,
                                      std::optional<std::uint64_t> startTicks) {
    return launcher_->stopExternal(process, startedAt, startTicks);
}
core::LiveSurvey CoreRunnerLauncher::survey() {
    return launcher_->survey();
}
std::unordered_map<ExecutionID, SessionReport>
CoreRunnerLauncher::reports(const std::vector<core::SessionLauncher::ReportRequest> &requests) {
    return launcher_->reports(requests);
}
std::optional<std::string> CoreRunnerLauncher::thread(const SessionKey &key) {
    return launcher_->thread(key);
}
std::optional<SessionSummary> CoreRunnerLauncher::session(const SessionKey &key) {
    return launcher_->session(key);
}
std::optional<std::string> CoreRunnerLauncher::userName(const SessionKey &key) {
    return launcher_->userName(key);
}
std::optional<SessionSummary> CoreRunnerLauncher::newestSegment(const SessionKey &key) {
    return launcher_->newestSegment(key);
}
std::optional<Date> CoreRunnerLauncher::lastActivity(const SessionKey &key) {
    return launcher_->lastActivity(key);
}

// Both pointers must be set: unlike `CoreRunnerProcesses`, this class uses its navigator without
// testing it.
CoreForeignPanes::CoreForeignPanes(std::shared_ptr<const core::TmuxNavigator> navigator,
                                   std::shared_ptr<ProcessInspecting> inspector)
    : navigator_(std::move(navigator)), inspector_(std::move(inspector)) {}

std::optional<core::TmuxNavigator::Target> CoreForeignPanes::resolve(const std::string &address) {
    return navigator_->resolve(address);
}

// The navigator gets a function that gives the parent of a process, so it can relate `pid` to a
// pane through its ancestors. The function holds its own reference to the inspector instead of
// `this`, and so doesn't depend on this object's lifetime.
std::optional<std::string> CoreForeignPanes::paneAddress(std::int32_t pid) {
    auto inspector = inspector_;
    return navigator_->paneAddress(
        pid, [inspector](std::int32_t child) { return inspector->parent(child); });
}

} // namespace corvane::ui
