/*
 * Moves the window between its front session and the overview grid, and remembers where to return.
 * showOverview stores the front before clearing it; leaveOverview reopens that session, and
 * frontAssigned, run once a session is in front, drops both the request and the memory. Whether
 * the grid shows is computed from the front, the open list, the request and the welcome pane, not
 * stored.
 */
#include "CorvaneUI/WindowModel/WindowOverview.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

WindowOverview::WindowOverview(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void WindowOverview::setOverviewAsked(bool asked) {
    assign(overviewAsked_, asked, &WindowOverview::overviewAskedChanged);
}

bool WindowOverview::canShowOverview() const {
    const OpenSessions *open = services_.openSessions;
    return open && !open->sessions().empty();
}

bool WindowOverview::isShowingOverview() const {
    if (facets_.tabs.openSession() || !canShowOverview())
        return false;
    // Without a request the grid still fills an empty window, but it gives way to a welcome pane.
    return overviewAsked() || !welcomePane();
}

void WindowOverview::showOverview() {
    const OpenSessions *open = services_.openSessions;
    if (!canShowOverview())
        return;
    // A repeated request ends here, so the usage is not counted twice. A grid that shows without
    // having been asked for goes on, and the request is then recorded.
    if (isShowingOverview() && overviewAsked_)
        return;
    WindowTabs &tabs = facets_.tabs;
    if (tabs.switcherVisible())
        tabs.hideSwitcher();
    // Has to happen before clearFront empties the front. With no front, an earlier return target
    // is kept.
    if (const auto &front = tabs.openSession()) {
        overviewReturnWasListed_ = open->contains(front->key());
        assign(overviewReturn_, front, &WindowOverview::overviewReturnChanged);
    }
    // Set before the front is cleared, so that a welcome pane cannot take the grid's place once
    // the front is gone.
    setOverviewAsked(true);
    if (const AgentInstallations *installations = services_.installations)
        if (auto usage = installations->usage())
            usage->record(UsageWeek::Used{UsageWeek::Feature::overview});
    tabs.setTerminalToFocus(std::nullopt);
    facets_.opening.clearFront();
    tabs.setListSelection({});
    facets_.saving.saveWindowState();
}

std::optional<SessionSummary> WindowOverview::overviewReturnTarget() const {
    if (!isShowingOverview() || !overviewReturn_)
        return std::nullopt;
    const WindowTabs &tabs = facets_.tabs;
    std::optional<SessionSummary> candidate;
    // A session that was listed must still have an entry, perhaps under another key, or there is
    // no way back. An unlisted one falls back to the remembered copy when the tabs do not know its
    // key.
    if (overviewReturnWasListed_) {
        candidate = tabs.listedEntry(*overviewReturn_);
        if (!candidate)
            return std::nullopt;
    } else {
        candidate = tabs.session(overviewReturn_->key()).value_or(*overviewReturn_);
    }
    if (tabs.isHeldElsewhere(candidate->key()))
        return std::nullopt;
    return candidate;
}

void WindowOverview::leaveOverview() {
    if (auto target = overviewReturnTarget()) {
        // The request is not withdrawn on this path; frontAssigned does that when the session
        // becomes the front.
        if (overviewReturnWasListed_)
            facets_.opening.open(*target, false);
        else
            facets_.opening.reveal(*target);
        return;
    }
    if (isShowingOverview() && overviewAsked_)
        setOverviewAsked(false);
}

bool WindowOverview::canLeaveOverview() const {
    if (overviewReturnTarget())
        return true;
    // Without a target, leaving just withdraws the request. That changes the view only if a
    // welcome pane is there to appear; otherwise the grid would stay.
    return isShowingOverview() && overviewAsked() && welcomePane();
}

void WindowOverview::frontAssigned() {
    const auto &front = facets_.tabs.openSession();
    // An empty front is ignored, so clearing it for the overview does not undo the request just
    // made.
    if (!front)
        return;
    setOverviewAsked(false);
    if (!overviewReturn_)
        return;
    // Copied first, because the next statement empties the member.
    SessionSummary left = *overviewReturn_;
    assign(overviewReturn_, std::optional<SessionSummary>(),
           &WindowOverview::overviewReturnChanged);
    // If unlisted A was left for the overview and B is opened, A is released; coming back to A
    // keeps it.
    if (!overviewReturnWasListed_ && !(left.key() == front->key()))
        facets_.rows.releaseIfEnded(left.key());
}

std::optional<WindowOverview::PreviewCopy>
WindowOverview::copyWords(const std::optional<MachineID> &machine) const {
    if (!machine)
        return std::nullopt;
    std::optional<MachineBadge> badge;
    if (const MachinesModel *machines = services_.machines) {
        auto found = machines->badges().find(*machine);
        if (found != machines->badges().end())
            badge = found->second;
    }
    if (!badge)
        badge = MachineBadge::unknown(*machine);
    // A badge without a state, such as one the model knows nothing of, counts as not connected and
    // gets the wording for not copied yet.
    if (badge->state && badge->state->kind == core::MachineState::Kind::connected)
        return PreviewCopy{"Copying from " + badge->name + "\u2026", true};
    return PreviewCopy{MachineWording::notCopiedYet(badge->name, badge->state), false};
}

} // namespace corvane::ui
