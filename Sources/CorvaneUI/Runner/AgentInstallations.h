#pragma once

#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "model/ExecutionID.h"
#include "model/ProviderAvailability.h"
#include "model/ProviderInstance.h"
#include "model/WallClock.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvane::ui {

class FormatWatch;
class RunnerLauncher;
class RunTable;
class UsageCounters;

// The agent installations the runner starts sessions of, here and on remote computers: what
// each can do, the updates of them under way, the launches under way, and the runs counted
// against each version. Main thread; an update and a launch of one local agent exclude each
// other.
class AgentInstallations : public ObservableObject {
    Q_OBJECT

public:
    AgentInstallations(std::shared_ptr<RunnerLauncher> launcher, Background &background,
                       std::shared_ptr<const WallClock> clock, QObject *parent = nullptr);

    const std::unordered_map<ProviderInstance, ProviderAvailability> &availability() const {
        return track(availability_, &AgentInstallations::availabilityChanged);
    }
    // Stores the map and runs the change rule, even when it equals the current one.
    void setAvailability(std::unordered_map<ProviderInstance, ProviderAvailability> value);
    void setAvailability(const ProviderInstance &instance, ProviderAvailability value);
    // Asks the launcher afresh, past what it remembers.
    QCoro::Task<> reprobe(ProviderInstance instance);
    // Whether a new session of the installation can be offered now: its agent was found
    // installed and, on this computer, is not being updated. Launches under way don't count.
    bool canStart(const ProviderInstance &instance) const;

    // --- Launches under way ---

    // False while the agent's local installation is being updated.
    bool beginLaunch(const ProviderInstance &instance);
    void endLaunch(const ProviderInstance &instance);

    // --- Updates ---

    const std::unordered_set<ProviderID> &updating() const {
        return track(updating_, &AgentInstallations::updatingChanged);
    }
    bool canUpdateInstallation(ProviderID provider) const;
    // Throws CorvaneError.
    QCoro::Task<core::SessionLauncher::InstallationUpdateReport>
    updateInstallation(ProviderID provider);

    // --- Counting and format checks ---

    // Held weakly; set at start-up.
    std::shared_ptr<UsageCounters> usage() const { return usage_.lock(); }
    void setUsage(const std::shared_ptr<UsageCounters> &usage) { usage_ = usage; }
    // Counts a run of the local agent against its version, once that is known.
    void countRan(ProviderID provider);
    const std::shared_ptr<FormatWatch> &formatWatch() const {
        return track(formatWatch_, &AgentInstallations::formatWatchChanged);
    }
    // Hands the watch the versions installed now.
    void setFormatWatch(std::shared_ptr<FormatWatch> watch);
    // Hands the watch what the survey read of the runner's live runs on this application's
    // hosts that the survey found running, each marked once it did anything after its launch:
    // a run still starting up may write its files in a form of its own. The runner owns these
    // installations and is read afresh after every await.
    QCoro::Task<> checkFormats(const RunTable &table, core::LiveSurvey survey);

Q_SIGNALS:
    void availabilityChanged();
    void updatingChanged();
    void launchingChanged();
    void formatWatchChanged();

private:
    std::unordered_map<ProviderInstance, std::string> installedVersions() const;
    void availabilityDidChange();
    void countRanOnceProbed();

    std::shared_ptr<RunnerLauncher> launcher_;
    Background &background_;
    std::shared_ptr<const WallClock> clock_;
    std::unordered_map<ProviderInstance, ProviderAvailability> availability_;
    std::unordered_set<ProviderID> updating_;
    std::unordered_map<ProviderInstance, int> launching_;
    std::weak_ptr<UsageCounters> usage_;
    std::unordered_set<ProviderID> ranBeforeProbe_;
    std::shared_ptr<FormatWatch> formatWatch_;
    // The live runs seen doing something after their launch.
    std::unordered_set<ExecutionID> pastStartup_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
