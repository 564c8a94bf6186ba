/*
 * Builds the parts of the session runner over one shared run table, wires the callbacks that run
 * against the construction order, and passes recorded runs on to the outside. Parts act on the
 * table by reference and reach this object as their context, so `record` and `refreshSurvey` are
 * how a lower part gets at the table's insert and at the survey made after it.
 */
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Usage/UsageCounters.h"

#include <algorithm>

namespace corvane::ui {

SessionRunner::SessionRunner(SessionRunnerServices services, QObject *parent)
    : ObservableObject(parent), services_(std::move(services)),
      table_(std::make_unique<RunTable>()) {
    // The shells come before the views, which keep a reference to them. The background and
    // terminals are dereferenced during construction, so neither may be null.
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
    stopping_ = std::make_unique<RunStopping>(context, table, *views_, *reports_, *hosting_,
                                              *installations_, *shells_, services_);
    // Bundles references to parts that already exist, so it can be formed only once launching and
    // stopping are made.
    const RunActionParts acting{context, table, *views_, *installations_, *launching_, *stopping_};
    elsewhere_ = std::make_unique<ElsewhereSessions>(acting, services_);
    console_ = std::make_unique<ConsoleRuns>(acting, *elsewhere_, services_);
    survey_ = std::make_unique<RunSurvey>(context, table, *views_, *installations_, *reports_,
                                          *elsewhere_, *console_, services_);
    lookup_ = std::make_unique<RunLookup>(context, table, *survey_, *elsewhere_);
    resuming_ = std::make_unique<RunResuming>(acting, *lookup_, *elsewhere_, services_);
    // Closes the loop between the two: the views were built over the shells, so the shells get
    // their way back to the views' themes only now.
    shells_->theme = [this](const SessionKey &key) { return views_->theme(key); };
    // The callback is looked up at each signal, so it may be set or replaced after construction;
    // an empty one is skipped.
    connect(table_.get(), &RunTable::writingChanged, this, [this] {
        if (onWritingChanged)
            onWritingChanged();
    });
}

// Defined here, where the parts' headers are included, because destroying them through their
// owning pointers needs complete types.
SessionRunner::~SessionRunner() = default;

// --- Setters ---

void SessionRunner::setUsage(const std::shared_ptr<UsageCounters> &usage) {
    installations_->setUsage(usage);
    // The shells' callback holds the counters weakly and so does not prolong their life; once they
    // are gone, or if null was given, events are dropped.
    std::weak_ptr<UsageCounters> weak = usage;
    shells_->countUsage = [weak](const UsageWeek::Event &event) {
        if (auto counters = weak.lock())
            counters->record(event);
    };
}

// --- Resuming, for the parts that ask through the context ---

// --- Recording ---

QCoro::Task<> SessionRunner::refreshSurvey() {
    co_await survey_->refresh();
}

void SessionRunner::record(Running run, const SessionKey &key) {
    // The table may add an end that arrived before the run, so the callback gets the run as
    // recorded and not the argument. It is a copy, which stays valid even if the callback edits
    // the table.
    const Running recorded = table_->insert(std::move(run), key);
    if (onRecorded)
        onRecorded(recorded);
}

} // namespace corvane::ui
