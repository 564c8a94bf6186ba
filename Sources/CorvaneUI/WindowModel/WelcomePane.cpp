/*
 * Settles whether this window shows the welcome, then works out what goes on it: rows, agents, a
 * session to continue and the folders opened beside it. The verdict lives in WelcomeState, not in
 * the pane, so decideWelcome writes it and the const methods read it back on each call. Once the
 * verdict is in, decideWelcome opens the newest folders; called earlier, that step does nothing.
 */
#include "CorvaneUI/WindowModel/WelcomePane.h"

#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/AgentInstallations.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "model/Log.h"

namespace corvane::ui {

namespace {

constexpr std::size_t mostFolders = 3;
constexpr std::size_t mostSessions = 8;

// A group without a project counts as local; otherwise its project must name no machine.
bool isLocal(const ProjectGroup &group) {
    return !group.project || !group.project->machine;
}

} // namespace

WelcomePane::WelcomePane(Services services, Facets facets) : services_(services), facets_(facets) {}

QCoro::Task<> WelcomePane::decideWelcome() {
    // The pane may be destroyed while the store is asked, so self is checked after the wait before
    // anything of the pane is used.
    QPointer<WelcomePane> self(this);
    WelcomeState *welcome = services_.welcome;
    if (!welcome || welcome->isDecided())
        co_return;
    core::SessionStore *store = services_.store;
    // Captures the store pointer and not the pane, because it runs off the main thread.
    auto ask = [store] { return store->hasOpenedAnySession(); };
    bool opened = false;
    try {
        opened = co_await offMain(*services_.background, std::move(ask));
    } catch (const std::exception &error) {
        Log::ui().error("asking whether this install is new failed: {}",
                        Log::priv(std::string(error.what())));
        // A failed read ends the welcome, so that welcomePane answers none instead of staying at
        // waiting.
        if (self)
            welcome->finish();
        co_return;
    }
    // Another caller may have decided during the wait; the first verdict stands.
    if (!self || welcome->isDecided())
        co_return;
    const RunLookup *lookup = self->services_.lookup;
    // A run already going counts as use: with no session opened but one run present, the verdict
    // is false. Without a lookup the store's answer decides alone.
    welcome->decide(!opened && (!lookup || lookup->running().empty()));
    self->openNewestFoldersForWelcome();
}

WelcomePane::Pane WelcomePane::welcomePane() const {
    const WelcomeState *welcome = services_.welcome;
    if (!welcome || welcome->hasFinished())
        return Pane::none;
    return welcome->isDecided() ? Pane::welcome : Pane::waiting;
}

std::shared_ptr<const WelcomeRows> WelcomePane::welcomeRows() const {
    const SessionBrowserModel &browser = facets_.browser;
    // The last result goes in as well, which is how an unchanged list avoids a rebuild.
    madeRows_ =
        WelcomeRows::of(browser.rowIndex()->sharedRows(), browser.sharedGroups(), madeRows_);
    return madeRows_;
}

bool WelcomePane::showsWelcomeListNote() const {
    const WelcomeState *welcome = services_.welcome;
    return welcome && welcome->isDecided() && !welcome->hasFinished() &&
           !welcome->isListNoteDismissed() && !welcomeRows()->rows().empty();
}

bool WelcomePane::welcomeSessionsOutliveTheApp() const {
    const RunHosting *hosting = services_.hosting;
    return !hosting || !hosting->hostingNotice();
}

std::optional<SessionSummary> WelcomePane::welcomeContinueTarget() const {
    const RunLookup *lookup = services_.lookup;
    const RunResuming *resuming = services_.resuming;
    const ElsewhereSessions *elsewhere = services_.elsewhere;
    if (!lookup || !resuming || !elsewhere)
        return std::nullopt;
    // Keeps the rows alive while newest points into them; the caller gets a copy.
    const auto rows = welcomeRows();
    const RunResuming::ResumeCheck canResume = resuming->resumeCheck();
    const SessionSummary *newest =
        rows->mostRecent([lookup, &canResume, elsewhere](const SessionSummary &row) {
            if (row.project() && row.project()->isMissing)
                return false;
            if (!canResume(row))
                return false;
            // A session running elsewhere is refused unless it also runs here.
            return lookup->runningKey(row) || !elsewhere->runningElsewhere().contains(row);
        });
    if (!newest)
        return std::nullopt;
    return *newest;
}

// Takes local groups in the given order and stops at the first that does not fit, so a smaller
// later one is not pulled forward. Sizes 3, 4 and 2 give two folders, since 7 + 2 passes 8. A
// first group of 10 is taken regardless, and the next local one then ends the walk.
std::set<ProjectKey> WelcomePane::newestFolders(const std::vector<ProjectGroup> &groups) {
    std::set<ProjectKey> taken;
    std::size_t sessions = 0;
    for (const ProjectGroup &group : groups) {
        if (!isLocal(group))
            continue;
        if (!taken.empty()) {
            if (taken.size() >= mostFolders)
                break;
            if (sessions + group.sessions.size() > mostSessions)
                break;
        }
        sessions += group.sessions.size();
        taken.insert(group.id);
    }
    return taken;
}

void WelcomePane::openNewestFoldersForWelcome() {
    const WelcomeState *welcome = services_.welcome;
    if (!welcome || !welcome->isDecided() || welcome->hasFinished())
        return;
    std::vector<ProjectGroup> shown;
    for (const EarlierFolds::TieredGroup &group : facets_.folds.listLayout().current)
        shown.push_back(group.shown);
    assign(welcomeOpenedGroups_, newestFolders(shown), &WelcomePane::welcomeOpenedGroupsChanged);
}

namespace {
// The checks run in order of precedence: an update under way hides whatever availability was known
// before. Checking stands both for absent installations and for a provider with no entry yet.
WelcomePresentation::Agent agentHere(const AgentInstallations *installations, ProviderID provider) {
    using Agent = WelcomePresentation::Agent;
    if (!installations)
        return Agent::checking();
    if (installations->updating().contains(provider))
        return Agent::updating();
    const auto &known = installations->availability();
    const auto found = known.find(ProviderInstance{std::nullopt, provider});
    if (found == known.end())
        return Agent::checking();
    const ProviderAvailability &availability = found->second;
    if (availability.isInstalled())
        return Agent::installed(availability.version());
    if (auto reason = availability.unusableReason())
        return Agent::unusable(*reason);
    return Agent::notFound();
}
} // namespace

WelcomePresentation WelcomePane::welcomePresentation() const {
    WelcomePresentation presentation;
    presentation.here = welcomeRows();
    const IndexStatus *index = services_.indexStatus;
    // Without an index the list counts as not settled.
    presentation.hasSettled = index && index->hasSettled();
    for (ProviderID provider : allProviderIDs)
        presentation.agents.emplace(provider, agentHere(services_.installations, provider));
    return presentation;
}

void WelcomePane::showWelcome() {
    setWelcomeSheetVisible(true);
}

void WelcomePane::setWelcomeSheetVisible(bool visible) {
    assign(welcomeSheetVisible_, visible, &WelcomePane::welcomeSheetVisibleChanged);
}

} // namespace corvane::ui
