#pragma once

#include "Runner/RunnerFixture.h"
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui::testing {

// The raw key of session `k` on a computer.
inline std::string on(const std::string &k, const MachineID &machine) {
    return k + "@" + machine.rawValue();
}

// Opens a shell beside a session.
inline QCoro::Task<> openShell(SessionShells &shells, SessionKey beside) {
    co_await shells.open(std::move(beside), ProviderID::claudeCode, "/srv/site");
}

// Shells that start at once and remember where; a program may be set to run in them.
class RecordingShells : public ShellProcesses {
public:
    Execution launchShell(const std::filesystem::path &folder, const SessionKey &beside, ProviderID,
                          const ExecutionID &id) override {
        std::lock_guard guard(lock);
        started.push_back({folder, beside});
        ExecutionHost host = beside.machine()
                                 ? ExecutionHost::remoteTmux(*beside.machine(), "/s", "cv-shell")
                                 : ExecutionHost::tmux("/s", "cv-shell");
        return Execution(id, ProviderID::claudeCode, folder, date::fromSecondsSince1970(0),
                         ExecutionOrigin::corvane, ProcessRef::local(4000), std::nullopt, host,
                         ExecutionRole::shell, std::nullopt, std::nullopt, false);
    }
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &) override {
        return givesIO ? std::make_shared<FakeIO>() : nullptr;
    }
    void discard(const ExecutionID &) override {}
    void moveShell(const ExecutionID &, const SessionKey &) override {}
    void stop(const ExecutionID &id, core::StopMode) override {
        std::lock_guard guard(lock);
        stopped.push_back(id);
    }
    std::optional<std::filesystem::path> shellProgram(const MachineID &) override {
        return "/bin/sh";
    }
    std::filesystem::path localShellProgram() const override { return "/bin/sh"; }
    std::optional<std::filesystem::path> workingDirectory(const Execution &) override {
        return std::nullopt;
    }
    std::optional<std::string> foregroundProgram(const Execution &shell) override {
        std::lock_guard guard(lock);
        return remotePrograms.contains(shell.id()) ? std::nullopt : program;
    }
    std::optional<std::string> remoteForegroundProgram(const Execution &shell) override {
        std::lock_guard guard(lock);
        const auto found = remotePrograms.find(shell.id());
        return found != remotePrograms.end() ? found->second : program;
    }
    // Held in a tmux, here or there: none ends with the application.
    std::vector<Execution> liveShells() const override { return {}; }

    struct Start {
        std::filesystem::path folder;
        SessionKey beside;
    };
    std::mutex lock;
    std::vector<Start> started;
    std::vector<ExecutionID> stopped;
    std::optional<std::string> program;
    // Whether the shells have a terminal's input and output, which their views need.
    bool givesIO = false;
    // What runs in each listed shell on another computer: only asking that computer tells, this
    // computer's processes say nothing of it.
    std::unordered_map<ExecutionID, std::optional<std::string>> remotePrograms;
};

// The runner of the fixture: the runner tests' fakes, with shells that start.
struct ActionRunner : Runner {
    std::shared_ptr<RecordingShells> shells = std::make_shared<RecordingShells>();
    std::shared_ptr<FakeShellTerminals> shellTerminals = std::make_shared<FakeShellTerminals>();
    ActionRunner() {
        SessionRunnerServices services;
        services.launcher = launcher;
        services.processes = processes;
        services.terminals = terminals;
        services.shellProcesses = shells;
        services.shellTerminals = shellTerminals;
        services.clock = clock;
        services.sleeper = sleeper;
        services.background = &background;
        runner = std::make_unique<SessionRunner>(services);
        runner->setMachines(machines);
    }

    // The runner's parts, as a window's facets are handed them.
    ui::RunnerParts parts() const { return ui::RunnerParts::of(runner.get()); }
};

// Windows over a real store and a real session runner on fake launcher and process ports. The
// windows go first, the runner after them.
struct ActionsFixture {
    WindowFixture fixture;
    ActionRunner runner;
    std::vector<std::unique_ptr<AppModel>> windows;

    WindowContext context(bool withRunner = true) {
        WindowContext context = fixture.context();
        if (withRunner)
            context.runner = runner.runner.get();
        return context;
    }

    AppModel &window(const WindowID &id = WindowID::primary(), bool withRunner = true) {
        windows.push_back(std::make_unique<AppModel>(id, context(withRunner)));
        windows.back()->setWindows(&fixture.peers);
        return *windows.back();
    }

    ~ActionsFixture() {
        windows.clear();
        settle();
    }

    void settle() {
        for (int round = 0; round < 8; ++round) {
            fixture.settle();
            runner.settle();
        }
    }

    // A run the runner holds, as its adoption path records them at start-up: before a window
    // claims the runner's callbacks, so no window lists it on its recording.
    void recordRun(const std::string &k, int n, double launchedAt = 0,
                   std::optional<std::string> conversation = std::nullopt,
                   std::optional<ReportedActivity> activity = std::nullopt,
                   std::optional<ExitStatus> exit = std::nullopt,
                   ProviderID provider = ProviderID::claudeCode, std::string displayName = "") {
        SessionRunner::Running run{key(k), execution(n, ExecutionHost::tmux("/tmp/s", "cv-x"),
                                                     launchedAt, exit, provider)};
        run.displayName = std::move(displayName);
        run.conversationID = std::move(conversation);
        run.activity = activity;
        auto claimed = std::exchange(runner.runner->onRecorded, nullptr);
        runner.runner->record(run, key(k));
        runner.runner->onRecorded = std::move(claimed);
    }

    std::vector<std::string> openKeys() const {
        std::vector<std::string> keys;
        for (const SessionSummary &session : fixture.openSessions.sessions())
            keys.push_back(session.key().rawValue());
        return keys;
    }
};

} // namespace corvane::ui::testing
