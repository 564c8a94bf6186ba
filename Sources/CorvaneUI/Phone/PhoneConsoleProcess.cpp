/*
 * Carries out the phone console's process calls by forwarding them to a launcher, which starts the
 * agent, and a process manager, which handles the execution from then on. The execution ID ties
 * the two together: callers pass it back to stop, read or type into the console. No state of its
 * own changes after construction.
 */
#include "CorvaneUI/Phone/PhoneConsoleProcess.h"

#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::ui {

LivePhoneConsoleProcess::LivePhoneConsoleProcess(std::shared_ptr<core::ConsoleLauncher> launcher,
                                                 std::shared_ptr<core::ProcessManager> processes,
                                                 std::function<ProviderAvailability()> availability)
    : launcher_(std::move(launcher)), processes_(std::move(processes)),
      availability_(std::move(availability)) {}

core::ConsoleLauncher::Launch LivePhoneConsoleProcess::launch(const ConsoleLaunchOptions &options) {
    // A fresh answer on every launch: the agent may have been installed or updated meanwhile.
    return launcher_->launch(options, availability_());
}

// Asks for a hang-up, the milder counterpart of kill below; both go through the manager's one stop
// call and differ in the mode.
void LivePhoneConsoleProcess::stop(const ExecutionID &execution) {
    processes_->stop(execution, core::StopMode::hangUp);
}

void LivePhoneConsoleProcess::kill(const ExecutionID &execution) {
    processes_->stop(execution, core::StopMode::kill);
}

void LivePhoneConsoleProcess::discard(const ExecutionID &execution) {
    processes_->discard(execution);
}

std::optional<std::string> LivePhoneConsoleProcess::token(const ExecutionID &execution) {
    return processes_->consoleToken(execution);
}

std::optional<std::string> LivePhoneConsoleProcess::screen(const ExecutionID &execution) {
    return processes_->screen(execution);
}

bool LivePhoneConsoleProcess::press(const std::vector<core::TerminalKey> &keys,
                                    const ExecutionID &execution) {
    return processes_->press(keys, execution);
}

bool LivePhoneConsoleProcess::typeLiterally(const std::string &text, const ExecutionID &execution) {
    return processes_->typeLiterally(text, execution);
}

// An execution the manager does not know counts as not live, the same as one that has ended.
// PhoneConsole::isStillCurrent relies on this to treat a vanished console as ended.
bool LivePhoneConsoleProcess::isLive(const ExecutionID &execution) {
    auto found = processes_->execution(execution);
    return found && found->isLive();
}

std::optional<std::vector<core::HostedSurvey::Adoption>> LivePhoneConsoleProcess::adoptConsoles() {
    return processes_->adoptConsoles();
}

Stream<core::ExecutionEvent> LivePhoneConsoleProcess::events() {
    return processes_->events();
}

} // namespace corvane::ui
