/*
 * Decides whether a window's panes stay hidden for git's first answer, with a child object of the
 * window keeping the time limit.
 */
#include "CorvaneUI/Views/Window/FrontGitWait.h"

#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QTimer>
#include <QWidget>

namespace corvane::ui {

FrontGitWait::FrontGitWait(QWidget &window, const std::function<void()> &render)
    : QObject(&window) {
    QTimer::singleShot(longestMilliseconds, this, [this, render] {
        timeUp_ = true;
        render();
    });
}

bool FrontGitWait::holds(QWidget &window, const AppModel &model,
                         const std::function<void()> &render) {
    const std::optional<SessionSummary> &front = model.tabs().openSession();
    if (!front || front->machine() || !front->workingDirectory())
        return false;
    if (model.frontGit().gitObservation())
        return false;
    // Found again on later renders that get this far, so the 1000 ms run once, from the first
    // wait; the object stays on after that, and its `timeUp_` stops further holding.
    auto *wait = window.findChild<FrontGitWait *>(QString(), Qt::FindDirectChildrenOnly);
    if (!wait)
        wait = new FrontGitWait(window, render);
    return !wait->timeUp_;
}

} // namespace corvane::ui
