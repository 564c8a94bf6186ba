#pragma once

#include "Browser/FakeSessionStore.h"
#include "Browser/SummaryFixture.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/ManualSleeper.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include "CorvaneCore/System/SystemClock.h"
#include "model/ManualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QThreadPool>

#include <map>
#include <memory>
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
    std::vector<ConsoleRunningSession> running;
    std::unordered_map<SessionKey, ConsoleRunningSession> launched;
    // Summaries the runner runs, by the summary's key.
    std::unordered_map<SessionKey, ConsoleRunningSession> runningFor;
    std::unordered_set<SessionKey> elsewhere;
    std::function<ResumeOutcome(const SessionSummary &)> resuming;
    std::function<StartOutcome(const std::filesystem::path &)> starting;
    std::unordered_map<SessionKey, std::string> screens;
    // Called after each press, so that a test can let the screen move.
    std::function<void(core::TerminalKey, const SessionKey &)> onPress;
    bool takesPrompts = true;
    bool stopsLaunches = true;

    std::vector<SessionKey> resumed;
    std::vector<std::pair<std::filesystem::path, std::vector<UserProjectID>>> started;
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
        resumed.push_back(summary.key());
        co_return resuming ? resuming(summary) : ResumeOutcome::blocked("not scripted");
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
    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder, ProviderInstance,
                                             std::vector<UserProjectID> projects) override {
        started.emplace_back(folder, projects);
        co_return starting ? starting(folder)
                           : StartOutcome::failed(CorvaneError::launchFailed(ProviderID::claudeCode,
                                                                             "not scripted"));
    }
    QCoro::Task<std::optional<std::string>> screen(SessionKey key) override {
        ++screenReads;
        if (auto found = screens.find(key); found != screens.end())
            co_return std::optional<std::string>(found->second);
        co_return std::nullopt;
    }
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key) override {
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
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &) const override {
        return std::nullopt;
    }
    std::optional<ProviderAvailability> claudeAvailability() const override { return std::nullopt; }
    std::optional<std::string> hostingNotice() const override { return std::nullopt; }
};

// Remote Control names kept by conversation.
class FakeNames final : public core::RemoteControlNameStore {
public:
    std::map<std::string, std::string> names;
    std::optional<std::string> remoteControlName(std::string_view conversation,
                                                 const std::optional<MachineID> &) const override {
        if (auto found = names.find(std::string(conversation)); found != names.end())
            return found->second;
        return std::nullopt;
    }
    void recordRemoteControlName(const std::string &, const std::string &,
                                 const std::optional<MachineID> &, Date, bool) const override {}
};

inline ConsoleRunningSession runningSession(const std::string &k, bool live = true) {
    ConsoleRunningSession running{key(k)};
    running.displayName = "Run " + k;
    running.isLive = live;
    running.isCorvanes = true;
    return running;
}

// A Claude Code summary with a conversation identifier, which SummarySpec leaves out.
inline SessionSummary conversation(const SummarySpec &spec, std::string conversationID) {
    const SessionSummary plain = summary(spec);
    return SessionSummary(plain.key(), plain.provider(), plain.displayName(),
                          plain.displayNameSource(), plain.project(), plain.workingDirectory(),
                          plain.projectDirectory(), plain.gitBranch(), std::nullopt, std::nullopt,
                          plain.createdAt(), plain.lastActivityAt(), std::nullopt, plain.origin(),
                          plain.availability(), plain.isPinned(), plain.isArchived(), {},
                          std::move(conversationID), 1, {}, plain.userProjects());
}

// A phone console over fakes, on a manual clock; store calls run on a real pool, which `run`
// waits for.
struct PhoneConsoleFixture {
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
    std::unordered_map<SessionKey, SessionSummary> indexed;
    bool storeFails = false;
    std::unique_ptr<PhoneConsole> console;

    PhoneConsoleFixture() {
        settings.setFoldsEarlierSessions(false);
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
        services.pressClock = clock;
        services.fileSystem = std::make_shared<core::LocalProjectFileSystem>(
            nullptr, nullptr, std::vector<std::filesystem::path>{root / "agent-data"}, root, true);
        services.localFolders = std::make_shared<core::LocalSubfolders>(
            std::chrono::seconds(2), std::make_shared<core::SystemClock>());
        console = std::make_unique<PhoneConsole>(std::move(services));
    }
    ~PhoneConsoleFixture() {
        console.reset();
        settle();
    }

    void index(const SessionSummary &summary) { indexed.insert_or_assign(summary.key(), summary); }

    void settle() {
        for (int round = 0; round < 20; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    void advance(std::chrono::milliseconds by) {
        sleeper.advance(by);
        settle();
    }

    template <class T>
    static QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
        out->emplace(co_await std::move(task));
    }
    // Runs a task, letting the clock run on in quarter seconds (at most `limit`) until it ends.
    template <class T>
    T run(QCoro::Task<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
        auto out = std::make_shared<std::optional<T>>();
        detach(capture(std::move(task), out), "test");
        settle();
        for (auto spent = std::chrono::milliseconds(0); !out->has_value() && spent < limit;
             spent += std::chrono::milliseconds(250))
            advance(std::chrono::milliseconds(250));
        if (!out->has_value())
            throw std::logic_error("the task did not finish");
        return std::move(**out);
    }
    std::string say(const std::string &prompt) { return run(console->respond(prompt)); }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto &entry : console->log())
            lines.push_back(entry.text);
        return lines;
    }
};

} // namespace corvane::ui::testing
