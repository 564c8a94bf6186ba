#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Usage/UsageCounters.h"

#include <algorithm>

namespace corvane::ui {

SessionRunner::SessionRunner(SessionRunnerServices services, QObject *parent)
    : ObservableObject(parent), services_(std::move(services)),
      table_(std::make_unique<RunTable>()) {
    shells_ = std::make_unique<SessionShells>(services_.shellProcesses, services_.shellTerminals,
                                              *services_.background);
    // Each part is handed the parts made before it, never one made after: what a lower part
    // needs of a higher one goes through the context (this runner) or a signal of the table.
    RunnerContext &context = *this;
    auto &table = *table_;
    views_ = std::make_unique<RunViews>(table, services_.processes, *services_.terminals, *shells_,
                                        *services_.background);
    installations_ = std::make_unique<AgentInstallations>(services_.launcher, *services_.background,
                                                          services_.clock);
    reports_ = std::make_unique<RunReports>(table, services_);
    launching_ =
        std::make_unique<RunLaunching>(context, table, *views_, *installations_, services_);
    hosting_ =
        std::make_unique<RunHosting>(context, table, *views_, *installations_, *shells_, services_);
    stopping_ = std::make_unique<RunStopping>(context, table, *hosting_, *installations_, *shells_,
                                              services_);
    const RunActionParts acting{context, table, *views_, *installations_, *launching_, *stopping_};
    elsewhere_ = std::make_unique<ElsewhereSessions>(acting, services_);
    console_ = std::make_unique<ConsoleRuns>(acting, *elsewhere_, services_);
    survey_ = std::make_unique<RunSurvey>(context, table, *views_, *installations_, *reports_,
                                          *elsewhere_, *console_, services_);
    shells_->theme = [this](const SessionKey &key) { return views_->theme(key); };
    connect(table_.get(), &RunTable::writingChanged, this, [this] {
        if (onWritingChanged)
            onWritingChanged();
    });
}

SessionRunner::~SessionRunner() = default;

// --- Setters ---

void SessionRunner::setUsage(const std::shared_ptr<UsageCounters> &usage) {
    installations_->setUsage(usage);
    std::weak_ptr<UsageCounters> weak = usage;
    shells_->countUsage = [weak](const UsageWeek::Event &event) {
        if (auto counters = weak.lock())
            counters->record(event);
    };
}

// --- Queries ---

const SessionRunner::Running *SessionRunner::entry(const SessionKey &key) const {
    return table_->find(key);
}

std::optional<SessionRunner::Running> SessionRunner::running(const SessionKey &key) const {
    if (const auto *run = entry(key))
        return *run;
    return std::nullopt;
}

bool SessionRunner::isLive(const SessionKey &key) const {
    return table_->isLive(key);
}

std::vector<SessionRunner::Running> SessionRunner::liveSessions() const {
    return table_->liveSessions();
}

std::optional<SessionKey> SessionRunner::runningKey(const SessionSummary &summary) const {
    return table_->runningKey(summary);
}

std::optional<SessionKey> SessionRunner::heldKey(const SessionSummary &summary) const {
    return table_->heldKey(summary);
}

std::optional<SessionKey> SessionRunner::writerKey(const SessionSummary &summary) const {
    return table_->writerKey(summary);
}

bool SessionRunner::isStateUnknown(const Running &run) const {
    if (!run.isLive())
        return false;
    auto machine = run.session.machine();
    if (!machine)
        return false;
    auto computers = machines();
    if (!computers || !computers->isConnected(*machine))
        return true;
    return survey_->unansweredInstances().contains(run.instance());
}

bool SessionRunner::isOwnStateUnknown(const SessionSummary &summary) const {
    if (auto key = runningKey(summary))
        if (const auto *run = entry(*key))
            return isStateUnknown(*run);
    auto key = heldKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run || !run->execution.exit() ||
        run->execution.exit()->kind() != ExitStatus::Kind::connectionDropped ||
        run->execution.host().kind() != ExecutionHost::Kind::remoteDirect)
        return false;
    auto machine = run->session.machine();
    auto computers = machines();
    if (!machine || !computers || !computers->isConnected(*machine))
        return true;
    return survey_->unansweredInstances().contains(run->instance());
}

bool SessionRunner::isRunningStateUnknown(const SessionSummary &summary) const {
    return !runningKey(summary) && elsewhere_->runningElsewhere().isUnknown(summary);
}

bool SessionRunner::machineConnected(const SessionKey &key) const {
    return RunnerContext::machineConnected(key);
}

std::optional<ReportedActivity> SessionRunner::activity(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run)
        return std::nullopt;
    return table_->activityOf(*run);
}

// --- Recording ---

QCoro::Task<> SessionRunner::refreshSurvey() {
    co_await survey_->refresh();
}

void SessionRunner::record(Running run, const SessionKey &key) {
    const Running recorded = table_->insert(std::move(run), key);
    if (onRecorded)
        onRecorded(recorded);
}

} // namespace corvane::ui
