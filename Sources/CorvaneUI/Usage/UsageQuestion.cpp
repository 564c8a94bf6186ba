/*
 * Picks one window to ask whether usage may be shared, and decides whether the question is up
 * there. windowAppeared makes the choice, isUp tests the conditions on each call, and answer
 * passes the reply to UsageCounters and clears the window.
 */
#include "CorvaneUI/Usage/UsageQuestion.h"

#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Usage/UsageCounters.h"

namespace corvane::ui {

UsageQuestion::UsageQuestion(AppUpdates &updates, UsageCounters &usage, QObject *parent)
    : ObservableObject(parent), updates_(updates), usage_(usage) {}

void UsageQuestion::windowAppeared(const WindowID &window) {
    // Only the first window to appear gets a chance, even if the question does not apply then.
    if (std::exchange(decided_, true))
        return;
    updates_.refresh();
    if (std::holds_alternative<AppUpdates::Available>(updates_.availability()) &&
        updates_.checksAutomatically() && !usage_.questionAnswered())
        assign(window_, std::optional(window), &UsageQuestion::windowChanged);
}

bool UsageQuestion::isUp(const WindowID &window) const {
    const auto &chosen = this->window();
    if (!chosen || !(*chosen == window))
        return false;
    if (usage_.questionAnswered())
        return false;
    // Once up, the question stays until answered; the updater's window and a held quit only delay
    // its first showing.
    if (hasGoneUp())
        return true;
    return !updates_.isShowingUpdaterWindow() && !heldForQuit();
}

void UsageQuestion::answer(bool share) {
    usage_.answerQuestion(share);
    assign(window_, std::optional<WindowID>(), &UsageQuestion::windowChanged);
}

void UsageQuestion::setHasGoneUp() {
    assign(hasGoneUp_, true, &UsageQuestion::hasGoneUpChanged);
}

void UsageQuestion::setHeldForQuit(bool held) {
    assign(heldForQuit_, held, &UsageQuestion::heldForQuitChanged);
}

} // namespace corvane::ui
