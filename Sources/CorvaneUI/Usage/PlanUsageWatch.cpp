/*
 * Merges polled readings with the plan limits that sessions relay, and starts the agents' usage
 * checks when the polled readings go stale. Two coroutine loops drive it: poll hands its readings
 * to observe, while runChecks asks dueChecks what to start and passes each outcome to record. Both
 * observe overloads store their own source and end in publish, which rebuilds readings_ and then
 * shownReadings_. The loops hold a QPointer and a token and test them after awaiting a read or a
 * check. No check is due until a poll result has arrived.
 */
#include "CorvaneUI/Usage/PlanUsageWatch.h"

#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/Usage/PlanUsagePresentation.h"
#include "CorvaneUI/Usage/SecondsBetween.h"

#include "model/Log.h"

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr std::string_view expandedKey = "planUsageExpanded";

std::string hiddenKey(ProviderID provider) {
    return "planUsageHidden." + std::string(rawValue(provider));
}

// The Claude Code reading made of relayed limits, with the polled limits of other windows kept.
PlanUsage relayedReading(const PlanEvidence &evidence, const std::vector<PlanUsage::Limit> &relayed,
                         const std::optional<PlanUsage> &polled) {
    // Relayed limits come first and win over polled ones of the same window. With A relayed and A
    // and B polled, the result is the relayed A, then the polled B.
    std::vector<PlanUsage::Limit> limits = relayed;
    if (polled) {
        for (const auto &limit : polled->limits) {
            const bool isRelayed =
                std::any_of(relayed.begin(), relayed.end(), [&](const PlanUsage::Limit &own) {
                    return own.window == limit.window;
                });
            if (isRelayed)
                continue;
            PlanUsage::Limit kept = limit;
            // The merged reading carries the evidence's date, which is newer than the polled one.
            // A kept limit without its own time therefore gets the polled reading's, or it would
            // pass for as fresh as the relayed limits.
            kept.observedAt = limit.observedAt.value_or(polled->observedAt);
            limits.push_back(std::move(kept));
        }
    }
    return PlanUsage(ProviderID::claudeCode, polled ? polled->plan : std::nullopt,
                     std::move(limits), evidence.date(), PlanUsage::Source::response);
}

} // namespace

PlanUsageWatch::PlanUsageWatch(DefaultsStore *defaults, QObject *parent)
    : ObservableObject(parent), defaults_(defaults) {
    if (!defaults_)
        return;
    expanded_ = defaults_->boolean(expandedKey).value_or(true);
    for (const ProviderID provider : allProviderIDs)
        if (defaults_->boolean(hiddenKey(provider)).value_or(false))
            hidden_.insert(provider);
}

PlanUsageWatch::~PlanUsageWatch() = default;

void PlanUsageWatch::setExpanded(bool expanded) {
    if (assign(expanded_, expanded, &PlanUsageWatch::isExpandedChanged) && defaults_)
        defaults_->setBoolean(expandedKey, expanded);
}

void PlanUsageWatch::watch(Read read, Duration every, std::shared_ptr<Sleeper> sleeper) {
    detach(poll(this, std::move(read), every, std::move(sleeper), poller_.begin()),
           "polling plan usage");
}

void PlanUsageWatch::check(Check with, Duration every, std::shared_ptr<Sleeper> sleeper,
                           std::shared_ptr<const WallClock> clock) {
    detach(runChecks(this, std::move(with), every, std::move(sleeper), std::move(clock),
                     checker_.begin()),
           "checking plan usage");
}

void PlanUsageWatch::stop() {
    poller_.cancel();
    checker_.cancel();
}

QCoro::Task<> PlanUsageWatch::poll(QPointer<PlanUsageWatch> self, Read read, Duration every,
                                   std::shared_ptr<Sleeper> sleeper, Token token) {
    for (;;) {
        if (!token.alive())
            co_return;
        Readings result = co_await read();
        // The object may have been destroyed or polling stopped during the read, so a late result
        // is dropped before self is used.
        if (!self || !token.alive())
            co_return;
        self->observe(std::move(result));
        const bool slept = co_await sleeper->sleep(every, token);
        static_cast<void>(slept);
    }
}

QCoro::Task<> PlanUsageWatch::runChecks(QPointer<PlanUsageWatch> self, Check with, Duration every,
                                        std::shared_ptr<Sleeper> sleeper,
                                        std::shared_ptr<const WallClock> clock, Token token) {
    for (;;) {
        if (!token.alive() || !self)
            co_return;
        const std::vector<ProviderID> due = self->dueChecks(clock->now());
        for (const ProviderID provider : due) {
            if (!self)
                co_return;
            // Written before the check starts, so that a slow check is never started twice.
            self->lastCheck_.insert_or_assign(provider, clock->now());
            const std::optional<PlanUsageCheckRun> run = co_await with(provider);
            if (!self || !token.alive())
                co_return;
            self->record(run, provider, clock->now());
        }
        const Duration wait = self->hasPolled_ ? every : firstPollWait;
        const bool slept = co_await sleeper->sleep(wait, token);
        static_cast<void>(slept);
    }
}

void PlanUsageWatch::observe(Readings polled) {
    // Set even for an empty result: dueChecks needs to know that a poll has answered, not that it
    // found anything.
    hasPolled_ = true;
    polled_ = std::move(polled);
    publish();
}

void PlanUsageWatch::observe(const std::unordered_map<ExecutionID, SessionReport> &reports) {
    // Starting from the kept evidence lets it outlive the session that relayed it. Only a strictly
    // later date replaces it.
    std::optional<Relayed> newest = relayed_;
    for (const auto &[execution, report] : reports) {
        if (report.provider != ProviderID::claudeCode || !report.planEvidence)
            continue;
        if (!newest || report.planEvidence->date() > newest->evidence.date())
            newest = Relayed{*report.planEvidence, report.limits};
    }
    relayed_ = std::move(newest);
    publish();
}

void PlanUsageWatch::publish() {
    Readings merged = polled_;
    const auto polledClaude = polled_.find(ProviderID::claudeCode);
    const std::optional<PlanUsage> claude =
        polledClaude == polled_.end() ? std::nullopt : std::optional(polledClaude->second);
    // Relayed evidence counts only when strictly newer than the polled reading. Evidence of
    // another kind than limits removes the reading altogether: polled at 10:00 and noPlan at 10:05
    // leave Claude Code without one, until a poll brings a reading observed at 10:05 or later.
    if (relayed_ && (!claude || relayed_->evidence.date() > claude->observedAt)) {
        merged.erase(ProviderID::claudeCode);
        if (relayed_->evidence.kind() == PlanEvidence::Kind::limits)
            merged.emplace(ProviderID::claudeCode,
                           relayedReading(relayed_->evidence, relayed_->limits, claude));
    }
    std::vector<PlanUsage> readings;
    for (const ProviderID provider : allProviderIDs)
        if (auto found = merged.find(provider); found != merged.end())
            readings.push_back(found->second);
    assign(readings_, std::move(readings), &PlanUsageWatch::readingsChanged);
    showReadings();
}

void PlanUsageWatch::showReadings() {
    std::vector<PlanUsage> shown;
    for (const auto &reading : readings_)
        if (!hidden_.contains(reading.provider))
            shown.push_back(reading);
    assign(shownReadings_, std::move(shown), &PlanUsageWatch::shownReadingsChanged);
}

void PlanUsageWatch::setShows(bool show, ProviderID provider) {
    if (show != hidden_.contains(provider))
        return;
    auto hidden = hidden_;
    if (show) {
        hidden.erase(provider);
        // Removing the key is enough, since the constructor reads a missing key as not hidden.
        if (defaults_)
            defaults_->remove(hiddenKey(provider));
    } else {
        hidden.insert(provider);
        if (defaults_)
            defaults_->setBoolean(hiddenKey(provider), true);
    }
    assign(hidden_, std::move(hidden), &PlanUsageWatch::hiddenProvidersChanged);
    showReadings();
}

LimitMood PlanUsageWatch::mood(const PlanUsage::Limit &limit, ProviderID provider, Date at) {
    const std::string key = std::string(rawValue(provider)) + " " + limit.window.id();
    const auto found = moods_.find(key);
    const std::optional<LimitMood> was =
        found == moods_.end() ? std::nullopt : std::optional(found->second);
    // The earlier mood feeds into the new one, and the result becomes `was` of the next call for
    // the same agent and window. Asking for a mood therefore changes state.
    const LimitMood now = PlanUsagePresentation::mood(limit, at, was);
    moods_.insert_or_assign(key, now);
    return now;
}

std::optional<bool> PlanUsageWatch::hasPlan(ProviderID provider) const {
    const auto &all = readings();
    if (std::any_of(all.begin(), all.end(),
                    [&](const PlanUsage &reading) { return reading.provider == provider; }))
        return true;
    if (provider == ProviderID::codex || !relayed_)
        return std::nullopt;
    if (relayed_->evidence.kind() == PlanEvidence::Kind::noPlan)
        return false;
    return std::nullopt;
}

bool PlanUsageWatch::hasStopped(ProviderID provider) const {
    if (auto watch = formatWatch_.lock())
        return watch->hasStoppedUsageCheck(provider);
    return stopped_.contains(provider);
}

std::vector<ProviderID> PlanUsageWatch::dueChecks(Date now) const {
    std::vector<ProviderID> due;
    if (!hasPolled_)
        return due;
    for (const ProviderID provider : allProviderIDs) {
        // An unknown plan does not block a check, because an absent value is not equal to false.
        if (hidden_.contains(provider) || hasPlan(provider) == false ||
            uncheckable_.contains(provider) || hasStopped(provider))
            continue;
        if (auto last = lastCheck_.find(provider);
            last != lastCheck_.end() && secondsBetween(last->second, now) < checkInterval)
            continue;
        // The polled readings count here, not the merged ones, so relayed limits do not put off a
        // check. A reading 600 seconds old skips the agent; one 900 seconds old lets it through.
        if (auto reading = polled_.find(provider); reading != polled_.end()) {
            if (secondsBetween(reading->second.observedAt, now) < checkInterval)
                continue;
        } else if (answered_.contains(provider)) {
            // A check has been answered and the last poll still held no reading for the agent, so
            // it is not checked again.
            continue;
        }
        due.push_back(provider);
    }
    return due;
}

void PlanUsageWatch::record(const std::optional<PlanUsageCheckRun> &run, ProviderID provider,
                            Date at) {
    if (!run) {
        // Nothing takes a provider out of this set, so an absent run means no further checks for
        // the life of the object.
        uncheckable_.insert(provider);
        return;
    }
    const std::string agent(rawValue(provider));
    switch (run->outcome.kind) {
    // A failure changes none of the sets, so the agent can be due again once checkInterval has
    // passed since this check started.
    case PlanUsageCheckOutcome::Kind::failed:
        Log::ui().info("usage check of {} failed: {}", Log::pub(agent),
                       Log::priv(run->outcome.text));
        break;
    case PlanUsageCheckOutcome::Kind::unexpected:
        Log::ui().error("usage check of {} {} stopped: {}", Log::pub(agent),
                        Log::pub(run->version.value_or("?")), Log::priv(run->outcome.text));
        // Filled even when a FormatWatch is told, so that hasStopped still has an answer after
        // that watch is gone.
        stopped_.insert(provider);
        if (auto watch = formatWatch_.lock())
            watch->observeUsageCheckProblem(run->outcome.text, provider, run->version, at);
        break;
    case PlanUsageCheckOutcome::Kind::checked:
        // Only the fact of an answer is kept; the readings themselves arrive through a poll.
        answered_.insert(provider);
        break;
    }
}

} // namespace corvane::ui
