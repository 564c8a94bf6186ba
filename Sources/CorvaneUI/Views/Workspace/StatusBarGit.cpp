/*
 * Feeds the status bar's git item from the front session's git state. Each render reads the open
 * session, looks up its computer's badge, has StatusBarPresentation::git word the segment and
 * hands it to the bar's git view together with a closure that can word it again later. Window
 * activation takes a separate path: the event filter only tells FrontGit, and draws nothing
 * itself.
 */
#include "CorvaneUI/Views/Workspace/StatusBarGit.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"
#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/WallClock.h"

#include <QEvent>
#include <QPointer>

namespace corvane::ui {

// The caller need not delete the result: the bar becomes its QObject parent and destroys it.
StatusBarGit *StatusBarGit::attach(StatusBarView &bar, const Facets &facets) {
    return new StatusBarGit(bar, facets);
}

StatusBarGit::StatusBarGit(StatusBarView &bar, const Facets &facets)
    : QObject(&bar), bar_(bar), facets_(facets) {
    // Every widget of a window hears of its activation, so the bar's own events suffice.
    bar.installEventFilter(this);
    LiveUpdate::bind(this, [this] { render(); });
}

bool StatusBarGit::eventFilter(QObject *watched, QEvent *event) {
    if (watched == &bar_ && event->type() == QEvent::WindowActivate)
        facets_.frontGit.windowBecameKey();
    // The activation is noted, not consumed, so the bar still handles it.
    return QObject::eventFilter(watched, event);
}

void StatusBarGit::render() {
    const std::optional<SessionSummary> &front = facets_.tabs.openSession();
    if (!front) {
        bar_.gitView()->show(MachineGitSegment{});
        return;
    }
    // Stays empty when the session's machine has no badge, which makes StatusBarPresentation::git
    // take its path for a folder on this computer.
    std::optional<std::string> computer;
    if (const auto badge = facets_.machines.machineBadge(front->machine()))
        computer = badge->name;
    const FrontGit &git = facets_.frontGit;
    const WallClock *clock = &facets_.clock;
    const Date now = clock->now();
    // The closure is handed to the view and may be called after this object is gone, so it holds a
    // guarded pointer and answers with an empty segment then. It copies the session and computer
    // name but reads the git state and the clock anew at each call.
    QPointer<StatusBarGit> self(this);
    // Asked again every 30 seconds while a kept reading shows, so that its age moves on.
    auto present = [self, session = *front, computer, clock]() {
        if (!self)
            return MachineGitSegment{};
        const FrontGit &git = self->facets_.frontGit;
        return StatusBarPresentation::git(session, computer, git.gitKeptReading(),
                                          git.gitObservation(), clock->now());
    };
    bar_.gitView()->show(StatusBarPresentation::git(*front, computer, git.gitKeptReading(),
                                                    git.gitObservation(), now),
                         present);
}

} // namespace corvane::ui
