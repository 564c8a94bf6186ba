#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/LaunchRequest.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/CorvaneError.h"
#include "model/Log.h"
#include "model/ProjectKey.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class RunViews;

// Launching new and resumed sessions into the runner's table: the resumes under way, one at a
// time per session, and the last launch failure, which the application shows until it is
// dismissed. Main thread; a launch finds its run again by key after every await.
class RunLaunching : public ObservableObject {
    Q_OBJECT

public:
    using Request = LaunchRequest;
    using LaunchResult = ui::LaunchResult;

    RunLaunching(RunnerContext &context, RunTable &table, RunViews &views,
                 AgentInstallations &installations, const SessionRunnerServices &services,
                 QObject *parent = nullptr);

    // The sessions whose resume is under way.
    const std::unordered_set<SessionKey> &starting() const {
        return track(starting_, &RunLaunching::startingChanged);
    }
    const std::optional<CorvaneError> &launchFailure() const {
        return track(launchFailure_, &RunLaunching::launchFailureChanged);
    }
    void setLaunchFailure(std::optional<CorvaneError> failure);

    QCoro::Task<LaunchResult> launchReporting(Request request);
    // Launches, and files a failure as the launch failure shown.
    QCoro::Task<std::optional<SessionKey>> launch(Request request);
    QCoro::Task<std::optional<SessionKey>> startSession(std::filesystem::path folder,
                                                        ProviderInstance instance,
                                                        std::vector<UserProjectID> userProjects);
    // The line a launcher's own failure leaves in the log, in words anyone reading it may see.
    static void logFailure(const CorvaneError &error, const Logger &log);

Q_SIGNALS:
    void startingChanged();
    void launchFailureChanged();

private:
    QCoro::Task<LaunchResult> launchMarked(Request request, Token token);
    static std::string name(const Request &request);
    static std::optional<ProjectKey> project(const Request &request);

    RunnerContext &context_;
    RunTable &table_;
    RunViews &views_;
    AgentInstallations &installations_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<RunnerProcesses> processes_;
    std::shared_ptr<RunnerTerminals> terminals_;
    Background &background_;

    std::unordered_set<SessionKey> starting_;
    std::optional<CorvaneError> launchFailure_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
