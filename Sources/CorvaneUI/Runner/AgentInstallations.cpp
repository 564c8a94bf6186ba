/*
 * Keeps what is known of each installed agent and holds launches and updates of the local ones
 * apart. Launches are counted from beginLaunch to endLaunch, updates are marked in updating_, and
 * neither begins while the other is under way for the same local provider. Availability that
 * arrives is passed on to the format watch and settles the runs that waited for a version to be
 * counted with. Launcher calls run off the main thread on a shared copy of the launcher, while the
 * state here changes between the waits.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"

#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "model/CorvaneError.h"

namespace corvane::ui {

AgentInstallations::AgentInstallations(std::shared_ptr<RunnerLauncher> launcher,
                                       Background &background,
                                       std::shared_ptr<const WallClock> clock, QObject *parent)
    : ObservableObject(parent), launcher_(std::move(launcher)), background_(background),
      clock_(std::move(clock)) {}

void AgentInstallations::setAvailability(
    std::unordered_map<ProviderInstance, ProviderAvailability> value) {
    assign(availability_, std::move(value), &AgentInstallations::availabilityChanged);
    // Comes after the assignment because it reads the versions back from availability_.
    availabilityDidChange();
}

void AgentInstallations::setAvailability(const ProviderInstance &instance,
                                         ProviderAvailability value) {
    // Changes a copy and hands it to the whole-map setter, so that a single answer has the same
    // follow-up as a full set.
    auto map = availability_;
    map.insert_or_assign(instance, std::move(value));
    setAvailability(std::move(map));
}

std::unordered_map<ProviderInstance, std::string> AgentInstallations::installedVersions() const {
    std::unordered_map<ProviderInstance, std::string> versions;
    for (const auto &[instance, value] : availability_)
        if (auto version = value.version())
            versions.emplace(instance, *version);
    return versions;
}

void AgentInstallations::availabilityDidChange() {
    if (formatWatch_)
        formatWatch_->installedVersions(installedVersions(), clock_->now());
    countRanOnceProbed();
}

void AgentInstallations::setFormatWatch(std::shared_ptr<FormatWatch> watch) {
    assign(formatWatch_, std::move(watch), &AgentInstallations::formatWatchChanged);
    // A watch that is set late is told at once of the versions found before it came.
    if (formatWatch_)
        formatWatch_->installedVersions(installedVersions(), clock_->now());
}

// Settles the runs countRan put aside. A provider whose version is still unknown stays in the set
// for the next change of availability.
void AgentInstallations::countRanOnceProbed() {
    for (auto it = ranBeforeProbe_.begin(); it != ranBeforeProbe_.end();) {
        auto found = availability_.find(ProviderInstance::local(*it));
        auto version = found == availability_.end() ? std::nullopt : found->second.version();
        if (!version) {
            ++it;
            continue;
        }
        if (auto counters = usage())
            counters->record(UsageWeek::Ran{*it, *version});
        // Erasing gives the next position, so the loop advances by hand only where an entry is
        // kept.
        it = ranBeforeProbe_.erase(it);
    }
}

void AgentInstallations::countRan(ProviderID provider) {
    auto found = availability_.find(ProviderInstance::local(provider));
    auto version = found == availability_.end() ? std::nullopt : found->second.version();
    if (!version) {
        ranBeforeProbe_.insert(provider);
        return;
    }
    if (auto counters = usage())
        counters->record(UsageWeek::Ran{provider, *version});
}

QCoro::Task<> AgentInstallations::reprobe(ProviderInstance instance) {
    auto launcher = launcher_;
    // Taken before the wait, so that afterwards the coroutine can tell whether this object still
    // exists before it touches a member.
    auto token = life_;
    auto job1 = [launcher, instance] {
        // Forgetting comes first, so that the question after it is not answered from what was
        // remembered.
        launcher->forgetAvailability(instance);
        return launcher->availability(instance);
    };
    auto answer = co_await offMain(background_, job1);
    if (!token.alive())
        co_return;
    setAvailability(instance, std::move(answer));
}

bool AgentInstallations::canStart(const ProviderInstance &instance) const {
    // An update concerns the local installation, so the same provider on another machine can still
    // start.
    if (instance.isLocal() && updating().contains(instance.provider))
        return false;
    auto found = availability().find(instance);
    return found != availability().end() && found->second.isInstalled();
}

// Launches of one instance may overlap and are therefore counted. A false answer counts nothing
// and must not be paired with endLaunch, which would take away another launch's count.
bool AgentInstallations::beginLaunch(const ProviderInstance &instance) {
    if (instance.isLocal() && updating_.contains(instance.provider))
        return false;
    mutate(
        launching_, [&](auto &map) { ++map[instance]; }, &AgentInstallations::launchingChanged);
    return true;
}

void AgentInstallations::endLaunch(const ProviderInstance &instance) {
    auto found = launching_.find(instance);
    if (found == launching_.end())
        return;
    mutate(
        launching_,
        [&](auto &map) {
            auto it = map.find(instance);
            // Two launches go from 2 to 1, and the last one removes the entry, so that the mere
            // presence of a key means a launch is under way.
            if (it->second <= 1)
                map.erase(it);
            else
                --it->second;
        },
        &AgentInstallations::launchingChanged);
}

bool AgentInstallations::canUpdateInstallation(ProviderID provider) const {
    if (updating().contains(provider))
        return false;
    auto local = ProviderInstance::local(provider);
    if (track(launching_, &AgentInstallations::launchingChanged).contains(local))
        return false;
    auto found = availability().find(local);
    // A provider that was never probed has no entry and cannot be updated yet.
    return found != availability().end() &&
           !std::holds_alternative<ProviderAvailability::NotInstalled>(found->second.value());
}

QCoro::Task<core::SessionLauncher::InstallationUpdateReport>
AgentInstallations::updateInstallation(ProviderID provider) {
    auto name = std::string(displayName(provider));
    if (updating_.contains(provider))
        throw CorvaneError::updateRefused(provider,
                                          "An update of " + name + " is already running.");
    auto local = ProviderInstance::local(provider);
    if (launching_.contains(local))
        throw CorvaneError::updateRefused(provider, "A " + name +
                                                        " session is starting. Update it once "
                                                        "the session is up.");
    // No wait lies between the two checks above and this mark, so no launch or other update on
    // this thread can slip in between.
    mutate(
        updating_, [&](auto &set) { set.insert(provider); }, &AgentInstallations::updatingChanged);
    auto launcher = launcher_;
    std::exception_ptr failure;
    bool refused = false;
    std::optional<core::SessionLauncher::InstallationUpdateReport> report;
    try {
        auto job2 = [launcher, provider] { return launcher->updateInstallation(provider); };
        report = co_await offMain(background_, job2);
    } catch (const CorvaneError &error) {
        refused = error.kind() == CorvaneError::Kind::updateRefused;
        // The failure is kept for later because a handler cannot contain co_await, and the probe
        // and the unmarking below must still follow.
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A refusal by the launcher skips the probe; after success or another failure the installation
    // may have changed, so it is looked at again.
    if (!refused)
        co_await reprobe(local);
    // Unmarked after the probe, so that canStart stays false until the new availability is stored.
    mutate(
        updating_, [&](auto &set) { set.erase(provider); }, &AgentInstallations::updatingChanged);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*report);
}

QCoro::Task<> AgentInstallations::checkFormats(const RunTable &table, core::LiveSurvey survey) {
    if (!formatWatch())
        co_return;
    auto token = life_;
    // Keys and ids are copied because the table may change during the waits below, which would
    // leave references into it dangling.
    std::vector<std::pair<SessionKey, ExecutionID>> candidates;
    // A run the survey did not find running (just launched, or ended but not yet recorded so)
    // is no session missing from the register.
    for (const auto &run : table.runs())
        if (run.isLive() && run.execution.host().isCorvanes() && survey.running.contains(run.id()))
            candidates.emplace_back(run.session, run.id());
    std::vector<FormatWatch::Execution> executions;
    auto launcher = launcher_;
    for (const auto &[key, id] : candidates) {
        // Looked up anew each round: a run that is gone, or replaced by another under the same
        // key, is skipped.
        const auto *run = table.find(key);
        if (!run || run->id() != id)
            continue;
        const ProviderInstance instance = run->instance();
        const Date launchedAt = run->execution.launchedAt();
        if (!pastStartup_.contains(id)) {
            auto job = [launcher, key] { return launcher->lastActivity(key); };
            auto last = co_await offMain(background_, job);
            if (!token.alive())
                co_return;
            // Activity must be later than the launch. For a run launched at 10:00, a last activity
            // of 9:58 belongs to an earlier run and proves nothing, while 10:02 marks it as past
            // startup, and later checks need not ask again.
            if (last && *last > launchedAt)
                pastStartup_.insert(id);
        }
        executions.push_back({id, instance, pastStartup_.contains(id)});
    }
    std::unordered_set<ExecutionID> live;
    // Takes in each live run, not just the candidates, so that one the survey missed this time
    // keeps its mark.
    for (const auto &run : table.runs())
        if (run.isLive())
            live.insert(run.id());
    std::erase_if(pastStartup_, [&](const ExecutionID &id) { return !live.contains(id); });
    // Fetched again, as the watch may have been replaced or removed during the waits.
    if (const auto &watch = formatWatch())
        watch->observe(survey, executions, clock_->now());
}

} // namespace corvane::ui
