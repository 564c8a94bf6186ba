#pragma once

#include "CorvaneCore/Execution/ExecutionEvents.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ExecutionIO.h"
#include "CorvaneUI/Kit/AsyncQueue.h"
#include "CorvaneUI/Runner/RemoteHostingEvent.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/ExternalSession.h"
#include "model/MachineID.h"
#include "model/ProcessInspecting.h"
#include "model/ProcessRef.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

// A subscription to a core stream, delivered on the main thread. Dropping `subscription` ends
// it: nothing more is pushed into the queue afterwards.
template <class T> struct Feed {
    std::shared_ptr<AsyncQueue<T>> queue;
    std::shared_ptr<void> subscription;
};

// What the session runner asks of the process manager. Calls marked blocking are made off the
// main thread; the others answer at once. Implementations must be safe to call from any thread.
class RunnerProcesses {
public:
    virtual ~RunnerProcesses() = default;

    // New subscriptions, registered before they return.
    virtual Feed<core::ExecutionEvent> events() = 0;
    virtual Feed<RemoteHostingEvent> remoteEvents() = 0;

    // Whether sessions here are held in the application's own tmux.
    virtual bool hostsInTmux() const = 0;

    // Blocking.
    virtual std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) = 0;
    virtual void discard(const ExecutionID &execution) = 0;
    virtual void stop(const ExecutionID &execution, core::StopMode mode) = 0;
    virtual std::vector<Execution> stopAll(bool includingHosted) = 0;
    // A local outside process, proved by its start time; false when declined or still there.
    virtual bool stopExternal(const ProcessRef &process, Date startedAt, double tolerance) = 0;
    virtual void releaseEndedHostedSessions() = 0;
    virtual std::optional<std::string> screen(const ExecutionID &execution) = 0;
    virtual bool press(const std::vector<core::TerminalKey> &keys,
                       const ExecutionID &execution) = 0;
    virtual bool paste(const std::string &text, const ExecutionID &execution) = 0;
    virtual core::HostedSurvey adoptHostedSessions(bool takingConsoles) = 0;
    virtual std::unordered_map<ProcessRef, ExecutionID> liveConsoleProcesses() = 0;
    // Shows a pane of the person's own tmux here; throws CorvaneError.
    virtual Execution openView(const core::TmuxNavigator::Target &target, std::int32_t pid,
                               ProviderID provider,
                               const std::filesystem::path &workingDirectory) = 0;

    // The remote half. Blocking.
    // Shows a pane of the person's own tmux on a computer; throws CorvaneError.
    virtual Execution openRemoteView(const std::string &paneAddress, const ProcessRef &process,
                                     ProviderID provider,
                                     const std::filesystem::path &workingDirectory) = 0;
    virtual std::optional<std::string>
    remotePaneAddress(const ProcessRef &process, const std::optional<std::string> &recorded) = 0;
    virtual void closeView(const ExecutionID &execution) = 0;
    virtual std::optional<bool> holdsSessionsInTmux(const MachineID &machine) = 0;
    virtual std::optional<std::string> attachCommand(const ExecutionID &execution) = 0;
};

// What the session runner asks of the session launcher. Every call blocks.
class RunnerLauncher {
public:
    virtual ~RunnerLauncher() = default;

    virtual ProviderAvailability availability(const ProviderInstance &instance) = 0;
    virtual void forgetAvailability(const ProviderInstance &instance) = 0;
    // Throws CorvaneError.
    virtual core::SessionLauncher::InstallationUpdateReport
    updateInstallation(ProviderID provider) = 0;
    // Both throw CorvaneError, or anything the layers below throw.
    virtual core::SessionLauncher::Launch startSession(const std::filesystem::path &folder,
                                                       const ProviderInstance &instance) = 0;
    virtual core::SessionLauncher::Launch
    resume(const SessionSummary &summary, const std::optional<std::filesystem::path> &folder,
           core::SessionLauncher::RemoteControlPolicy remoteControl) = 0;
    virtual ExternalSessionSurvey externalSessions(const SessionSummary &summary) = 0;
    // An outside process on another computer.
    virtual bool stopExternal(const ProcessRef &process, Date startedAt,
                              std::optional<std::uint64_t> startTicks) = 0;
    virtual core::LiveSurvey survey() = 0;
    virtual std::unordered_map<ExecutionID, SessionReport>
    reports(const std::vector<core::SessionLauncher::ReportRequest> &requests) = 0;
    virtual std::optional<std::string> thread(const SessionKey &key) = 0;
    virtual std::optional<SessionSummary> session(const SessionKey &key) = 0;
    virtual std::optional<std::string> userName(const SessionKey &key) = 0;
    virtual std::optional<SessionSummary> newestSegment(const SessionKey &key) = 0;
    virtual std::optional<Date> lastActivity(const SessionKey &key) = 0;
};

// The terminal views of runs, kept by the terminal view registry. Main thread, at once.
class RunnerTerminals {
public:
    virtual ~RunnerTerminals() = default;

    virtual QObject *view(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO> io,
                          const std::optional<TerminalTheme> &theme, bool shell) = 0;
    virtual QObject *existingView(const ExecutionID &execution) const = 0;
    virtual void discard(const ExecutionID &execution) = 0;
    virtual void apply(const TerminalTheme &theme, const ExecutionID &execution) = 0;
    virtual TerminalTheme defaultTheme() const = 0;
    virtual void setDefaultTheme(const TerminalTheme &theme) = 0;
    virtual TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &execution,
                                                  const TerminalTheme &theme) const = 0;
    virtual void clearScrollback(const ExecutionID &execution) = 0;
    // The text size of every terminal view, in points. Setting it rounds and clamps it to the
    // sizes the views allow; `fontSize` answers what was applied.
    virtual double fontSize() const = 0;
    virtual void setFontSize(double size) = 0;
    virtual double defaultFontSize() const = 0;
    // Sends the text to the program as a paste; false when there is no view.
    virtual bool paste(const std::string &text, const ExecutionID &execution) = 0;
};

// The navigator of tmux servers other than the application's. Blocking.
class ForeignPanes {
public:
    virtual ~ForeignPanes() = default;
    virtual std::optional<core::TmuxNavigator::Target> resolve(const std::string &address) = 0;
    // The pane whose process is `pid` or one of its parents.
    virtual std::optional<std::string> paneAddress(std::int32_t pid) = 0;
};

// What the runner reads of the remote computers. Main thread, at once.
class RunnerMachines {
public:
    virtual ~RunnerMachines() = default;
    virtual bool isConnected(const MachineID &machine) const = 0;
    // The computer's name from its badge; none for a computer without one.
    virtual std::optional<std::string> name(const MachineID &machine) const = 0;
    // The operating system the computer reported when it connected ("darwin", "linux").
    virtual std::optional<std::string> system(const MachineID &machine) const = 0;
    // The home folder of the signed-in user there.
    virtual std::optional<std::string> home(const MachineID &machine) const = 0;
    // "<name> is not connected", "<name> is still connecting", ... by the computer's state.
    virtual std::string notConnectedClause(const std::string &name,
                                           const MachineID &machine) const = 0;
};

} // namespace corvane::ui
