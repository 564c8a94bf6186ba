#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/ConsoleLiveState.h"
#include "CorvaneUI/Runner/ConsoleOutcomes.h"
#include "CorvaneUI/Runner/ConsoleRunningSession.h"
#include "CorvaneUI/Runner/RunActionParts.h"
#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class Background;
class RunnerLauncher;
class RunnerProcesses;
class RunnerTerminals;
class Sleeper;
struct SessionRunnerServices;
class ElsewhereSessions;

// The runner's runs as the phone console reads and drives them: their screens and keys, what
// the last survey saw of the console's own executions, and starting sessions with
// outcomes shaped for the phone. Main thread; it finds runs through the runner after every await.
class ConsoleRuns : public ObservableObject {
    Q_OBJECT

public:
    ConsoleRuns(RunActionParts parts, ElsewhereSessions &elsewhere,
                const SessionRunnerServices &services, QObject *parent = nullptr);

    QCoro::Task<std::optional<std::string>> screen(SessionKey key);
    QCoro::Task<bool> press(std::vector<core::TerminalKey> keys, SessionKey key);
    // Pastes the text and presses Enter after a pause.
    QCoro::Task<bool> submit(std::string text, SessionKey key);
    // Hangs up a run the console launched and forgets it once it ended.
    QCoro::Task<> abandonLaunch(SessionKey key);

    // Files what the survey saw of each of the console's executions.
    void noteConsoles(const std::unordered_set<ExecutionID> &executions,
                      const core::LiveSurvey &survey);
    const std::unordered_map<ExecutionID, ConsoleLiveState> &consoles() const {
        return track(consoles_, &ConsoleRuns::consolesChanged);
    }
    std::optional<ConsoleLiveState> consoleState(const ExecutionID &execution) const;

    QCoro::Task<StartOutcome> startReporting(std::filesystem::path folder,
                                             ProviderInstance instance,
                                             std::vector<UserProjectID> userProjects);

    std::vector<ConsoleRunningSession> runningClaudeSessions() const;
    std::optional<ConsoleRunningSession> runningSession(const SessionSummary &summary) const;
    std::optional<ConsoleRunningSession> session(const SessionKey &launchedAs) const;
    std::optional<ProviderAvailability> claudeAvailability() const;

Q_SIGNALS:
    void consolesChanged();

private:
    RunActionParts parts_;
    ElsewhereSessions &elsewhere_;
    std::shared_ptr<RunnerProcesses> processes_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<Sleeper> sleeper_;
    RunnerTerminals &terminals_;
    Background &background_;
    std::unordered_map<ExecutionID, ConsoleLiveState> consoles_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
