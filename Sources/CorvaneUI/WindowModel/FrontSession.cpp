#include "CorvaneUI/WindowModel/FrontSession.h"

#include "CorvaneUI/Files/FileServices.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/MenuContributors.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>
#include <utility>

namespace corvane::ui {

FrontSession::FrontSession(Services services, const WindowID &window, Facets facets,
                           MenuContributors &menu)
    : services_(std::move(services)), window_(window), facets_(facets) {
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
        const SessionRunner *runner = self ? self->services_.runner : nullptr;
        if (runner && self->window_.isPrimary())
            state.terminalFontSize = runner->views().terminalFontSize();
    });
}

void FrontSession::follow(const SessionKey &old, const SessionSummary &next) {
    WindowTabs &tabs = facets_.tabs;
    if (!tabs.holds(old))
        return;
    facets_.tabs.forgetUse(old);
    if (tabs.isHeldElsewhere(next.key())) {
        // The other window shows the conversation now: this one gives its tab up.
        tabs.setHandingOver(old);
        tabs.setOpenSession(tabs.mostRecentlyUsed({old}));
        tabs.setHandingOver(std::nullopt);
        facets_.saving.saveWindowState();
        return;
    }
    tabs.setOpenSession(next);
    if (tabs.listSelection() == WindowTabs::KeySet{old})
        tabs.setListSelection({next.key()});
    facets_.saving.saveWindowState();
}

void FrontSession::frontFollowsItsTab() {
    const std::optional<SessionSummary> front = facets_.tabs.openSession();
    if (!front)
        return;
    const OpenSessions *open = services_.openSessions;
    if (open && open->contains(front->key()))
        return;
    const std::vector<SessionSummary> &rows = facets_.browser.rows();
    if (std::any_of(rows.begin(), rows.end(),
                    [&](const SessionSummary &row) { return row.key() == front->key(); }))
        return;
    std::optional<SessionSummary> entry = facets_.tabs.listedEntry(*front);
    if (entry && !(entry->key() == front->key()))
        follow(front->key(), *entry);
}

void FrontSession::noteOpenedFront() {
    const WindowTabs &tabs = facets_.tabs;
    SessionRunner *runner = services_.runner;
    if (runner && tabs.frontCause() == WindowTabs::FrontCause::opened && tabs.openSession())
        runner->survey().note(*tabs.openSession());
}

void FrontSession::clearScrollback() {
    const auto &front = facets_.tabs.openSession();
    SessionRunner *runner = services_.runner;
    if (!front || !runner)
        return;
    const ShellActions &shells = facets_.shellActions;
    if (const auto owner = shells.frontShellOwner();
        owner && shells.shellHasKeyboard && shells.shellHasKeyboard(*owner)) {
        if (const auto shell = runner->shells().frontShell(*owner)) {
            runner->terminals().clearScrollback(shell->id());
            return;
        }
    }
    runner->views().clearScrollback(runner->lookup().runningKey(*front).value_or(front->key()));
}

void FrontSession::stepTerminalFontSize(double by) {
    const SessionRunner *runner = services_.runner;
    if (!runner)
        return;
    facets_.layout.markFontSizeTouched();
    setTerminalFontSize(runner->views().terminalFontSize() + by);
}

void FrontSession::resetTerminalFontSize() {
    const SessionRunner *runner = services_.runner;
    if (!runner)
        return;
    facets_.layout.markFontSizeTouched();
    setTerminalFontSize(runner->terminals().defaultFontSize());
}

// Without a runner there is no terminal whose size could change.
void FrontSession::setTerminalFontSize(double size) {
    SessionRunner *runner = services_.runner;
    if (!runner)
        return;
    const double before = runner->views().terminalFontSize();
    runner->views().setTerminalFontSize(size);
    const double now = runner->views().terminalFontSize();
    // The editors take the terminals' size; the file services tell the primary window to save.
    if (FileServices *files = services_.fileServices; files && files->textSize() != now)
        files->setTextSize(now);
    if (now != before)
        facets_.saving.saveWindowState();
}

bool FrontSession::canGrowTerminalFont() const {
    const SessionRunner *runner = services_.runner;
    return runner && runner->views().terminalFontSize() < largestFontSize;
}

bool FrontSession::canShrinkTerminalFont() const {
    const SessionRunner *runner = services_.runner;
    return runner && runner->views().terminalFontSize() > smallestFontSize;
}

bool FrontSession::isDefaultTerminalFontSize() const {
    const SessionRunner *runner = services_.runner;
    return !runner || runner->views().terminalFontSize() == runner->terminals().defaultFontSize();
}

bool FrontSession::openSessionIsLive() const {
    const auto &front = facets_.tabs.openSession();
    const SessionRunner *runner = services_.runner;
    return front && runner && runner->lookup().runningKey(*front).has_value();
}

std::optional<SessionReport> FrontSession::report(const SessionSummary &session) const {
    const SessionRunner *runner = services_.runner;
    std::optional<SessionKey> key = runner ? runner->lookup().runningKey(session) : std::nullopt;
    std::optional<SessionRunner::Running> run = key ? runner->lookup().running(*key) : std::nullopt;
    if (!run)
        return std::nullopt;
    const auto &reports = runner->reports().byExecution();
    auto found = reports.find(run->id());
    return found == reports.end() ? std::nullopt : std::optional<SessionReport>(found->second);
}

std::optional<std::string> FrontSession::attachCommand(const SessionSummary &session) const {
    const SessionRunner *runner = services_.runner;
    std::optional<SessionKey> key = runner ? runner->lookup().runningKey(session) : std::nullopt;
    return key ? runner->views().attachCommand(*key) : std::nullopt;
}

void FrontSession::copyAttachCommand(const SessionSummary &session) {
    std::optional<std::string> command = attachCommand(session);
    if (command && services_.copyText)
        services_.copyText(*command);
}

} // namespace corvane::ui
