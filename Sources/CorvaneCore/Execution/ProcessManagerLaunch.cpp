/*
 * Starts programs and supplies the pieces a start is made of. launch hands the spec to the remote
 * host when the session key names a machine, and otherwise merges the environment and starts it
 * locally. ownTerminal joins a terminal to its buffer, slot and io, and startTerminal then sets it
 * running with callbacks that feed that buffer and report the ending to recordEnding.
 * withdrawLaunch takes an execution out of the table and the hub again.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/ProcessManagerSupport.h"

#include <charconv>

namespace corvane::core {

namespace {

// The shortest decimal text that reads back to the same double.
std::string shortestDecimal(double value) {
    // The longest shortest form of a double is 24 characters, so the conversion fits and its error
    // code needs no check. 1.5 becomes the three characters 1.5, without trailing zeros.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

Execution ProcessManager::launch(const LaunchSpec &spec, ProviderID provider,
                                 const ExecutionID &execution,
                                 const std::optional<SessionKey> &session) {
    if (session && session->machine())
        return remote_.launchRemote(spec, provider, execution, session, *session->machine(),
                                    ExecutionRole::agent);
    // The id is written after the merge, so a variable of the same name in the spec or the
    // application's environment cannot replace it.
    auto variables = launchEnvironment(environment_->values(), spec.environment());
    variables["CORVANE_EXECUTION_ID"] = execution.description();
    return local_.start(spec, variables, provider, execution, session, ExecutionRole::agent);
}

void ProcessManager::withdrawLaunch(const ExecutionID &execution) {
    // No ending is recorded and no ended event is posted from here, unlike when a started
    // execution ends.
    const std::optional<Entry> withdrawn = table_.erase(execution);
    hub_->discardHeld(execution);
    // The entry's viewer, watch and tasks go here, outside the lock.
}

std::map<std::string, std::string>
processmanager::sessionMetadata(const LaunchSpec &spec, ProviderID provider,
                                const ExecutionID &execution, Date launchedAt, ExecutionRole role,
                                const std::optional<SessionKey> &session) {
    std::map<std::string, std::string> metadata{
        {"CORVANE_EXECUTION_ID", execution.description()},
        {"CORVANE_PROVIDER", std::string(rawValue(provider))},
        {"CORVANE_LAUNCHED_AT", shortestDecimal(date::secondsSince1970(launchedAt))},
        {"CORVANE_WORKING_DIRECTORY", spec.workingDirectory().string()},
        {"CORVANE_ROLE", std::string(corvane::rawValue(role))},
    };
    if (session)
        metadata["CORVANE_SESSION_KEY"] = session->rawValue();
    if (spec.remoteControlName())
        metadata["CORVANE_REMOTE_CONTROL_NAME"] = *spec.remoteControlName();
    // Three cases: a rejoined entry is written as it is, a remote control name without one gets
    // the word none, and with neither the key is absent. A reader can thus tell no entry from no
    // remote control.
    if (spec.rejoinedEntry)
        metadata["CORVANE_REJOINED_ENTRY"] = *spec.rejoinedEntry;
    else if (spec.remoteControlName())
        metadata["CORVANE_REJOINED_ENTRY"] = "none";
    return metadata;
}

processmanager::OwnTerminal
processmanager::ownTerminal(const std::shared_ptr<PseudoTerminal> &terminal,
                            const ExecutionID &execution) {
    auto buffer = std::make_shared<OutputBuffer>(ProcessManager::outputHighWaterMark,
                                                 ProcessManager::outputLowWaterMark,
                                                 execution.description());
    // The terminal's output callbacks hold the buffer, so a strong reference back to the terminal
    // would keep both alive for good.
    buffer->setResumeReading([weak = std::weak_ptr<PseudoTerminal>(terminal)] {
        if (const auto terminal = weak.lock())
            terminal->resumeReading();
    });
    auto slot = std::make_shared<TerminalSlot>(terminal, ProcessManager::initialColumns,
                                               ProcessManager::initialRows);
    auto io = std::make_shared<PseudoTerminalIO>(slot, buffer, std::nullopt);
    return {std::move(buffer), std::move(slot), std::move(io)};
}

// The two output callbacks work on the hub, buffer and throttle they captured and do not need the
// manager. Only the ending goes to it, through a weak reference, so an ending that arrives after
// the manager has gone is dropped.
void ProcessManager::startTerminal(PseudoTerminal &terminal, const ExecutionID &execution,
                                   std::shared_ptr<OutputBuffer> buffer, ExecutionRole role) {
    auto throttle = std::make_shared<ActivityThrottle>(clock_);
    const bool reportsActivity = role == ExecutionRole::agent;
    terminal.start(
        [hub = hub_, buffer, throttle, reportsActivity, execution](Bytes bytes) {
            if (reportsActivity) {
                // The throttle chooses which chunks of output are reported as activity; the bytes
                // go to the buffer either way.
                if (const auto moment = throttle->moment())
                    hub->post(Event::activity(execution, *moment));
            }
            return buffer->append(std::move(bytes));
        },
        [buffer] { buffer->finish(); },
        [weak = weak_from_this(), execution](PseudoTerminal::Ending ending) {
            later(weak, execution, [execution, ending](ProcessManager &manager) {
                manager.recordEnding(execution, ending);
            });
        });
}

} // namespace corvane::core
