/*
 * Runs a PhoneConsole over scripted fakes of its sessions, process, store and names, with time
 * moved by hand. A test fills the fakes' maps and flags, drives the console through the fixture,
 * usually with `startLaunching` or `startAsking` and then `say` or `run`, and reads back what the
 * fakes recorded. Work hops between pool threads and the main thread's event loop, so a step has
 * to be settled before its effects are looked at. The process fake guards its state with a mutex
 * because pool threads call it; the sessions fake has no lock.
 */
#pragma once

#include "Browser/FakeSessionStore.h"
#include "Browser/SummaryFixture.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include "CorvaneCore/System/SystemClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QThreadPool>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui::testing {

// The session runner as the phone console sees it, scripted by the test: the runs it holds by
// their launch key, what a resume and a start give, the screens of the runs and what was typed
// and pressed into them.
class FakePhoneSessions final : public PhoneConsoleSessions {
public:
    // `running`, `launched` and `runningFor` are separate answers to separate questions and aren't
    // kept in step. A run that should be both listed and found by its launch key has to be put in
    // `running` and in `launched`.
    std::vector<ConsoleRunningSession> running;
    std::unordered_map<SessionKey, ConsoleRunningSession> launched;
    // Summaries the runner runs, by the summary's key.
    std::unordered_map<SessionKey, ConsoleRunningSession> runningFor;
    std::unordered_set<SessionKey> elsewhere;
    // Left empty, a resume comes back as Blocked and a start as Failed, each with the text "not
    // scripted", so a call the test didn't expect shows in the result.
    std::function<ResumeOutcome(const SessionSummary &)> resuming;
    std::function<StartOutcome(const std::filesystem::path &)> starting;
    std::unordered_map<SessionKey, std::string> screens;
    // Called after each press, so that a test can let the screen move.
    std::function<void(core::TerminalKey, const SessionKey &)> onPress;
    // When false, `submit` still records the text but reports that it wasn't taken.
    bool takesPrompts = true;
    // When false, an abandoned launch is recorded but stays in `launched`, as a run that won't go
    // away.
    bool stopsLaunches = true;

    std::vector<SessionKey> resumed;
    std::vector<std::pair<std::filesystem::path, std::vector<UserProjectID>>> started;
    std::vector<ProviderInstance> startedAgents;
    std::vector<std::pair<std::string, SessionKey>> submitted;
    std::vector<core::TerminalKey> pressed;
    std::vector<SessionKey> abandoned;
    int screenReads = 0;
    int refreshes = 0;

    std::vector<ConsoleRunningSession> runningClaudeSessions() const override { return running; }
    std::optional<ConsoleRunningSession>
    runningSession(const SessionSummary &summary) const override {
        if (auto found = runningFor.find(summary.key()); found != runningFor.end())
            return found->second;
        return std::nullopt;
    }
    bool isRunningElsewhere(const SessionSummary &summary) const override {
        return elsewhere.contains(summary.key());
    }
    QCoro::Task<ResumeOutcome> resumeIfClear(SessionSummary summary) override {
        // Recorded before the script is asked, so a blocked resume counts too.
        resumed.push_back(summary.key());
        co_return resuming ? resuming(summary)
                           : ResumeOutcome{ResumeOutcome::Blocked{"not scripted"}};
    }
    std::optional<ConsoleRunningSession> session(const SessionKey &key) const override {
        if (auto found = launched.find(key); found != launched.end())
            return found->second;
        return std::nullopt;
    }
    QCoro::Task<> refreshSurvey() override {
        ++refreshes;
        co_return;
    }
    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder, ProviderInstance agent,
                                             std::vector<UserProjectID> projects) override {
        // Both lists grow together: the same index in `started` and `startedAgents` is the same
        // start.
        started.emplace_back(folder, projects);
        startedAgents.push_back(agent);
        co_return starting ? starting(folder)
                           : StartOutcome{StartOutcome::Failed{CorvaneError::launchFailed(
                                 ProviderID::claudeCode, "not scripted")}};
    }
    QCoro::Task<std::optional<std::string>> screen(SessionKey key) override {
        // Counts the reads that find nothing as well, so a test can tell how often the screen was
        // polled.
        ++screenReads;
        // A key with no entry gives nullopt, which differs from a screen that is there but empty.
        if (auto found = screens.find(key); found != screens.end())
            co_return std::optional<std::string>(found->second);
        co_return std::nullopt;
    }
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) override {
        // Each key is recorded and then announced, so `onPress` sees itself in `pressed`: for two
        // keys it is called first with one entry there, then with two. It may change `screens` to
        // show the effect of the key.
        for (auto k : keys) {
            pressed.push_back(k);
            if (onPress)
                onPress(k, key);
        }
        co_return true;
    }
    QCoro::Task<bool> submit(std::string text, SessionKey key) override {
        submitted.emplace_back(text, key);
        co_return takesPrompts;
    }
    QCoro::Task<> abandonLaunch(SessionKey key) override {
        abandoned.push_back(key);
        if (stopsLaunches)
            launched.erase(key);
        co_return;
    }
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const override {
        if (auto found = consoles.find(execution); found != consoles.end())
            return found->second;
        return std::nullopt;
    }
    std::optional<ProviderAvailability> claudeAvailability() const override { return std::nullopt; }
    std::optional<std::string> hostingNotice() const override { return hosting; }

    // What the runner's survey saw of each console execution.
    std::unordered_map<ExecutionID, ConsoleLiveState> consoles;
    std::optional<std::string> hosting;
};

// The console's own process, scripted by the test. Its calls come from pool threads.
class FakeConsoleProcess final : public PhoneConsoleProcess {
public:
    // Guards the records and maps below, which pool threads change. A test takes it too when it
    // reads them while the console may be calling in, as `startAsking` does. It isn't recursive,
    // so code that holds it can't call this class's locking methods.
    mutable std::mutex lock;
    // Called at each launch before it starts anything: throwing refuses the launch.
    std::function<void(const ConsoleLaunchOptions &)> refusing;
    // Starts as an empty list, nothing to adopt, which is a different answer from nullopt.
    std::optional<std::vector<core::HostedSurvey::Adoption>> adoptions =
        std::vector<core::HostedSurvey::Adoption>{};
    std::unordered_set<ExecutionID> live;
    std::unordered_map<ExecutionID, std::string> tokens;
    std::unordered_map<ExecutionID, std::string> screens;
    // Whether a hang-up or a kill ends a live execution.
    bool hangUpEnds = true;
    // With `hangUpEnds` false and this true, an execution survives `stop` and ends only at `kill`.
    // With both false it stays live whatever is asked.
    bool killEnds = true;
    bool typingWorks = true;

    // Holds the options of each attempt, while `launched` holds only those that went through:
    // after one refused and one accepted launch the sizes are 2 and 1.
    std::vector<ConsoleLaunchOptions> launches;
    std::vector<ExecutionID> launched;
    std::vector<ExecutionID> stops;
    std::vector<ExecutionID> kills;
    std::vector<ExecutionID> discarded;
    std::vector<std::string> typed;
    std::vector<core::TerminalKey> pressed;
    std::function<void(core::TerminalKey)> onPress;
    int liveLooks = 0;
    // The test sends execution events through `second`; `first` is what the console reads.
    std::pair<Stream<core::ExecutionEvent>, StreamContinuation<core::ExecutionEvent>> stream =
        Stream<core::ExecutionEvent>::make();

    core::ConsoleLauncher::Launch launch(const ConsoleLaunchOptions &options) override {
        std::lock_guard guard(lock);
        launches.push_back(options);
        // Called with the lock held, so it must not call back into this object, for instance
        // through setScreen. If it throws, the guard frees the lock and nothing has been marked
        // live.
        if (refusing)
            refusing(options);
        // The launch time is fixed at the instant the fixture's clock starts from, and doesn't
        // follow the clock as it advances.
        Execution execution = consoleExecution(at(1'000'000));
        live.insert(execution.id());
        launched.push_back(execution.id());
        // Each launch gets the same 64-character token. It is kept by execution and stays
        // available after a stop, a kill or a discard, as none of them touches `tokens`.
        const std::string token(64, 'c');
        tokens.insert_or_assign(execution.id(), token);
        return {execution, token};
    }
    void stop(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        stops.push_back(execution);
        if (hangUpEnds)
            live.erase(execution);
    }
    void kill(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        kills.push_back(execution);
        if (killEnds)
            live.erase(execution);
    }
    void discard(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        // Only recorded: the execution's token, screen and live state are left as they were.
        discarded.push_back(execution);
    }
    std::optional<std::string> token(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        if (auto found = tokens.find(execution); found != tokens.end())
            return found->second;
        return std::nullopt;
    }
    std::optional<std::string> screen(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        if (auto found = screens.find(execution); found != screens.end())
            return found->second;
        return std::nullopt;
    }
    bool press(const std::vector<core::TerminalKey> &keys, const ExecutionID &) override {
        // The screen moves before the press is seen to have happened.
        std::function<void(core::TerminalKey)> before;
        {
            // The callback is copied under the lock and called without it, so it can use
            // setScreen, which takes the same lock.
            std::lock_guard guard(lock);
            before = onPress;
        }
        if (before)
            for (auto key : keys)
                before(key);
        // Unlike the sessions fake, this records the keys as one batch after the callbacks have
        // run, so a test that sees a key in `pressed` can count on the screen having moved
        // already.
        std::lock_guard guard(lock);
        pressed.insert(pressed.end(), keys.begin(), keys.end());
        return true;
    }
    bool typeLiterally(const std::string &text, const ExecutionID &) override {
        std::lock_guard guard(lock);
        // Recorded even when `typingWorks` is false and the caller is told that typing failed.
        typed.push_back(text);
        return typingWorks;
    }
    bool isLive(const ExecutionID &execution) override {
        std::lock_guard guard(lock);
        ++liveLooks;
        return live.contains(execution);
    }
    std::optional<std::vector<core::HostedSurvey::Adoption>> adoptConsoles() override {
        std::lock_guard guard(lock);
        return adoptions;
    }
    // Moves the reading end out, so it serves a single caller.
    Stream<core::ExecutionEvent> events() override { return std::move(stream.first); }

    void setScreen(const ExecutionID &execution, std::string text) {
        std::lock_guard guard(lock);
        screens.insert_or_assign(execution, std::move(text));
    }

    static Execution consoleExecution(Date launchedAt,
                                      ExecutionHost host = ExecutionHost::tmux("s", "c"),
                                      ExecutionRole role = ExecutionRole::console,
                                      std::optional<ExitStatus> exit = std::nullopt) {
        return Execution(ExecutionID(), ProviderID::claudeCode, "/tmp", launchedAt,
                         ExecutionOrigin::corvane, std::nullopt, exit, std::move(host), role,
                         std::nullopt, std::nullopt, false);
    }
};

// Remote Control names kept by conversation.
class FakeNames final : public core::RemoteControlNameStore {
public:
    std::map<std::string, std::string> names;
    std::optional<std::string> remoteControlName(std::string_view conversation,
                                                 const std::optional<MachineID> &) const override {
        // The map compares std::string keys only, so the view is copied to look it up. The machine
        // is ignored: a conversation has one name here wherever it runs.
        if (auto found = names.find(std::string(conversation)); found != names.end())
            return found->second;
        return std::nullopt;
    }
    // Drops what it is given, so `names` holds only what the test put there.
    void recordRemoteControlName(const std::string &, const std::string &,
                                 const std::optional<MachineID> &, Date, bool) const override {}
};

inline ConsoleRunningSession runningSession(const std::string &k, bool live = true) {
    // The launch key and the name come from the same text: "a" gives key("a") and "Run a".
    ConsoleRunningSession running{key(k)};
    running.displayName = "Run " + k;
    running.isLive = live;
    running.isCorvanes = true;
    return running;
}

// A Claude Code summary with a conversation identifier, which SummarySpec leaves out.
inline SessionSummary conversation(const SummarySpec &spec, std::string conversationID) {
    // The summary is built again from the plain one's fields with the identifier added. The places
    // filled with nullopt, {} or 1 are fixed here, so whatever the spec gave for them isn't
    // carried over.
    const SessionSummary plain = summary(spec);
    return SessionSummary(plain.key(), plain.provider(), plain.displayName(),
                          plain.displayNameSource(), plain.project(), plain.workingDirectory(),
                          plain.projectDirectory(), plain.gitBranch(), std::nullopt, std::nullopt,
                          plain.createdAt(), plain.lastActivityAt(), std::nullopt, plain.origin(),
                          plain.availability(), plain.isPinned(), plain.isArchived(), {},
                          std::move(conversationID), 1, {}, plain.userProjects());
}

// The rule Claude Code draws above a start-up question.
inline std::string screenRule() {
    std::string rule;
    // U+2500 takes three bytes in UTF-8, so the rule is 40 characters wide but 120 bytes long.
    for (int at = 0; at < 40; ++at)
        rule += "\u2500";
    return rule;
}

// A start-up question as Claude Code draws it on the console's screen.
inline std::string consoleQuestionScreen() {
    // The rule divides the welcome text from the question, and the pointer U+276F stands on option
    // 1. Tests that move the selection have to set a new screen with the pointer elsewhere.
    return "Welcome\n" + screenRule() +
           "\n Choose the text style\n\n \u276F 1. Dark mode\n   2. Light mode\n\n"
           " Enter to confirm \u00B7 Esc to cancel\n";
}

// Sends one request frame as the hook helper does and reads the reply frame to its end.
inline std::string sendConsoleFrame(const std::filesystem::path &socket, const std::string &frame) {
    // Everything here blocks the calling thread until the other side closes the connection.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the last byte is left alone, so the path stays terminated. It has
    // to fit: on Linux sun_path has 108 bytes, which leaves 107 for the path.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // A failed connection gives an empty reply, the same as a server that closes without
    // answering.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The write side was shut down above, which tells the reader that the frame is complete while
    // the reply can still come back. The loop gathers it in pieces of up to 4096 bytes and ends
    // when the other side closes or the read fails.
    std::string reply;
    char buffer[4096];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return reply;
}

// A phone console over fakes, on a manual clock; store calls run on a real pool, which `run`
// waits for.
struct PhoneConsoleFixture {
    // Order matters: members are built from top to bottom and destroyed in reverse. The folder
    // comes first because `root` and the settings are made from it, and the console last because
    // it uses nearly all the rest.
    QTemporaryDir temp;
    std::filesystem::path root{temp.path().toStdString()};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(1'000'000));
    ManualSleeper sleeper{*clock};
    Background background{3};
    std::shared_ptr<FakeSessionStore> store = std::make_shared<FakeSessionStore>();
    FakeNames names;
    FakePhoneSessions sessions;
    OpenSessions openSessions;
    DefaultsStore defaults{(root / "defaults.json").string()};
    AppSettings settings{defaults, root};
    std::shared_ptr<FakeConsoleProcess> processes = std::make_shared<FakeConsoleProcess>();
    // A short way to the object that `processes` shares with the console, so tests can script it
    // directly.
    FakeConsoleProcess &process = *processes;
    std::unordered_map<SessionKey, SessionSummary> indexed;
    // Looked at on each call, so a test can make the store fail, and recover, in the middle of a
    // conversation.
    bool storeFails = false;
    // Kept so that `rebuild` can start from the same services again.
    PhoneConsole::Services made;
    std::unique_ptr<PhoneConsole> console;

    PhoneConsoleFixture() {
        settings.setFoldsEarlierSessions(false);
        // The store's functions hold `this`, so the fixture must stay where it was made. They may
        // run on pool threads and take no lock, so `indexed` and `storeFails` are best changed
        // between settled steps.
        store->finding = [this](const SessionKey &k) -> std::optional<SessionSummary> {
            if (storeFails)
                throw std::runtime_error("the index is locked");
            if (auto found = indexed.find(k); found != indexed.end())
                return found->second;
            return std::nullopt;
        };
        store->listing = [this](const SessionFilter &filter) {
            if (storeFails)
                throw std::runtime_error("the index is locked");
            std::vector<SessionSummary> all;
            // Only the filter's project is honoured, and a session without a project is left out
            // when one is asked for. The map is unordered, so the order of the result isn't fixed.
            for (const auto &[k, s] : indexed)
                if (!filter.project || (s.project() && s.project()->key() == *filter.project))
                    all.push_back(s);
            return all;
        };
        store->activity = [] { return ListActivity::empty; };
        store->joining = [](bool, const std::vector<SessionKey> &, const UserProjectID &, Date) {};
        PhoneConsole::Services services;
        services.sessions = &sessions;
        services.store = store;
        services.names = &names;
        services.openSessions = &openSessions;
        services.settings = &settings;
        services.home = root;
        services.calendar = Calendar::utc();
        services.clock = clock.get();
        services.sleeper = &sleeper;
        services.background = &background;
        services.defaults = &defaults;
        // The same manual clock as above, so a presser moves on only when the test advances it;
        // `ticking` does that.
        services.pressClock = clock;
        services.fileSystem = std::make_shared<core::LocalProjectFileSystem>(
            nullptr, nullptr, std::vector<std::filesystem::path>{root / "agent-data"}, root, true);
        services.localFolders = std::make_shared<core::LocalSubfolders>(
            std::chrono::seconds(2), std::make_shared<core::SystemClock>());
        services.process = processes;
        services.helper = root / "corvane-hook";
        services.socket = root / "console.sock";
        services.folder = root / "console";
        services.computerName = "desk";
        services.build = "1.0 7";
        services.ticks = false;
        // Copied before the original is moved into the console on the next line.
        made = services;
        console = std::make_unique<PhoneConsole>(std::move(services));
    }
    // Makes the console anew over changed services.
    void rebuild(const std::function<void(PhoneConsole::Services &)> &adjust) {
        // The old console goes first and its leftover work is settled, so that nothing of it
        // reaches the shared fakes once the new one is running. `adjust` changes a copy, so a
        // second rebuild starts from the first services and not from the last changes.
        console.reset();
        settle();
        PhoneConsole::Services services = made;
        adjust(services);
        console = std::make_unique<PhoneConsole>(std::move(services));
    }
    ~PhoneConsoleFixture() {
        // Pool work and queued events may still refer to the members, so they are run out while
        // those exist.
        console.reset();
        settle();
    }

    void index(const SessionSummary &summary) { indexed.insert_or_assign(summary.key(), summary); }

    void settle() {
        // A pool task may post to the main thread, which may start another pool task. Each round
        // covers one such hop, so chains of up to about twenty are followed to the end. The manual
        // clock doesn't move meanwhile.
        for (int round = 0; round < 20; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(std::chrono::milliseconds by) {
        sleeper.advance(by);
        settle();
    }
    // Settles, with short pauses, until `done` holds; whether it did. What it waits for runs on
    // pool threads and in other processes, which no clock of the test drives.
    bool until(const std::function<bool()> &done) {
        // The 30 seconds are real time, as the work waited for doesn't follow the manual clock.
        return corvane::testing::eventually(
            [&] {
                settle();
                return done();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(1));
    }
    // Moves the clock on 20 ms at a time, running the main thread, until `done` holds: a presser
    // waits on the clock from a pool thread.
    bool ticking(const std::function<bool()> &done) {
        return corvane::testing::eventually(
            [&] {
                clock->advance(std::chrono::milliseconds(20));
                // The clock has moved already, so this adds no time and only lets the sleeper
                // catch up with it.
                sleeper.advance(std::chrono::milliseconds(0));
                // Drains the event loop and doesn't call settle(): that waits for the pool to
                // empty, and the presser holding a pool thread is itself waiting for this loop to
                // move the clock.
                EventLoop::drain();
                return done();
            },
            std::chrono::seconds(30), std::chrono::milliseconds(1));
    }

    template <class T>
    static QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        // Filling the optional is also the sign that the task has ended, so a result of false or
        // nullopt still counts as finished.
        out->emplace(co_await std::move(task));
    }
    // Runs a task, letting the clock run on in quarter seconds (at most `limit`) until it ends.
    template <class T>
    T run(QCoro::Task<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
        // Shared with the detached coroutine, so it has somewhere to write even if this function
        // has already given up and thrown.
        auto out = std::make_shared<std::optional<T>>();
        detach(capture(std::move(task), out), "test");
        settle();
        // `limit` is time on the manual clock: 30 seconds are at most 120 steps of 250 ms. A task
        // that ends in the first settle moves the clock not at all.
        for (auto spent = std::chrono::milliseconds(0); !out->has_value() && spent < limit;
             spent += std::chrono::milliseconds(250))
            advance(std::chrono::milliseconds(250));
        if (!out->has_value())
            throw std::logic_error("the task did not finish");
        return std::move(**out);
    }
    std::string say(const std::string &prompt) { return run(console->respond(prompt)); }

    // Starts the console with the setting on: it launches at once.
    void startLaunching() {
        // Set before start(), so that the console finds the setting on and launches.
        settings.setPhoneConsole(true);
        std::filesystem::create_directories(root / "console");
        // Detached, so this doesn't wait for start() to end; the settles below carry it as far as
        // it gets without time passing.
        detach(console->start({}), "start");
        for (int round = 0; round < 5; ++round)
            settle();
    }
    // Starts the console and lets its own start-up question wait.
    void startAsking(const std::string &screen = consoleQuestionScreen()) {
        startLaunching();
        ExecutionID launched;
        {
            std::lock_guard guard(process.lock);
            // Needs a launch that went through: with `refusing` throwing, `launched` would be
            // empty here.
            launched = process.launched.back();
        }
        // Set before time moves, so that what the console reads during the next half second is the
        // question.
        process.setScreen(launched, screen);
        advance(std::chrono::milliseconds(500));
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto &entry : console->log())
            lines.push_back(entry.text);
        return lines;
    }
};

} // namespace corvane::ui::testing
