/*
 * Moves the window's front tab along when its session takes another key, and carries out the
 * actions on the front session's terminal. Session lookups go from a summary to its running key
 * through RunLookup and from there to the views or reports. Text size changes, whether stepped or
 * reset, end in setTerminalFontSize, which passes the size on to the editors and saves the window.
 * The pointers in the services may be null; an action that lacks one does nothing, and a query
 * then gives its empty answer.
 */
#include "CorvaneUI/WindowModel/FrontSession.h"

#include "CorvaneUI/Files/FileServices.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/RunnerPorts.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/MenuContributors.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>
#include <utility>

namespace corvane::ui {

// window_ is a reference, so the WindowID handed in has to outlive this object.
FrontSession::FrontSession(Services services, const WindowID &window, Facets facets,
                           MenuContributors &menu)
    : services_(std::move(services)), window_(window), facets_(facets) {
    // The menu and the saving keep these callbacks, so they hold a guarded pointer and add nothing
    // once this object is gone.
    QPointer<FrontSession> self(this);
    menu.add([self](MenuState &state) {
        if (!self)
            return;
        state.canGrowTerminalFont = self->canGrowTerminalFont();
        state.canShrinkTerminalFont = self->canShrinkTerminalFont();
        state.isDefaultTerminalFontSize = self->isDefaultTerminalFontSize();
    });
    // One size for the application: the primary window's saved state keeps it.
    facets_.saving.addContributor([self](WindowState &state) {
        // Null also when self is gone, so testing `views` first guards the read of self->window_
        // below. Windows other than the primary leave the field untouched.
        const RunViews *views = self ? self->services_.views : nullptr;
        if (views && self->window_.isPrimary())
            state.terminalFontSize = views->terminalFontSize();
    });
}

// Does nothing unless this window holds the old key, so a repeated call after the move has no
// effect.
void FrontSession::follow(const SessionKey &old, const SessionSummary &next) {
    WindowTabs &tabs = facets_.tabs;
    if (!tabs.holds(old))
        return;
    if (tabs.isHeldElsewhere(next.key())) {
        // The other window shows the conversation now: this one gives its tab up.
        tabs.relinquish(old, {old});
        return;
    }
    tabs.forgetUse(old);
    tabs.refreshFront(old, next);
    // The selection moves only when the old session was the whole of it; a selection of several
    // rows, or of another one, stays as the person made it.
    if (tabs.listSelection() == WindowTabs::KeySet{old})
        tabs.setListSelection({next.key()});
    facets_.saving.saveWindowState();
}

void FrontSession::frontFollowsItsTab() {
    // A copy, because follow() changes the tabs while it still works with the old key.
    const std::optional<SessionSummary> front = facets_.tabs.openSession();
    if (!front)
        return;
    // A key that is still open, or still among the listed rows, is valid and stays. Only a front
    // found in neither place is looked up under a new key.
    const OpenSessions *open = services_.openSessions;
    if (open && open->contains(front->key()))
        return;
    const std::vector<SessionSummary> &rows = facets_.browser.rows();
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const SessionSummary &row) { return row.key() == front->key(); }))
        return;
    std::optional<SessionSummary> entry = facets_.tabs.listedEntry(*front);
    // An entry with the front's own key is no move.
    if (entry && !(entry->key() == front->key()))
        follow(front->key(), *entry);
}

void FrontSession::noteOpenedFront() {
    const WindowTabs &tabs = facets_.tabs;
    RunSurvey *survey = services_.survey;
    // Fronts that came forward for any cause other than `opened` are not noted.
    if (survey && tabs.frontCause() == WindowTabs::FrontCause::opened && tabs.openSession())
        survey->note(*tabs.openSession());
}

void FrontSession::clearScrollback() {
    const auto &front = facets_.tabs.openSession();
    const RunLookup *lookup = services_.lookup;
    RunViews *views = services_.views;
    if (!front || !lookup || !views)
        return;
    const ShellActions &shells = facets_.shellActions;
    // The shell is chosen only if it has an owner, holds the keyboard and can be reached through
    // both services. If the owner has no front shell after all, control falls through to the
    // agent's terminal.
    if (const auto owner = shells.frontShellOwner(); owner && shells.shellHasKeyboard &&
                                                     shells.shellHasKeyboard(*owner) &&
                                                     services_.shells && services_.terminals) {
        if (const auto shell = services_.shells->frontShell(*owner)) {
            services_.terminals->clearScrollback(shell->id());
            return;
        }
    }
    // The views know a terminal by its run's key, so the session is resolved to its action target
    // first.
    views->clearScrollback(ActionTarget::of(*front, lookup).runKey());
}

void FrontSession::stepTerminalFontSize(double by) {
    const RunViews *views = services_.views;
    if (!views)
        return;
    // Marked first, so the mark is in place when setTerminalFontSize saves the window state.
    facets_.layout.markFontSizeTouched();
    setTerminalFontSize(views->terminalFontSize() + by);
}

void FrontSession::resetTerminalFontSize() {
    const RunnerTerminals *terminals = services_.terminals;
    if (!terminals)
        return;
    facets_.layout.markFontSizeTouched();
    setTerminalFontSize(terminals->defaultFontSize());
}

// Without the runs' views there is no terminal whose size could change.
void FrontSession::setTerminalFontSize(double size) {
    RunViews *views = services_.views;
    if (!views)
        return;
    const double before = views->terminalFontSize();
    views->setTerminalFontSize(size);
    // Read back because the views decide what they accept. If 40 is asked for and they stay at 32,
    // `before` and `now` are equal and nothing is saved. The editors are compared on their own, so
    // they catch up even when the terminals' size did not change.
    const double now = views->terminalFontSize();
    // The editors take the terminals' size; the file services tell the primary window to save.
    if (FileServices *files = services_.fileServices; files && files->textSize() != now)
        files->setTextSize(now);
    if (now != before)
        facets_.saving.saveWindowState();
}

bool FrontSession::canGrowTerminalFont() const {
    const RunViews *views = services_.views;
    // The limit itself is excluded: at 32 growing is off, at 31 it is on.
    return views && views->terminalFontSize() < largestFontSize;
}

bool FrontSession::canShrinkTerminalFont() const {
    const RunViews *views = services_.views;
    return views && views->terminalFontSize() > smallestFontSize;
}

bool FrontSession::isDefaultTerminalFontSize() const {
    const RunViews *views = services_.views;
    const RunnerTerminals *terminals = services_.terminals;
    // Counts as default when views or terminals are missing, since there is then nothing to reset.
    return !views || !terminals || views->terminalFontSize() == terminals->defaultFontSize();
}

bool FrontSession::openSessionIsLive() const {
    const auto &front = facets_.tabs.openSession();
    const RunLookup *lookup = services_.lookup;
    return front && lookup && lookup->runningKey(*front).has_value();
}

// Goes from session to running key, to run, to the report filed under that run's execution id; a
// gap at any step gives none. A report of an earlier run is therefore not returned for the current
// one.
std::optional<SessionReport> FrontSession::report(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    std::optional<SessionKey> key = lookup ? lookup->runningKey(session) : std::nullopt;
    std::optional<RunTable::Running> run = key ? lookup->running(*key) : std::nullopt;
    if (!run || !services_.reports)
        return std::nullopt;
    const auto &reports = services_.reports->byExecution();
    auto found = reports.find(run->id());
    return found == reports.end() ? std::nullopt : std::optional<SessionReport>(found->second);
}

std::optional<std::string> FrontSession::attachCommand(const SessionSummary &session) const {
    const RunLookup *lookup = services_.lookup;
    const RunViews *views = services_.views;
    // The key is looked up only when the views exist too, which is why the next line uses `views`
    // without testing it again.
    std::optional<SessionKey> key = lookup && views ? lookup->runningKey(session) : std::nullopt;
    return key ? views->attachCommand(*key) : std::nullopt;
}

void FrontSession::copyAttachCommand(const SessionSummary &session) {
    std::optional<std::string> command = attachCommand(session);
    // A session that is not running has no command, and copyText is then not called.
    if (command && services_.copyText)
        services_.copyText(*command);
}

} // namespace corvane::ui
