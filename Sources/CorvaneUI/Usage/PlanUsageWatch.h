#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Usage/LimitMood.h"
#include "model/ExecutionID.h"
#include "model/PlanUsage.h"
#include "model/PlanUsageCheck.h"
#include "model/ProviderID.h"
#include "model/SessionReport.h"
#include "model/WallClock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::ui {

class DefaultsStore;
class FormatWatch;

// How much of each agent's plan limits is used: the readings the agents' own files give (polled)
// merged with the plan evidence running sessions relay, and the agents' usage checks, run at
// most every 15 minutes per agent and only while its files hold no fresh reading. Main thread.
class PlanUsageWatch : public ObservableObject {
    Q_OBJECT

public:
    using Readings = std::map<ProviderID, PlanUsage>;
    using Read = std::function<QCoro::Task<Readings>()>;
    using Check = std::function<QCoro::Task<std::optional<PlanUsageCheckRun>>(ProviderID)>;

    static constexpr Duration interval = std::chrono::seconds(5);
    // The least time between two checks of one agent, and the age of a stale reading.
    static constexpr double checkInterval = 900.0;
    static constexpr Duration checkTick = std::chrono::seconds(60);
    // How often the checker looks while no poll has answered yet.
    static constexpr Duration firstPollWait = std::chrono::milliseconds(500);

    // Without a store the two card settings live in memory only.
    explicit PlanUsageWatch(DefaultsStore *defaults = nullptr, QObject *parent = nullptr);
    ~PlanUsageWatch() override;

    // In the order of the agents; only agents with a reading.
    const std::vector<PlanUsage> &readings() const {
        return track(readings_, &PlanUsageWatch::readingsChanged);
    }
    const std::vector<PlanUsage> &shownReadings() const {
        return track(shownReadings_, &PlanUsageWatch::shownReadingsChanged);
    }
    const std::set<ProviderID> &hiddenProviders() const {
        return track(hidden_, &PlanUsageWatch::hiddenProvidersChanged);
    }
    bool isExpanded() const { return track(expanded_, &PlanUsageWatch::isExpandedChanged); }
    void setExpanded(bool expanded);

    // Polls now and then `every` after each poll ended, on the sleeper.
    void watch(Read read, Duration every, std::shared_ptr<Sleeper> sleeper);
    // Looks for due checks every `every` (every half second before the first poll).
    void check(Check with, Duration every, std::shared_ptr<Sleeper> sleeper,
               std::shared_ptr<const WallClock> clock);
    void stop();

    // Told about checks that answered unexpectedly; asked whether an agent's check stopped.
    void setFormatWatch(std::weak_ptr<FormatWatch> watch) { formatWatch_ = std::move(watch); }

    // The latest report of every running execution.
    virtual void observe(const std::unordered_map<ExecutionID, SessionReport> &reports);
    // A poll result, as the poller delivers it.
    void observe(Readings polled);

    void setShows(bool show, ProviderID provider);
    // The limit's mood, remembered per agent and window.
    LimitMood mood(const PlanUsage::Limit &limit, ProviderID provider, Date at);
    // Whether the agent's account has a plan with limits; absent when it cannot be told.
    std::optional<bool> hasPlan(ProviderID provider) const;
    // The agents whose usage check would be started at `now`, in order.
    std::vector<ProviderID> dueChecks(Date now) const;

Q_SIGNALS:
    void readingsChanged();
    void shownReadingsChanged();
    void hiddenProvidersChanged();
    void isExpandedChanged();

private:
    struct Relayed {
        PlanEvidence evidence;
        std::vector<PlanUsage::Limit> limits;
    };

    static QCoro::Task<> poll(QPointer<PlanUsageWatch> self, Read read, Duration every,
                              std::shared_ptr<Sleeper> sleeper, Token token);
    static QCoro::Task<> runChecks(QPointer<PlanUsageWatch> self, Check with, Duration every,
                                   std::shared_ptr<Sleeper> sleeper,
                                   std::shared_ptr<const WallClock> clock, Token token);
    void publish();
    void showReadings();
    void record(const std::optional<PlanUsageCheckRun> &run, ProviderID provider, Date at);
    bool hasStopped(ProviderID provider) const;

    DefaultsStore *defaults_;
    std::vector<PlanUsage> readings_;
    std::vector<PlanUsage> shownReadings_;
    std::set<ProviderID> hidden_;
    bool expanded_ = true;
    std::weak_ptr<FormatWatch> formatWatch_;
    TaskSlot poller_{this};
    TaskSlot checker_{this};
    bool hasPolled_ = false;
    std::map<ProviderID, Date> lastCheck_;
    std::set<ProviderID> answered_;
    std::set<ProviderID> uncheckable_;
    std::set<ProviderID> stopped_;
    Readings polled_;
    std::optional<Relayed> relayed_;
    std::map<std::string, LimitMood> moods_;
};

} // namespace corvane::ui
