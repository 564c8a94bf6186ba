/*
 * Holds one notice and takes it away after a delay. post and hold both go through scheduleHide,
 * which records the deadline and starts hideLater in the single slot hide_; hold reads that
 * deadline back to find the time left. The static functions at the end derive the wording and the
 * session to resume from where the conversation now is.
 */
#include "CorvaneUI/Browser/StopNotices.h"

#include <algorithm>

namespace corvane::ui {

std::string StoppedConversation::placeInList() const {
    if (project)
        return "under " + *project + " in " + list;
    return "in " + list;
}

StopNotices::StopNotices(const WallClock &clock, Sleeper &sleeper, QObject *parent)
    : ObservableObject(parent), clock_(clock), sleeper_(sleeper) {}

void StopNotices::post(std::string text, std::optional<SessionSummary> resumable) {
    ++serial_;
    assign(latest_, std::optional(Notice{std::move(text), std::move(resumable), serial_}),
           &StopNotices::latestChanged);
    scheduleHide(duration);
}

void StopNotices::dismiss() {
    hide_.cancel();
    deadline_.reset();
    assign(latest_, std::optional<Notice>(), &StopNotices::latestChanged);
}

void StopNotices::hold(bool resting) {
    if (!latest_)
        return;
    // The deadline is left standing, so the notice's time runs on while the pointer rests.
    if (resting) {
        hide_.cancel();
        return;
    }
    // Posted at 0 the notice is due at 8: a pointer leaving at 2 gives it the 6 seconds left, one
    // leaving at 7 gives it 3 instead of 1.
    const Duration remaining = deadline_ ? Duration(*deadline_ - clock_.now()) : Duration::zero();
    scheduleHide(std::max<Duration>(remaining, afterHover));
}

void StopNotices::scheduleHide(Duration after) {
    deadline_ = clock_.now() + std::chrono::duration_cast<Date::duration>(after);
    detach(hideLater(this, hide_.begin(), after), "hiding the stop notice");
}

QCoro::Task<> StopNotices::hideLater(QPointer<StopNotices> self, Token token, Duration after) {
    Sleeper &sleeper = self->sleeper_;
    co_await sleeper.sleep(after, token);
    // A replaced or cancelled hide never takes a newer notice away.
    if (!self || !token.alive())
        co_return;
    self->assignNone(self->latest_, &StopNotices::latestChanged);
}

std::string StopNotices::text(const SessionSummary &session,
                              const std::optional<std::string> &machineName,
                              const StoppedConversation &conversation) {
    std::string text = "Stopped \u201c" + session.displayName() + "\u201d";
    if (machineName)
        text += " on " + *machineName;
    if (!conversation.exists)
        return text + ".";
    // The conversation exists but the list does not show it, so no place is named.
    if (!conversation.isInProjectList)
        return text + ". Its conversation is kept.";
    return text + ". Its conversation is " + conversation.placeInList() + ".";
}

std::optional<SessionSummary> StopNotices::resumable(const StoppedConversation &conversation) {
    if (!conversation.exists)
        return std::nullopt;
    return conversation.resumable;
}

} // namespace corvane::ui
