#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneUI/Runner/RunnerPorts.h"

#include <memory>

namespace corvane::core {
class ProcessManager;
}

namespace corvane::ui {

// Carries a core stream onto the main thread: a thread of its own reads it and pushes into the
// queue until the feed's subscription is dropped.
template <class T> Feed<T> feedOf(Stream<T> stream);

// The runner's process port over the core process manager, views of panes on other computers
// included.
class CoreRunnerProcesses final : public RunnerProcesses {
public:
    CoreRunnerProcesses(std::shared_ptr<core::ProcessManager> processes,
                        std::shared_ptr<const core::TmuxNavigator> navigator,
                        std::shared_ptr<ProcessInspecting> inspector);

    Feed<core::ExecutionEvent> events() override;
    Feed<RemoteHostingEvent> remoteEvents() override;
    bool hostsInTmux() const override;
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) override;
    void discard(const ExecutionID &execution) override;
    void stop(const ExecutionID &execution, core::StopMode mode) override;
    std::vector<Execution> stopAll(bool includingHosted) override;
    bool stopExternal(const ProcessRef &process, Date startedAt, double tolerance) override;
    void releaseEndedHostedSessions() override;
    std::optional<std::string> screen(const ExecutionID &execution) override;
    bool press(const std::vector<core::TerminalKey> &keys, const ExecutionID &execution) override;
    bool paste(const std::string &text, const ExecutionID &execution) override;
    core::HostedSurvey adoptHostedSessions(bool takingConsoles) override;
    std::unordered_map<ProcessRef, ExecutionID> liveConsoleProcesses() override;
    Execution openView(const core::TmuxNavigator::Target &target, std::int32_t pid,
                       ProviderID provider, const std::filesystem::path &workingDirectory) override;
    Execution openRemoteView(const std::string &paneAddress, const ProcessRef &process,
                             ProviderID provider,
                             const std::filesystem::path &workingDirectory) override;
    std::optional<std::string>
    remotePaneAddress(const ProcessRef &process,
                      const std::optional<std::string> &recorded) override;
    void closeView(const ExecutionID &execution) override;
    std::optional<bool> holdsSessionsInTmux(const MachineID &machine) override;
    std::optional<std::string> attachCommand(const ExecutionID &execution) override;

private:
    std::shared_ptr<core::ProcessManager> processes_;
    std::shared_ptr<const core::TmuxNavigator> navigator_;
    std::shared_ptr<ProcessInspecting> inspector_;
};

// The runner's launcher port over the core session launcher.
class CoreRunnerLauncher final : public RunnerLauncher {
public:
    explicit CoreRunnerLauncher(std::shared_ptr<core::SessionLauncher> launcher);

    ProviderAvailability availability(const ProviderInstance &instance) override;
    void forgetAvailability(const ProviderInstance &instance) override;
    core::SessionLauncher::InstallationUpdateReport
    updateInstallation(ProviderID provider) override;
    core::SessionLauncher::Launch startSession(const std::filesystem::path &folder,
                                               const ProviderInstance &instance) override;
    core::SessionLauncher::Launch
    resume(const SessionSummary &summary, const std::optional<std::filesystem::path> &folder,
           core::SessionLauncher::RemoteControlPolicy remoteControl) override;
    ExternalSessionSurvey externalSessions(const SessionSummary &summary) override;
    bool stopExternal(const ProcessRef &process, Date startedAt,
                      std::optional<std::uint64_t> startTicks) override;
    core::LiveSurvey survey() override;
    std::unordered_map<ExecutionID, SessionReport>
    reports(const std::vector<core::SessionLauncher::ReportRequest> &requests) override;
    std::optional<std::string> thread(const SessionKey &key) override;
    std::optional<SessionSummary> session(const SessionKey &key) override;
    std::optional<std::string> userName(const SessionKey &key) override;
    std::optional<SessionSummary> newestSegment(const SessionKey &key) override;
    std::optional<Date> lastActivity(const SessionKey &key) override;

private:
    std::shared_ptr<core::SessionLauncher> launcher_;
};

// The person's own tmux through the core navigator, with parents from the process inspector.
class CoreForeignPanes final : public ForeignPanes {
public:
    CoreForeignPanes(std::shared_ptr<const core::TmuxNavigator> navigator,
                     std::shared_ptr<ProcessInspecting> inspector);
    std::optional<core::TmuxNavigator::Target> resolve(const std::string &address) override;
    std::optional<std::string> paneAddress(std::int32_t pid) override;

private:
    std::shared_ptr<const core::TmuxNavigator> navigator_;
    std::shared_ptr<ProcessInspecting> inspector_;
};

} // namespace corvane::ui
