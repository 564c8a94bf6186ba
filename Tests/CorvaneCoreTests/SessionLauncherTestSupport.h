/*
 * Wires a launcher to real storage, files and processes while the test decides what its two agents
 * answer. A test sets callbacks, availability and configuration, calls launcher(), which builds on
 * first use, and then reads from ScriptedProvider what it was asked. The provider copies each
 * callback out under its lock and runs it after letting go, so a callback may use the provider
 * again. The fixture's members depend on one another in order of declaration, and the launcher
 * comes after everything it is built from.
 */
#pragma once

// What the session launcher's tests share: a real store over a database file in a temporary
// folder, a registry of providers whose answers the test scripts, and a real process manager.

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "DatabaseTestSupport.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/StubProvider.h"

#include "model/Calendar.h"
#include "model/ConversationTurn.h"
#include "model/CorvaneError.h"
#include "model/ParseHealth.h"
#include "model/SessionProvider.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::core::testing {

using Caps = ProviderCapabilities;

// An agent found installed with the given abilities.
inline ProviderAvailability installed(ProviderCapabilities capabilities) {
    // Tests compare errors that contain this version, so a change here has to be made in their
    // expected values too.
    return ProviderAvailability::installed("/usr/bin/agent", "2.1", capabilities);
}

// A provider whose probe, launch specifications and reports the test scripts, recording what
// it was asked. Safe to call from the launcher's threads while the test reads the record.
class ScriptedProvider final : public corvane::testing::StubProvider {
public:
    using NewSpec = std::function<LaunchSpec(const std::filesystem::path &, const LaunchOptions &)>;
    using ResumeSpec = std::function<std::optional<LaunchSpec>(
        const ProviderSessionID &, const std::filesystem::path &, const LaunchOptions &)>;
    using StatusLine = std::function<std::optional<SessionReport>(const Bytes &, Date)>;
    using Transcript = std::function<std::optional<SessionReport>(const ProviderSessionID &,
                                                                  const std::filesystem::path &)>;
    using LiveSessions = std::function<LiveSessionSurvey()>;

    // Until a test says otherwise the agent is installed and can resume, but has no other ability.
    // Its version 1.0 differs from the 2.1 of installed(), which tells the default from a scripted
    // answer.
    explicit ScriptedProvider(ProviderID kind)
        : StubProvider(kind), availability_(ProviderAvailability::installed(
                                  "/usr/bin/agent", "1.0", ProviderCapabilities::resume())) {}

    void setAvailability(ProviderAvailability availability) {
        // Changes what the next probe answers. A launcher that has already probed may go on with
        // its earlier answer until forgetAvailability() is called.
        std::lock_guard guard(lock_);
        availability_ = std::move(availability);
    }
    // Runs inside the next probes, before they answer.
    void duringProbe(std::function<void()> action) {
        // The action stays in place for later probes too, until it is replaced or cleared with an
        // empty function.
        std::lock_guard guard(lock_);
        duringProbe_ = std::move(action);
    }
    void setInstallationUpdate(std::optional<InstallationUpdate> update) {
        std::lock_guard guard(lock_);
        update_ = std::move(update);
    }
    void onNewSession(NewSpec action) {
        std::lock_guard guard(lock_);
        newSpec_ = std::move(action);
    }
    void onResume(ResumeSpec action) {
        // The action may answer none for "cannot resume" or throw for a failure; the launcher sees
        // both as given.
        std::lock_guard guard(lock_);
        resumeSpec_ = std::move(action);
    }
    void onStatusLine(StatusLine action) {
        std::lock_guard guard(lock_);
        statusLine_ = std::move(action);
    }
    void onTranscript(Transcript action) {
        std::lock_guard guard(lock_);
        transcript_ = std::move(action);
    }

    // The agent's register of running processes, read afresh on every call.
    void onLiveSessions(LiveSessions action) {
        std::lock_guard guard(lock_);
        liveSessions_ = std::move(action);
    }

    int probes() const {
        std::lock_guard guard(lock_);
        return probes_;
    }
    int statusLineParses() const {
        std::lock_guard guard(lock_);
        return statusLineParses_;
    }
    int transcriptParses() const {
        std::lock_guard guard(lock_);
        return transcriptParses_;
    }
    std::optional<std::size_t> lastStatusLineSize() const {
        // Empty until the first parse. A value of 0 means that the parser was called with empty
        // input, not that it was never called.
        std::lock_guard guard(lock_);
        return lastStatusLineSize_;
    }
    std::optional<LaunchOptions> lastOptions() const {
        // Returned as a copy, so the test can examine it while another thread records the next
        // launch. New sessions and resumes share this record, and the latest one wins.
        std::lock_guard guard(lock_);
        return lastOptions_;
    }
    std::optional<std::filesystem::path> lastFolder() const {
        std::lock_guard guard(lock_);
        return lastFolder_;
    }
    std::optional<ProviderSessionID> lastResumed() const {
        std::lock_guard guard(lock_);
        return lastResumed_;
    }

    ProviderAvailability availability() override {
        std::function<void()> action;
        {
            std::lock_guard guard(lock_);
            // Counted before the action runs, so an action that reads probes() already finds its
            // own probe included.
            ++probes_;
            action = duringProbe_;
        }
        // Runs without the lock: std::mutex is not recursive, so an action calling
        // setAvailability() would otherwise block on its own thread.
        if (action)
            action();
        // The availability is read only after the action, so a change the action makes already
        // shows in this probe's answer.
        std::lock_guard guard(lock_);
        return availability_;
    }
    std::optional<InstallationUpdate> installationUpdate() override {
        std::lock_guard guard(lock_);
        return update_;
    }
    LiveSessionSurvey liveSessions() override {
        LiveSessions action;
        {
            std::lock_guard guard(lock_);
            action = liveSessions_;
        }
        // Without a script the register is a default survey, so tests that do not care about
        // running agents need no setup.
        return action ? action() : LiveSessionSurvey{};
    }
    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &, IndexPass &) override {
        // Indexing finds nothing through this provider, so the sessions in the store are those a
        // test puts there with storeSession().
        return DiscoveryBatch({}, {}, IndexCursor{}, false, ParseHealth{});
    }
    DiscoveryBatch discover(const std::optional<IndexCursor> &,
                            const std::map<std::string, IngestCursor> &, IndexPass &) override {
        // Only discover() is counted; a first pass through bootstrap() leaves the number alone.
        ++discoveries_;
        return DiscoveryBatch({}, {}, IndexCursor{}, false, ParseHealth{});
    }
    // How many index passes have asked this provider for news.
    int discoveries() const { return discoveries_; }
    LaunchSpec launchSpecForNewSession(const std::filesystem::path &folder,
                                       const LaunchOptions &options) override {
        NewSpec action;
        {
            std::lock_guard guard(lock_);
            // Recorded before the script runs, so a test whose script throws can still check the
            // folder and options it was given.
            lastFolder_ = folder;
            lastOptions_ = options;
            action = newSpec_;
        }
        // A launch the test did not script fails loudly instead of starting something.
        if (!action)
            throw std::runtime_error("no launch scripted");
        return action(folder, options);
    }
    std::optional<LaunchSpec> launchSpecForResuming(const ProviderSessionID &session,
                                                    const std::filesystem::path &folder,
                                                    const LaunchOptions &options) override {
        ResumeSpec action;
        {
            std::lock_guard guard(lock_);
            lastResumed_ = session;
            lastFolder_ = folder;
            lastOptions_ = options;
            action = resumeSpec_;
        }
        // A missing script throws rather than answering none, because none would look like a real
        // "cannot resume".
        if (!action)
            throw std::runtime_error("no resume scripted");
        return action(session, folder, options);
    }
    std::optional<SessionReport> sessionReportFromStatusLine(const Bytes &report,
                                                             Date observedAt) const override {
        StatusLine action;
        {
            std::lock_guard guard(lock_);
            // Counted even when no script is set or the script gives no report, so the number
            // stands for calls and not for successes. That is what lets tests see the launcher's
            // cache at work.
            ++statusLineParses_;
            lastStatusLineSize_ = report.size();
            action = statusLine_;
        }
        return action ? action(report, observedAt) : std::nullopt;
    }
    std::optional<SessionReport> sessionReport(const ProviderSessionID &session,
                                               const std::filesystem::path &file) const override {
        Transcript action;
        {
            std::lock_guard guard(lock_);
            ++transcriptParses_;
            action = transcript_;
        }
        // Without a script a transcript gives no report, as if the file held nothing of use.
        return action ? action(session, file) : std::nullopt;
    }

private:
    // Atomic because it is changed and read without the lock.
    std::atomic<int> discoveries_{0};
    // Guards all the members below. Mutable, as are the parse records, because the const getters
    // and the const report methods have to lock it and note their calls.
    mutable std::mutex lock_;
    ProviderAvailability availability_;
    std::function<void()> duringProbe_;
    std::optional<InstallationUpdate> update_;
    NewSpec newSpec_;
    ResumeSpec resumeSpec_;
    StatusLine statusLine_;
    Transcript transcript_;
    LiveSessions liveSessions_;
    int probes_ = 0;
    mutable int statusLineParses_ = 0;
    mutable int transcriptParses_ = 0;
    mutable std::optional<std::size_t> lastStatusLineSize_;
    std::optional<LaunchOptions> lastOptions_;
    std::optional<std::filesystem::path> lastFolder_;
    std::optional<ProviderSessionID> lastResumed_;
};

// A launcher over a real store, a real process manager without tmux and two scripted providers
// registered on this computer.
class LauncherTest : public ::testing::Test {
protected:
    static Date at(int year, int month, int day, int hour = 12, int minute = 0) {
        // Times are in UTC and fall at noon by default, so at(2026, 3, 4) is 12:00 on 4 March
        // whatever the computer's time zone. The parts must form a real date, since the result is
        // dereferenced unchecked.
        return *Calendar::utc().date({year, month, day, hour, minute, 0, 0});
    }
    // The text must be a valid machine ID, because an empty result is dereferenced here.
    static MachineID machine(const char *text) { return *MachineID::fromRawValue(text); }
    static SessionKey key(const std::string &id, ProviderID provider = ProviderID::claudeCode) {
        return SessionKey::session(provider, ProviderSessionID(id));
    }

    // Called while the registry member is being initialised, so the file system and the inspector
    // must be declared before it.
    ProviderRegistry::MachinePorts ports() const {
        ProviderRegistry::MachinePorts result;
        result.fileSystem = fileSystem;
        result.processInspector = inspector;
        return result;
    }

    // Builds the launcher; tests that change the configuration do so before calling it.
    SessionLauncher &launcher() {
        // Builds once and then returns the same launcher. After launcher_.reset() the next call
        // builds a new one from the current configuration, together with a new process manager.
        if (!launcher_) {
            processes = ProcessManager::create(clock, environment, configuration, std::nullopt);
            launcher_ = std::make_unique<SessionLauncher>(registry, processes, nullptr, store,
                                                          SessionLauncher::LaunchSettings{}, clock,
                                                          inspector, runner, fileSystem);
        }
        return *launcher_;
    }

    // The execution's status-line report file, where the process manager's relay writes it.
    std::filesystem::path statusFile(const ExecutionID &execution) const {
        // Gives the path only; neither the file nor its folder is created here. The tests write to
        // this path in place of a running agent, so it has to match the place the launcher reads.
        return configuration.launchSupportDirectory / execution.description() / "statusline.json";
    }

    // Stores one session with its transcript file path.
    void storeSession(const SessionKey &sessionKey, std::optional<std::filesystem::path> transcript,
                      Date lastActivity = at(2026, 3, 1),
                      std::optional<std::string> conversation = std::nullopt) {
        // The key must be a session key: its provider and session ID are dereferenced, and a
        // launch key may lack them. The one activity date fills both date fields, and the
        // transcript file need not exist.
        DiscoveredSession session{sessionKey,
                                  *sessionKey.provider(),
                                  *sessionKey.providerSessionID(),
                                  folder.path(),
                                  std::nullopt,
                                  std::move(transcript),
                                  std::nullopt,
                                  std::nullopt,
                                  lastActivity,
                                  lastActivity,
                                  SessionOrigin::interactive,
                                  SessionAvailability::ok,
                                  std::move(conversation)};
        DiscoveryBatch batch({session}, {}, IndexCursor{}, false, ParseHealth{});
        // Goes through the store's own apply(), so the row is like one from an index pass. Storing
        // the same key again with another transcript changes the path the store names.
        store->apply(batch, ProviderInstance{sessionKey.machine(), *sessionKey.provider()}, {},
                     std::nullopt);
    }

    template <typename... Arguments>
    void execute(const std::string &sql, const Arguments &...args) {
        // Works on the same database as the store, which is how a test can drop a table and make
        // the store's later queries fail.
        database.writer.write([&](SQLiteConnection &db) { db.execute(sql, args...); });
    }

    static void write(const std::filesystem::path &file, const std::string &text) {
        // An execution's support folder does not exist until something is written there, and
        // opening the stream would not create it.
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps the byte count exact for the size limit test, and truncation leaves no
        // tail of a longer earlier text. The stream closes on return, so a modification time set
        // afterwards is not overwritten by a late flush.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Runs the call and answers the CorvaneError it threw; fails the test when it threw none.
    template <typename Call> static CorvaneError failure(Call &&call) {
        // Other kinds of exception pass through and fail the test by themselves.
        try {
            call();
        } catch (const CorvaneError &error) {
            return error;
        }
        // A fatal assertion needs a function returning void, so the failure is only recorded here.
        // The error returned next is a filler that gives the caller something to compare.
        ADD_FAILURE() << "expected a CorvaneError";
        return CorvaneError::invalidName();
    }

    // Waits for a condition that another thread brings about, with a generous deadline.
    static bool eventually(const std::function<bool()> &condition) {
        // The answer has to be checked by the caller, as running out of time does not fail the
        // test here.
        return corvane::testing::eventually(condition, std::chrono::seconds(10));
    }

    // Declared first and so destroyed last: the database file and the configured folders lie
    // inside it.
    TemporaryFolder folder;
    // One clock for the store, the process manager and the launcher, so they agree on the time. It
    // starts at noon on 5 March 2026, after the default activity date of stored sessions.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(2026, 3, 5));
    CorvaneDatabase database = CorvaneDatabase::open(folder / "corvane.sqlite");
    std::shared_ptr<SQLiteSessionStore> store =
        std::make_shared<SQLiteSessionStore>(database, clock);
    std::shared_ptr<SystemFileSystem> fileSystem = std::make_shared<SystemFileSystem>();
    std::shared_ptr<SystemProcessInspector> inspector = std::make_shared<SystemProcessInspector>();
    std::shared_ptr<SystemCommandRunner> runner =
        std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(200));
    std::shared_ptr<ShellEnvironment> environment =
        std::make_shared<ShellEnvironment>(runner, std::filesystem::path("/bin/sh"));
    // The registry holds this same object, so what a test scripts through the pointer takes effect
    // in the launcher, even after it has been built.
    std::shared_ptr<ScriptedProvider> claude =
        std::make_shared<ScriptedProvider>(ProviderID::claudeCode);
    std::shared_ptr<ScriptedProvider> codex = std::make_shared<ScriptedProvider>(ProviderID::codex);
    // Needs both providers and, through ports(), the file system and inspector, all of them
    // initialised above.
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{claude, codex}, ports());
    // Rooted in the temporary folder, which keeps one test's files apart from another's.
    CoreConfiguration configuration = CoreConfiguration::standard(folder.path());
    // Null until launcher() has run, so a test must call that before it uses the process manager.
    std::shared_ptr<ProcessManager> processes;
    // Declared after the store, the registry and the process manager, so it is destroyed before
    // the fixture lets go of them.
    std::unique_ptr<SessionLauncher> launcher_;

    const ProviderInstance localClaude = ProviderInstance::local(ProviderID::claudeCode);
    const ProviderInstance localCodex = ProviderInstance::local(ProviderID::codex);
};

} // namespace corvane::core::testing
