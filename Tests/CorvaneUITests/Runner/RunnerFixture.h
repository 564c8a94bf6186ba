#pragma once

#include "CommonTestValues.h"
#include <exception>

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "Support/ManualSleeper.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui::testing {

// The number fills the last group of the UUID, so 5 gives 00000000-0000-0000-0000-000000000005 on
// each call and a test can name an execution by number alone. Keep n at zero or above: a minus
// sign would take a place in that group, and the parse result is dereferenced unchecked. The 36
// characters and the terminator fit in the buffer.
inline ExecutionID executionID(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return ExecutionID(*Uuid::parse(text));
}

// The static is built on first use and lives until the program ends, so callers may hold the
// reference.
inline const MachineID &studio() {
    static const MachineID id = *MachineID::fromRawValue("0123456789ab");
    return id;
}

// The process id follows from the number: execution 5 is process 1005, so different numbers never
// share an id or a pid. The default host is the same for all numbers; pass another when two
// executions must be told apart by host.
inline Execution execution(int n, ExecutionHost host = ExecutionHost::tmux("/tmp/s", "cv-x"),
                           double launchedAt = 0, std::optional<ExitStatus> exit = std::nullopt,
                           ProviderID provider = ProviderID::claudeCode,
                           std::filesystem::path folder = "/work/app") {
    return Execution(executionID(n), provider, std::move(folder), at(launchedAt),
                     ExecutionOrigin::corvane, ProcessRef::local(1000 + n), exit, std::move(host),
                     ExecutionRole::agent, std::nullopt, std::nullopt, false);
}

// The defaults alone make a usable summary, so a test sets just the fields it is about.
struct SummaryFields {
    std::string key = "claude:aaaa";
    std::string name = "Fix the build";
    std::optional<std::string> conversation;
    std::optional<std::filesystem::path> project;
    std::optional<std::filesystem::path> workingDirectory;
    SessionAvailability availability = SessionAvailability::ok;
    std::vector<UserProjectID> userProjects;
};

// Provider and machine are read from the key, so they cannot disagree with it. A key that names no
// provider falls back to Claude Code, and the project reference, when a project is given, carries
// the key's machine.
inline SessionSummary summary(const SummaryFields &f) {
    std::optional<ProjectRef> ref;
    auto sessionKey = key(f.key);
    if (f.project)
        ref = ProjectRef{*f.project,   std::nullopt, std::nullopt,
                         std::nullopt, false,        sessionKey.machine()};
    return SessionSummary(sessionKey, sessionKey.provider().value_or(ProviderID::claudeCode),
                          f.name, SessionSummary::DisplayNameSource::firstQuery, ref,
                          f.workingDirectory, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, Date{}, std::nullopt,
                          SessionOrigin::interactive, f.availability, false, false, {},
                          f.conversation, 1, {}, f.userProjects);
}

inline SessionSummary summary(const std::string &k) {
    SummaryFields f;
    f.key = k;
    return summary(f);
}

// Machine and provider are grouped ahead of the session ID, and a machine left out stays null
// instead of defaulting to one.
inline core::LiveConversation writingOf(const std::string &sessionID,
                                        std::optional<std::string> conversation = std::nullopt,
                                        ProviderID provider = ProviderID::claudeCode,
                                        std::optional<MachineID> machine = std::nullopt) {
    return {{machine, provider}, ProviderSessionID(sessionID), std::move(conversation)};
}

// Leaving out status or updatedAt is not the same as passing nullopt: the defaults are idle and
// at(0), while nullopt makes a record without that value. The arguments are positional, so setting
// a late one means spelling out those before it.
inline LiveSessionRecord
liveRecord(std::int32_t pid, std::optional<std::uint64_t> ticks = std::nullopt,
           std::optional<std::string> domain = std::nullopt,
           std::optional<std::string> conversation = std::nullopt,
           std::optional<std::string> tmuxTarget = std::nullopt,
           std::optional<LiveSessionRecord::Status> status = LiveSessionRecord::Status::idle,
           std::optional<Date> updatedAt = at(0)) {
    return LiveSessionRecord(pid, at(1), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             false, false, std::move(conversation), status, std::nullopt,
                             std::nullopt, updatedAt, std::move(tmuxTarget), std::nullopt,
                             std::nullopt, ticks, std::move(domain));
}

// Calls are recorded as text, from any thread.
class CallLog {
public:
    void add(std::string call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // adding.
    std::vector<std::string> all() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // Matches the whole text, so "adopt" does not find "adopt with consoles". The lock is taken
    // inside all(); taking it here too would deadlock, because std::mutex is not recursive.
    bool has(const std::string &call) const {
        auto calls = all();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void clear() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// Lookups answer from the public maps, and starting or resuming goes through next(). The log has
// its own mutex and never calls out, so adding to it while holding this class's lock cannot
// deadlock.
class FakeLauncher : public RunnerLauncher {
public:
    // Answers are keyed by the instance's description, for example "claude@0123456789ab" for an
    // agent on the studio machine. An instance with no entry counts as not installed.
    ProviderAvailability availability(const ProviderInstance &instance) override {
        std::lock_guard guard(lock);
        log.add("availability " + instance.description());
        auto found = availabilities.find(instance.description());
        return found == availabilities.end() ? ProviderAvailability::notInstalled() : found->second;
    }
    // Just logged: the entry in availabilities stays, so a later question gets the same answer
    // unless the test changes it.
    void forgetAvailability(const ProviderInstance &instance) override {
        log.add("forget " + instance.description());
    }
    core::SessionLauncher::InstallationUpdateReport updateInstallation(ProviderID) override {
        // Logged before the possible throw, so a failed update still shows up as attempted.
        log.add("update");
        if (updateFailure)
            throw *updateFailure;
        return {"npm update", "ok"};
    }
    core::SessionLauncher::Launch startSession(const std::filesystem::path &folder,
                                               const ProviderInstance &instance) override {
        log.add("start " + folder.string() + " " + instance.description());
        return next();
    }
    core::SessionLauncher::Launch
    resume(const SessionSummary &summary, const std::optional<std::filesystem::path> &folder,
           core::SessionLauncher::RemoteControlPolicy policy) override {
        // The policy and the folder go into separate entries, so a test can check one without
        // knowing the other. Resuming claude:aaaa with claim in /work/app logs "resume claude:aaaa
        // claim" and then "resume claude:aaaa in /work/app".
        log.add(
            "resume " + summary.key().rawValue() +
            (policy == core::SessionLauncher::RemoteControlPolicy::claim ? " claim" : " defer"));
        if (folder)
            log.add("resume " + summary.key().rawValue() + " in " + folder->string());
        return next();
    }
    ExternalSessionSurvey externalSessions(const SessionSummary &summary) override {
        log.add("elsewhere " + summary.key().rawValue());
        std::lock_guard guard(lock);
        if (!elsewhere.empty()) {
            auto survey = elsewhere.front();
            // The last survey is kept and repeated. With two queued, the first call gets the first
            // and the calls after it get the second. The copy is taken before the pop, which would
            // leave a reference to the front dangling.
            if (elsewhere.size() > 1)
                elsewhere.pop_front();
            return survey;
        }
        // With nothing queued the answer is a default-constructed survey.
        ExternalSessionSurvey clear;
        return clear;
    }
    bool stopExternal(const ProcessRef &process, Date, std::optional<std::uint64_t>) override {
        log.add("stop external " + process.description());
        return stopsExternal;
    }
    core::LiveSurvey survey() override {
        // The hook is copied under the lock and called after its release, so it may take the lock
        // or call back into this fake without deadlocking. The count goes up whether or not a hook
        // is set.
        std::function<core::LiveSurvey()> hook;
        {
            std::lock_guard guard(lock);
            ++surveys;
            hook = surveyHook;
            if (!hook)
                return liveSurvey;
        }
        return hook();
    }
    std::unordered_map<ExecutionID, SessionReport>
    reports(const std::vector<core::SessionLauncher::ReportRequest> &requests) override {
        std::lock_guard guard(lock);
        // Requests are kept one entry per call. The answer does not depend on them: reportAnswers
        // is returned whole, so it may hold executions that were not asked about.
        reportRequests.push_back(requests);
        return reportAnswers;
    }
    // The maps behind this and the lookups below use the key's raw text, machine part included; a
    // missing entry gives nullopt.
    std::optional<std::string> thread(const SessionKey &key) override {
        std::lock_guard guard(lock);
        auto found = threads.find(key.rawValue());
        return found == threads.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<SessionSummary> session(const SessionKey &key) override {
        std::lock_guard guard(lock);
        auto found = sessions.find(key.rawValue());
        return found == sessions.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> userName(const SessionKey &key) override {
        std::lock_guard guard(lock);
        auto found = userNames.find(key.rawValue());
        return found == userNames.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<SessionSummary> newestSegment(const SessionKey &key) override {
        std::lock_guard guard(lock);
        auto found = newest.find(key.rawValue());
        return found == newest.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<Date> lastActivity(const SessionKey &key) override {
        std::lock_guard guard(lock);
        // The question itself is logged here, so a test can tell whether activity was looked up at
        // all.
        log.add("last activity " + key.rawValue());
        auto found = activities.find(key.rawValue());
        return found == activities.end() ? std::nullopt : std::optional(found->second);
    }

    // Decides the result of both starting and resuming, in a fixed order: the hook wins over
    // launchError, and launchError wins over the queue. The hook runs without the lock, so it can
    // use the fields the lock guards.
    core::SessionLauncher::Launch next() {
        if (startHook)
            return startHook();
        std::lock_guard guard(lock);
        // Rethrowing does not use the pointer up, so launches keep failing until the test clears
        // it.
        if (launchError)
            std::rethrow_exception(launchError);
        // Unlike the surveys, launches are used up: one queued launch serves one call, and the
        // next call throws launchFailed.
        if (launches.empty())
            throw CorvaneError::launchFailed(ProviderID::claudeCode, "nothing to launch");
        auto launch = launches.front();
        launches.pop_front();
        return launch;
    }

    std::mutex lock;
    CallLog log;
    std::map<std::string, ProviderAvailability> availabilities;
    std::optional<CorvaneError> updateFailure;
    std::deque<core::SessionLauncher::Launch> launches;
    // An exception_ptr so that a test can make a launch fail with an exception of any type, where
    // updateFailure holds just a CorvaneError.
    std::exception_ptr launchError;
    // Starts a real process in place of the queued launches.
    std::function<core::SessionLauncher::Launch()> startHook;
    std::deque<ExternalSessionSurvey> elsewhere;
    bool stopsExternal = true;
    core::LiveSurvey liveSurvey;
    std::function<core::LiveSurvey()> surveyHook;
    // Counts calls to survey(), including those answered by the hook.
    int surveys = 0;
    std::vector<std::vector<core::SessionLauncher::ReportRequest>> reportRequests;
    std::unordered_map<ExecutionID, SessionReport> reportAnswers;
    std::map<std::string, std::string> threads;
    std::map<std::string, SessionSummary> sessions;
    std::map<std::string, std::string> userNames;
    std::map<std::string, SessionSummary> newest;
    std::map<std::string, Date> activities;
};

// Takes input and has no output: asking for the output stream throws, so code that reads from an
// execution cannot run over this fake.
class FakeIO : public core::ExecutionIO {
public:
    core::OutputStream &output() override { throw std::logic_error("no output"); }
    void send(Bytes bytes) override {
        std::lock_guard guard(lock);
        // One entry per send, so the split between sends is kept: "ab" followed by "c" gives two
        // entries, not "abc".
        sent.emplace_back(bytes.begin(), bytes.end());
    }
    void resize(int, int) override {}
    std::vector<std::string> written() {
        std::lock_guard guard(lock);
        return sent;
    }
    std::mutex lock;
    std::vector<std::string> sent;
};

// A subscription that ends its feed when dropped, as the real port's reader does: the task
// reading the queue then returns instead of waiting on it for good.
template <class T> std::shared_ptr<void> closingWhenDropped(std::shared_ptr<AsyncQueue<T>> queue) {
    // A shared_ptr made from nullptr with a deleter still owns something: its deleter runs when
    // the last copy goes, although get() is null. The lambda's own copy keeps the queue alive
    // until then.
    return std::shared_ptr<void>(nullptr, [queue](void *) { queue->close(); });
}

// What it hands back comes from its fields, and the calls that act on an execution are logged as
// text with the execution's description. Stopping or discarding changes no state here, so a test
// that wants an execution to end has to post the event itself.
class FakeProcesses : public RunnerProcesses {
public:
    Feed<core::ExecutionEvent> events() override {
        ++subscriptions;
        // A new queue for each subscription, with eventQueue pointing at the latest. Events pushed
        // after a second subscription therefore do not reach the first subscriber.
        eventQueue = std::make_shared<AsyncQueue<core::ExecutionEvent>>();
        return {eventQueue, closingWhenDropped(eventQueue)};
    }
    Feed<RemoteHostingEvent> remoteEvents() override {
        // Null until the runner asks for it, so a test must start the runner and settle before
        // pushing a remote event.
        remoteQueue = std::make_shared<AsyncQueue<RemoteHostingEvent>>();
        return {remoteQueue, closingWhenDropped(remoteQueue)};
    }
    bool hostsInTmux() const override { return tmux; }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        // Checked before the map, so switching givesIO off hides even an IO that was handed out
        // earlier.
        if (!givesIO)
            return nullptr;
        // The reference points into the map, so the FakeIO made below is stored there. Later calls
        // return the same object, and a test can read from ios what was written to an execution.
        auto &io = ios[execution];
        if (!io)
            io = std::make_shared<FakeIO>();
        return io;
    }
    void discard(const ExecutionID &execution) override {
        log.add("discard " + execution.description());
    }
    void stop(const ExecutionID &execution, core::StopMode mode) override {
        // Any mode other than hangUp is logged as a kill.
        log.add(std::string(mode == core::StopMode::hangUp ? "hang up " : "kill ") +
                execution.description());
    }
    std::vector<Execution> stopAll(bool includingHosted) override {
        log.add(includingHosted ? "stop all hosted" : "stop all unhosted");
        return unreachedByStopAll;
    }
    bool stopExternal(const ProcessRef &process, Date, double) override {
        // The launcher's fake logs the same text for its own method, so which log holds the entry
        // tells which port was used.
        log.add("stop external " + process.description());
        return stopsExternal;
    }
    void releaseEndedHostedSessions() override { log.add("release ended"); }
    std::optional<std::string> screen(const ExecutionID &execution) override {
        log.add("screen " + execution.description());
        return std::string("screen text");
    }
    bool press(const std::vector<core::TerminalKey> &keys, const ExecutionID &execution) override {
        // Records how many keys were pressed, not which: two keys give "press 2" and the
        // execution.
        log.add("press " + std::to_string(keys.size()) + " " + execution.description());
        return pressWorks;
    }
    bool paste(const std::string &text, const ExecutionID &execution) override {
        log.add("paste " + text + " " + execution.description());
        return pasteWorks;
    }
    core::HostedSurvey adoptHostedSessions(bool takingConsoles) override {
        std::lock_guard guard(lock);
        log.add(takingConsoles ? "adopt with consoles" : "adopt");
        // The last survey is repeated once the others are used up. front() needs an element, so a
        // test that replaces hosted must leave at least one survey in it; the field starts with
        // notHosting for that reason.
        auto survey = hosted.front();
        if (hosted.size() > 1)
            hosted.pop_front();
        return survey;
    }
    std::unordered_map<ProcessRef, ExecutionID> liveConsoleProcesses() override {
        std::lock_guard guard(lock);
        return consoles;
    }
    Execution openView(const core::TmuxNavigator::Target &target, std::int32_t pid, ProviderID,
                       const std::filesystem::path &) override {
        log.add("open view " + target.address() + " " + std::to_string(pid));
        // The same execution comes back whatever the target, so a test that cares about the host
        // of the view sets viewExecution first.
        return viewExecution;
    }
    Execution openRemoteView(const std::string &pane, const ProcessRef &process, ProviderID,
                             const std::filesystem::path &) override {
        log.add("open remote view " + pane + " " + process.description());
        return viewExecution;
    }
    std::optional<std::string> remotePaneAddress(const ProcessRef &,
                                                 const std::optional<std::string> &) override {
        return remotePane;
    }
    void closeView(const ExecutionID &execution) override {
        log.add("close view " + execution.description());
    }
    std::optional<bool> holdsSessionsInTmux(const MachineID &) override { return remoteTmux; }
    std::optional<std::string> attachCommand(const ExecutionID &execution) override {
        log.add("attach command " + execution.description());
        // The word studio is fixed text and does not follow the execution's machine.
        return "ssh studio tmux attach -t cv-" + execution.description();
    }

    std::mutex lock;
    CallLog log;
    bool tmux = true;
    bool givesIO = true;
    std::unordered_map<ExecutionID, std::shared_ptr<FakeIO>> ios;
    std::deque<core::HostedSurvey> hosted{core::HostedSurvey::notHosting()};
    std::unordered_map<ProcessRef, ExecutionID> consoles;
    std::vector<Execution> unreachedByStopAll;
    bool stopsExternal = true;
    bool pressWorks = true;
    bool pasteWorks = true;
    // Number 90, and so process 1090, keeps the view's execution apart from the low numbers tests
    // give their own.
    Execution viewExecution = testing::execution(90, ExecutionHost::foreignTmux("work:1.0"));
    std::optional<std::string> remotePane;
    std::optional<bool> remoteTmux = true;
    // Counts calls to events(); remoteEvents() does not add to it.
    int subscriptions = 0;
    std::shared_ptr<AsyncQueue<core::ExecutionEvent>> eventQueue;
    std::shared_ptr<AsyncQueue<RemoteHostingEvent>> remoteQueue;
};

// Plain QObjects stand in for terminal views, so tests can check that a view exists, and which
// one, without building a widget. The map owns them. There is no lock, so use it from one thread.
class FakeTerminals : public RunnerTerminals {
public:
    QObject *view(const ExecutionID &execution, std::shared_ptr<core::ExecutionIO>,
                  const std::optional<TerminalTheme> &theme, bool) override {
        // A view is made on the first request and the same one is returned until it is discarded.
        // A call without a theme leaves the theme recorded earlier in place.
        auto &view = views[execution];
        if (!view)
            view = std::make_unique<QObject>();
        if (theme)
            themes[execution] = theme->id.rawValue();
        return view.get();
    }
    QObject *existingView(const ExecutionID &execution) const override {
        // Looks up with find, so asking whether a view exists never creates one.
        auto found = views.find(execution);
        return found == views.end() ? nullptr : found->second.get();
    }
    void discard(const ExecutionID &execution) override {
        // Destroys the view at once, so a pointer obtained earlier is dangling afterwards. The
        // discard is recorded even if there was no view, and the recorded theme stays.
        views.erase(execution);
        discarded.push_back(execution);
    }
    void apply(const TerminalTheme &theme, const ExecutionID &execution) override {
        themes[execution] = theme.id.rawValue();
    }
    TerminalTheme defaultTheme() const override { return fallback; }
    void setDefaultTheme(const TerminalTheme &theme) override { fallback = theme; }
    TerminalAppearance terminalAppearance(const std::optional<ExecutionID> &,
                                          const TerminalTheme &theme) const override {
        return {theme.background, theme.foreground, QFont()};
    }
    void clearScrollback(const ExecutionID &execution) override { cleared.push_back(execution); }
    double fontSize() const override { return size; }
    // Rounds and clamps as the registry does.
    void setFontSize(double requested) override {
        // Rounding comes before clamping: 12.5 becomes 13, 7.4 becomes 7 and is then raised to 8,
        // and 40 is lowered to 32.
        size = std::clamp(std::round(requested), 8.0, 32.0);
    }
    double defaultFontSize() const override { return standardSize; }
    bool paste(const std::string &text, const ExecutionID &) override {
        pasted.push_back(text);
        return true;
    }

    std::unordered_map<ExecutionID, std::unique_ptr<QObject>> views;
    std::unordered_map<ExecutionID, std::string> themes;
    std::vector<ExecutionID> discarded;
    std::vector<ExecutionID> cleared;
    static constexpr double standardSize = 13;
    double size = standardSize;
    std::vector<std::string> pasted;
    TerminalTheme fallback = TerminalTheme::corvaneDark();
};

// No shell can be started here: launching throws shellNotStarted, and the remaining methods do
// nothing or give empty answers.
class FakeShellProcesses : public ShellProcesses {
public:
    Execution launchShell(const std::filesystem::path &, const SessionKey &, ProviderID,
                          const ExecutionID &) override {
        throw CorvaneError::shellNotStarted("no shells here");
    }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &) override { return nullptr; }
    void discard(const ExecutionID &) override {}
    void moveShell(const ExecutionID &, const SessionKey &) override {}
    void stop(const ExecutionID &, core::StopMode) override {}
    std::optional<std::filesystem::path> shellProgram(const MachineID &) override {
        return std::nullopt;
    }
    std::filesystem::path localShellProgram() const override { return "/bin/sh"; }
    std::optional<std::filesystem::path> workingDirectory(const Execution &) override {
        return std::nullopt;
    }
    // The empty braces make an empty optional, meaning no program, not an empty string.
    std::optional<std::string> foregroundProgram(const Execution &) override { return {}; }
    std::vector<Execution> liveShells() const override { return {}; }
    std::optional<std::string> remoteForegroundProgram(const Execution &) override { return {}; }
};

// No terminal views, unless asked for: then real ones, let go of as the registry does.
class FakeShellTerminals : public ShellTerminals {
public:
    // Deletes directly instead of through the event loop, which may not run again. A view
    // destroyed elsewhere has already turned its QPointer null, and deleting null does nothing.
    ~FakeShellTerminals() override {
        for (auto &[id, view] : views)
            delete view.data();
    }
    QObject *view(const ExecutionID &shell, std::shared_ptr<core::ExecutionIO>,
                  const TerminalTheme &) override {
        if (!makesViews)
            return nullptr;
        // The reference lets the new view be stored in the map. The pointer is null both for a new
        // entry and for a view destroyed elsewhere, and either way a fresh view is made.
        QPointer<CorvaneTerminalView> &view = views[shell];
        if (!view)
            view = new CorvaneTerminalView;
        return view.data();
    }
    QObject *existingView(const ExecutionID &shell) const override {
        const auto found = views.find(shell);
        return found == views.end() ? nullptr : found->second.data();
    }
    void discard(const ExecutionID &shell) override {
        const auto found = views.find(shell);
        if (found == views.end())
            return;
        // deleteLater leaves the object alive until the event loop runs, so a call still inside
        // the view can return. The entry is erased at once, so existingView gives null from here
        // on.
        if (found->second)
            found->second->deleteLater();
        views.erase(found);
    }
    // Must be set before the first view is wanted: while it is false, view() returns null and adds
    // no entry.
    bool makesViews = false;
    std::unordered_map<ExecutionID, QPointer<CorvaneTerminalView>> views;
    void apply(const TerminalTheme &, const ExecutionID &) override {}
    TerminalTheme defaultTheme() const override { return TerminalTheme::corvaneDark(); }
};

// Starts with no machine connected and none named. Connection and name are looked up by the
// machine's raw value, while os and homeFolder are shared by all machines.
class FakeMachines : public RunnerMachines {
public:
    bool isConnected(const MachineID &machine) const override {
        return connected.contains(machine.rawValue());
    }
    std::optional<std::string> name(const MachineID &machine) const override {
        auto found = names.find(machine.rawValue());
        return found == names.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> system(const MachineID &) const override { return os; }
    std::optional<std::string> home(const MachineID &) const override { return homeFolder; }
    std::string notConnectedClause(const std::string &name, const MachineID &) const override {
        return name + " is not connected";
    }

    std::set<std::string> connected;
    std::map<std::string, std::string> names;
    std::optional<std::string> os;
    std::optional<std::string> homeFolder;
};

class CountingUsage : public UsageCounters {
public:
    void record(const UsageWeek::Event &event) override { events.push_back(event); }
    std::vector<UsageWeek::Event> events;
};

// Version reports are recorded and then passed to the real class, so its own handling still runs.
// Observations stop here: the executions are kept, and the survey and date are dropped.
class RecordingFormatWatch : public FormatWatch {
public:
    void installedVersions(const std::unordered_map<ProviderInstance, std::string> &versions,
                           Date at) override {
        versionReports.push_back(versions);
        FormatWatch::installedVersions(versions, at);
    }
    void observe(const core::LiveSurvey &, const std::vector<Execution> &executions,
                 Date) override {
        observed.push_back(executions);
    }
    std::vector<std::unordered_map<ProviderInstance, std::string>> versionReports;
    std::vector<std::vector<Execution>> observed;
};

// Keeps each batch of reports and does not call the base class.
class RecordingPlanUsage : public PlanUsageWatch {
public:
    void observe(const std::unordered_map<ExecutionID, SessionReport> &reports) override {
        observed.push_back(reports);
    }
    std::vector<std::unordered_map<ExecutionID, SessionReport>> observed;
};

// A runner over fakes, with a manual clock.
struct Runner {
    // Declared first so that it is destroyed last: the runner is given a plain pointer to it,
    // which must stay valid for as long as the runner lives.
    Background background{2};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(1000));
    // Built from the clock above, so the two must stay in this order.
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>(*clock);
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeTerminals> terminals = std::make_shared<FakeTerminals>();
    std::shared_ptr<FakeMachines> machines = std::make_shared<FakeMachines>();
    std::unique_ptr<SessionRunner> runner;

    Runner() : Runner(nullptr) {}
    // Over another process port (the real process manager) and terminal port (the real view
    // registry), when given.
    explicit Runner(std::shared_ptr<RunnerProcesses> realProcesses,
                    std::shared_ptr<RunnerTerminals> realTerminals = nullptr) {
        // When a real port is passed in, the matching fake is still built but not connected. Its
        // log and queues then say nothing about the runner, and post() cannot be used without the
        // fake process port.
        SessionRunnerServices services;
        services.launcher = launcher;
        services.processes =
            realProcesses ? realProcesses : std::static_pointer_cast<RunnerProcesses>(processes);
        services.terminals =
            realTerminals ? realTerminals : std::static_pointer_cast<RunnerTerminals>(terminals);
        services.shellProcesses = std::make_shared<FakeShellProcesses>();
        services.shellTerminals = std::make_shared<FakeShellTerminals>();
        services.inspector = nullptr;
        services.clock = clock;
        services.sleeper = sleeper;
        services.background = &background;
        runner = std::make_unique<SessionRunner>(services);
        // The machines are not part of the services, so they are handed over once the runner
        // exists.
        runner->setMachines(machines);
    }
    ~Runner() {
        // The runner goes first, while its fakes, clock and pool are still there. The settle then
        // lets work already under way finish before those members are destroyed.
        runner.reset();
        settle();
    }

    void settle() {
        // Pool work can queue callbacks on the event loop, and callbacks can start pool work, so
        // one pass is not enough. Forty rounds are run without an early exit; a longer chain of
        // hops would be left unfinished. The manual clock does not move here, so a task sleeping
        // on it stays asleep.
        for (int round = 0; round < 40; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(std::chrono::milliseconds by) {
        // Time moves first and the woken work runs afterwards. A wait that begins during the
        // settle is counted from the new time and needs another advance, so a chain of waits takes
        // one call per step.
        sleeper->advance(by);
        settle();
    }

    // Runs a task to its end (with the pool and the event loop), and gives its result; an
    // exception the task threw is thrown here again, so a test can expect it.
    template <class T> struct Outcome {
        // Both fields empty means that the task has not ended.
        std::optional<T> value;
        std::exception_ptr error;
    };
    template <class T> T run(QCoro::Task<T> task) {
        // Shared with the coroutine because the task may outlive this call: if it has not
        // finished, run throws, and the coroutine can still write its result later without
        // touching a dead stack frame.
        auto out = std::make_shared<Outcome<T>>();
        detach(captureOutcome(std::move(task), out), "test");
        settle();
        if (out->error)
            std::rethrow_exception(out->error);
        // Reached when the task waits for something settling cannot provide, such as the manual
        // clock or an event not yet posted.
        if (!out->value.has_value())
            throw std::logic_error("the task did not finish");
        return std::move(*out->value);
    }
    void run(QCoro::Task<> task) {
        // There is no optional<void>, so a bool marks the end of a task without a result.
        auto out = std::make_shared<Outcome<bool>>();
        detach(finishOutcome(std::move(task), out), "test");
        settle();
        if (out->error)
            std::rethrow_exception(out->error);
        if (!out->value.has_value())
            throw std::logic_error("the task did not finish");
    }
    // Static and with parameters taken by value, so the coroutine's frame owns the task and the
    // outcome and depends on neither this object nor the caller's stack while suspended.
    template <class T>
    static QCoro::Task<> captureOutcome(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
        try {
            out->value.emplace(co_await std::move(task));
        } catch (...) {
            out->error = std::current_exception();
        }
    }
    static QCoro::Task<> finishOutcome(QCoro::Task<> task, std::shared_ptr<Outcome<bool>> out) {
        try {
            co_await std::move(task);
            out->value = true;
        } catch (...) {
            out->error = std::current_exception();
        }
    }
    // For tests that look at a task before it ends.
    template <class T>
    static QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        // Nothing is caught here: if the task throws, the exception passes to whoever awaits this
        // coroutine, and out stays empty. The test has to settle by itself.
        out->emplace(co_await std::move(task));
    }
    static QCoro::Task<> finish(QCoro::Task<> task, std::shared_ptr<bool> done) {
        co_await std::move(task);
        *done = true;
    }

    // Records a run directly, as the launch and adoption paths do.
    void record(const std::string &k, Execution e,
                std::unordered_set<core::LiveConversation> writing = {},
                std::optional<std::string> conversation = std::nullopt) {
        // The display name is derived from the key, so "claude:aaaa" is shown as "Run claude:aaaa"
        // and is easy to tell from a name the runner chose.
        SessionRunner::Running run{key(k), std::move(e)};
        run.displayName = "Run " + k;
        run.writing = std::move(writing);
        run.conversationID = std::move(conversation);
        runner->record(run, key(k));
    }
    // Records a run as adoption does at start-up, before any window claims the runner's
    // callbacks: no window lists it on its recording.
    void recordBeforeWindows(const std::string &k, Execution e,
                             std::unordered_set<core::LiveConversation> writing = {},
                             std::optional<std::string> conversation = std::nullopt) {
        // The callback is taken out just for this recording and put back afterwards, so later
        // recordings reach the window again.
        auto claimed = std::exchange(runner->onRecorded, nullptr);
        record(k, std::move(e), std::move(writing), std::move(conversation));
        runner->onRecorded = std::move(claimed);
    }
    void post(const core::ExecutionEvent &event) {
        // The queue is null until the runner has subscribed through events(), so this must not be
        // called earlier.
        processes->eventQueue->push(event);
        settle();
    }
    core::SessionLauncher::Launch
    launchOf(int n, const std::string &k,
             ExecutionHost host = ExecutionHost::tmux("/tmp/s", "cv-x"), double launchedAt = 0) {
        // Ready to be pushed onto the launcher's queue; n sets both the execution id and the pid,
        // as in execution().
        return {execution(n, std::move(host), launchedAt), key(k)};
    }
};

} // namespace corvane::ui::testing
