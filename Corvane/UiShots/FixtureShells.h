#pragma once

#include "Runner/RunnerFixture.h"

#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/ShellPorts.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"

#include <QPointer>

#include <memory>
#include <string>
#include <unordered_map>

namespace corvane::ui {

// Shells that start at once in the folder asked for, held in a tmux that is never asked.
class FixtureShellProcesses : public ShellProcesses {
public:
    // Shells that never connect leave their pane waiting for its terminal.
    explicit FixtureShellProcesses(bool connects = true) : connects_(connects) {}

    Execution launchShell(const std::filesystem::path &folder, const SessionKey &, ProviderID,
                          const ExecutionID &id) override {
        return Execution(id, ProviderID::claudeCode, folder, date::fromSecondsSince1970(0),
                         ExecutionOrigin::corvane, ProcessRef::local(4000), std::nullopt,
                         ExecutionHost::tmux("/s", "cv-shell"), ExecutionRole::shell, std::nullopt,
                         std::nullopt, false);
    }
    // Its terminal is connected, to nothing: the picture's text stands for what it wrote.
    std::shared_ptr<core::ExecutionIO> io(const ExecutionID &) override {
        return connects_ ? std::make_shared<testing::FakeIO>() : nullptr;
    }
    void discard(const ExecutionID &) override {}
    void moveShell(const ExecutionID &, const SessionKey &) override {}
    void stop(const ExecutionID &, core::StopMode) override {}
    std::optional<std::filesystem::path> shellProgram(const MachineID &) override {
        return "/bin/bash";
    }
    std::filesystem::path localShellProgram() const override { return "/bin/bash"; }
    std::optional<std::filesystem::path> workingDirectory(const Execution &) override {
        return std::nullopt;
    }
    std::optional<std::string> foregroundProgram(const Execution &) override { return {}; }
    std::vector<Execution> liveShells() const override { return {}; }
    std::optional<std::string> remoteForegroundProgram(const Execution &) override { return {}; }

private:
    bool connects_;
};

// Each shell's terminal shows `screen` as if the shell had written it.
class FixtureShellTerminals : public ShellTerminals {
public:
    explicit FixtureShellTerminals(std::string screen) : screen_(std::move(screen)) {}
    // A pane that shows a terminal takes it as its child and deletes it with itself.
    ~FixtureShellTerminals() override {
        for (auto &[shell, view] : views_)
            delete view.data();
    }

    QObject *view(const ExecutionID &shell, std::shared_ptr<core::ExecutionIO>,
                  const TerminalTheme &) override {
        QPointer<CorvaneTerminalView> &view = views_[shell];
        if (!view) {
            view = new CorvaneTerminalView;
            view->feedNow(screen_);
        }
        return view.data();
    }
    QObject *existingView(const ExecutionID &shell) const override {
        auto found = views_.find(shell);
        return found == views_.end() ? nullptr : found->second.data();
    }
    void discard(const ExecutionID &shell) override {
        if (auto found = views_.find(shell); found != views_.end()) {
            delete found->second.data();
            views_.erase(found);
        }
    }
    void apply(const TerminalTheme &, const ExecutionID &) override {}
    TerminalTheme defaultTheme() const override { return TerminalTheme::corvaneDark(); }

private:
    std::string screen_;
    std::unordered_map<ExecutionID, QPointer<CorvaneTerminalView>> views_;
};

// A session runner over the tests' stand-in launcher, processes and terminals, with the shells
// above.
struct FixtureRunner {
    explicit FixtureRunner(Background &background, std::shared_ptr<ManualClock> clock,
                           std::string shellScreen, bool shellsConnect = true) {
        SessionRunnerServices services;
        services.launcher = std::make_shared<testing::FakeLauncher>();
        services.processes = std::make_shared<testing::FakeProcesses>();
        services.terminals = std::make_shared<testing::FakeTerminals>();
        services.shellProcesses = std::make_shared<FixtureShellProcesses>(shellsConnect);
        services.shellTerminals = std::make_shared<FixtureShellTerminals>(std::move(shellScreen));
        services.clock = clock;
        services.sleeper = std::make_shared<ManualSleeper>(*clock);
        services.background = &background;
        runner = std::make_unique<SessionRunner>(services);
    }

    std::unique_ptr<SessionRunner> runner;
};

} // namespace corvane::ui
