/*
 * Answers what the views ask about the session in front, from the runner's parts and the window's
 * facets, and keeps no copy of any answer. A public getter first records a read of `changed` with
 * the caller's tracker, then computes under a quiet one. The Now methods compute without
 * recording, so that answers can build on each other and readAll can run them inside the
 * constructor's binding, which sends `changed` when something they read has changed. Whatever a
 * getter newly reads must therefore be read in readAll too, or the views will not hear of it.
 */
#include "CorvaneUI/WindowModel/RunController.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/ReadTracker.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/WindowModel/FrontSession.h"
#include "CorvaneUI/WindowModel/SessionRestart.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <memory>

namespace corvane::ui {

namespace {

// Runs `compute` under a tracker of its own, so that the reads of the parts stay out of the
// caller's: the caller watches the controller's signal instead.
template <class Compute> decltype(auto) quietly(Compute compute) {
    ReadTracker quiet;
    // The `decltype(auto)` return passes a reference on as a reference, so session() hands out the
    // tabs' own optional and not a copy that dies with the call.
    return compute();
}

} // namespace

RunController::RunController(Parts parts, Facets facets, QObject *parent)
    : ObservableObject(parent), parts_(parts), facets_(facets) {
    // Watches everything the answers read; the first reading only learns what that is.
    auto first = std::make_shared<bool>(true);
    // The reading is repeated on every pass because what it touches varies: with no session open
    // it stops at the tabs, and only a later pass, with a session, reaches the runner's parts.
    LiveUpdate::bind(this, [this, first] {
        readAll();
        if (!*first)
            Q_EMIT changed();
        *first = false;
    });
}

// Must be called before quietly(), since inside it the current tracker is the quiet one and the
// caller would learn nothing. Outside any tracked read there is no tracker, and this does nothing.
void RunController::noteRead() const {
    if (ReadTracker *tracker = ReadTracker::current())
        tracker->record(this, QMetaMethod::fromSignal(&RunController::changed));
}

// The results are thrown away; only the reads count. An early return in one of these methods loses
// nothing, as the value that decided it has been read by then and a change to it brings a new
// pass.
void RunController::readAll() const {
    const auto &session = facets_.tabs.openSession();
    if (!session)
        return;
    runKeyNow();
    isStateUnknownNow();
    exitNow();
    terminalViewNow();
    appearanceNow();
    resumeBlockedReasonNow();
    reportNow();
    hasPlanNow();
    machineHomeNow();
    // These answers have no Now method, so their sources are read directly. isRunning needs no
    // line of its own: isStateUnknownNow already asks for the running key.
    if (parts_.lookup)
        parts_.lookup->activity(*session);
    facets_.machines.machineBadge(session->machine());
    facets_.resuming.restarting();
    facets_.resuming.resumeRequested();
}

// --- The session and its run ---

const std::optional<SessionSummary> &RunController::session() const {
    noteRead();
    return quietly(
        [this]() -> const std::optional<SessionSummary> & { return facets_.tabs.openSession(); });
}

// Makes no noteRead call of its own, because session() records the read.
std::string RunController::title() const {
    const auto &shown = session();
    return shown ? shown->displayName() : std::string();
}

std::optional<SessionKey> RunController::runKey() const {
    noteRead();
    return quietly([this] { return runKeyNow(); });
}

std::optional<SessionKey> RunController::runKeyNow() const {
    const auto &session = facets_.tabs.openSession();
    if (!session || !parts_.lookup)
        return std::nullopt;
    // The held run's key wins because a run may be filed under another key than its session: with
    // a run held under A for a session keyed B the answer is A, and with no held run it is B.
    return parts_.lookup->heldKey(*session).value_or(session->key());
}

bool RunController::isRunning() const {
    noteRead();
    return quietly([this] {
        const auto &session = facets_.tabs.openSession();
        return session && parts_.lookup && parts_.lookup->runningKey(*session).has_value();
    });
}

bool RunController::isStateUnknown() const {
    noteRead();
    return quietly([this] { return isStateUnknownNow(); });
}

bool RunController::isStateUnknownNow() const {
    const auto &session = facets_.tabs.openSession();
    if (!session || !parts_.lookup)
        return false;
    const RunLookup &lookup = *parts_.lookup;
    // A run here settles the question by its own state; the other instances are not asked.
    if (lookup.runningKey(*session))
        return lookup.isOwnStateUnknown(*session);
    // Not running here: unknown only while another instance holding it stays silent.
    const bool silentElsewhere =
        parts_.elsewhere && parts_.elsewhere->runningElsewhere().isUnknown(*session);
    return silentElsewhere || lookup.isOwnStateUnknown(*session);
}

std::optional<ReportedActivity> RunController::activity() const {
    noteRead();
    return quietly([this]() -> std::optional<ReportedActivity> {
        const auto &session = facets_.tabs.openSession();
        if (!session || !parts_.lookup)
            return std::nullopt;
        return parts_.lookup->activity(*session);
    });
}

std::optional<ExitStatus> RunController::exit() const {
    noteRead();
    return quietly([this] { return exitNow(); });
}

// Looks the run up under runKeyNow, so a run filed under another key than the session's is found
// too. A key without a run gives none, just as a run that has not exited does.
std::optional<ExitStatus> RunController::exitNow() const {
    const auto key = runKeyNow();
    if (!key || !parts_.lookup)
        return std::nullopt;
    const auto run = parts_.lookup->running(*key);
    return run ? run->execution.exit() : std::nullopt;
}

// --- Its computer ---

std::optional<MachineBadge> RunController::machineBadge() const {
    noteRead();
    return quietly([this]() -> std::optional<MachineBadge> {
        const auto &session = facets_.tabs.openSession();
        return session ? facets_.machines.machineBadge(session->machine()) : std::nullopt;
    });
}

std::optional<std::string> RunController::machineName() const {
    noteRead();
    return quietly([this]() -> std::optional<std::string> {
        const auto &session = facets_.tabs.openSession();
        return session ? facets_.machines.machineName(session->machine()) : std::nullopt;
    });
}

std::optional<std::string> RunController::machineHome() const {
    noteRead();
    return quietly([this] { return machineHomeNow(); });
}

std::optional<std::string> RunController::machineHomeNow() const {
    const auto &session = facets_.tabs.openSession();
    if (!session || !parts_.computers)
        return std::nullopt;
    const auto badge = facets_.machines.machineBadge(session->machine());
    // No badge means no home folder either, so this computer's own home is never given here.
    if (!badge)
        return std::nullopt;
    const auto &homes = parts_.computers->homes();
    const auto found = homes.find(badge->machine);
    return found == homes.end() ? std::nullopt : std::optional(found->second);
}

// --- Reports ---

std::optional<SessionReport> RunController::report() const {
    noteRead();
    return quietly([this] { return reportNow(); });
}

std::optional<SessionReport> RunController::reportNow() const {
    const auto &session = facets_.tabs.openSession();
    return session ? facets_.front.report(*session) : std::nullopt;
}

std::optional<bool> RunController::hasPlan() const {
    noteRead();
    return quietly([this] { return hasPlanNow(); });
}

// None is not the same as false: without a report, the reports part or the plan usage, the
// question stays open.
std::optional<bool> RunController::hasPlanNow() const {
    const auto shown = reportNow();
    if (!shown || !parts_.reports || !parts_.reports->planUsage())
        return std::nullopt;
    return parts_.reports->planUsage()->hasPlan(shown->provider);
}

// --- Terminal ---

QObject *RunController::terminalView() const {
    noteRead();
    return quietly([this] { return terminalViewNow(); });
}

QObject *RunController::terminalViewNow() const {
    // Views are looked up by the run's key, while appearanceNow passes the session itself.
    const auto key = runKeyNow();
    return key && parts_.views ? parts_.views->terminalView(*key) : nullptr;
}

std::optional<TerminalAppearance> RunController::appearance() const {
    noteRead();
    return quietly([this] { return appearanceNow(); });
}

std::optional<TerminalAppearance> RunController::appearanceNow() const {
    const auto &session = facets_.tabs.openSession();
    if (!session || !parts_.views)
        return std::nullopt;
    return parts_.views->terminalAppearance(*session);
}

// --- Resuming ---

std::optional<std::string> RunController::resumeBlockedReason() const {
    noteRead();
    return quietly([this] { return resumeBlockedReasonNow(); });
}

std::optional<std::string> RunController::resumeBlockedReasonNow() const {
    const auto &session = facets_.tabs.openSession();
    // None also comes back without a session or a runner, so by itself it does not promise that a
    // resume can go ahead.
    if (!session || !parts_.resuming)
        return std::nullopt;
    return parts_.resuming->resumeBlockedReason(*session);
}

bool RunController::isRestarting() const {
    noteRead();
    return quietly([this] {
        const auto &session = facets_.tabs.openSession();
        // The resuming facet files its sessions under their own key, not under runKey; the two can
        // differ.
        return session && facets_.resuming.restarting().contains(session->key());
    });
}

bool RunController::isResumeRequested() const {
    noteRead();
    return quietly([this] {
        const auto &session = facets_.tabs.openSession();
        return session && facets_.resuming.resumeRequested().contains(session->key());
    });
}

void RunController::resume() {
    // The lambda returns by value, so `shown` is a copy and stays valid even if the resume changes
    // which session is in front.
    const auto shown = quietly([this] { return facets_.tabs.openSession(); });
    if (shown)
        facets_.resuming.resume(*shown, std::nullopt);
}

void RunController::startAgain() {
    const auto shown = quietly([this] { return facets_.tabs.openSession(); });
    if (shown)
        facets_.restarts.startAgain(*shown);
}

// Calls no noteRead: the target is resolved for one moment, and a tracked caller is not tied to
// later changes of the runs.
ActionTarget RunController::target(const SessionSummary &session) const {
    return quietly([&] { return ActionTarget::of(session, parts_.lookup); });
}

void RunController::resume(const ActionTarget &target, std::filesystem::path folder) {
    facets_.resuming.resume(target, std::move(folder));
}

} // namespace corvane::ui
