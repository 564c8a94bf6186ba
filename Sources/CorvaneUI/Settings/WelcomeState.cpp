/*
 * Restores the welcome and hint flags from the defaults store and writes changes back to it. The
 * constructor loads them, decide() settles a fresh state once, and finish() and the dismiss
 * methods move the flags one way. They write only when assign reports a change, so repeated calls
 * cost no store access.
 */
#include "CorvaneUI/Settings/WelcomeState.h"

#include "CorvaneUI/Platform/DefaultsStore.h"

namespace corvane::ui {

namespace {
constexpr std::string_view showMark = "show";
constexpr std::string_view doneMark = "done";
} // namespace

WelcomeState::WelcomeState(DefaultsStore *defaults, QObject *parent)
    : ObservableObject(parent), defaults_(defaults) {
    if (!defaults_)
        return;
    // Read before the notices, since loadNotice depends on both hasFinished_ and isDecided_. A
    // missing key gives not finished and not decided; a stored false gives not finished but
    // decided.
    hasFinished_ = defaults_->boolean(finishedKey).value_or(false);
    isDecided_ = defaults_->contains(finishedKey);
    isListNoteDismissed_ = defaults_->boolean(listNoteDismissedKey).value_or(false);
    showsEarlierNotice_ = loadNotice(earlierNoticeKey);
    showsPhoneNotice_ = loadNotice(phoneNoticeKey);
}

// An installation that decided its welcome before the notice keys existed gets them now: shown
// when it had finished the welcome, done when it was still in it.
bool WelcomeState::loadNotice(std::string_view key) {
    // A stored mark settles it: any text other than the show mark reads as off.
    if (auto mark = defaults_->string(key))
        return *mark == showMark;
    // While undecided nothing is written, so that decideNotice still finds the key absent and can
    // choose.
    if (!isDecided_)
        return false;
    defaults_->setString(key, hasFinished_ ? showMark : doneMark);
    return hasFinished_;
}

void WelcomeState::decideNotice(std::string_view key, bool &flag, void (WelcomeState::*signal)(),
                                bool isNewInstall) {
    // A mark already stored is kept, and the flag was loaded from it.
    if (defaults_ && defaults_->string(key))
        return;
    assign(flag, !isNewInstall, signal);
    if (defaults_)
        defaults_->setString(key, isNewInstall ? doneMark : showMark);
}

void WelcomeState::decide(bool isNewInstall) {
    if (isDecided_)
        return;
    decideNotice(earlierNoticeKey, showsEarlierNotice_, &WelcomeState::showsEarlierNoticeChanged,
                 isNewInstall);
    decideNotice(phoneNoticeKey, showsPhoneNotice_, &WelcomeState::showsPhoneNoticeChanged,
                 isNewInstall);
    // An existing installation skips the welcome: finish() sets both flags and stores true. A new
    // one is stored as decided but unfinished.
    if (!isNewInstall) {
        finish();
        return;
    }
    assign(isDecided_, true, &WelcomeState::isDecidedChanged);
    if (defaults_)
        defaults_->setBoolean(finishedKey, false);
}

void WelcomeState::finish() {
    assign(isDecided_, true, &WelcomeState::isDecidedChanged);
    if (!assign(hasFinished_, true, &WelcomeState::hasFinishedChanged))
        return;
    if (defaults_)
        defaults_->setBoolean(finishedKey, true);
}

void WelcomeState::dismissListNote() {
    if (assign(isListNoteDismissed_, true, &WelcomeState::isListNoteDismissedChanged) && defaults_)
        defaults_->setBoolean(listNoteDismissedKey, true);
}

void WelcomeState::dismissNotice(std::string_view key, bool &flag, void (WelcomeState::*signal)()) {
    if (assign(flag, false, signal) && defaults_)
        defaults_->setString(key, doneMark);
}

void WelcomeState::dismissEarlierNotice() {
    dismissNotice(earlierNoticeKey, showsEarlierNotice_, &WelcomeState::showsEarlierNoticeChanged);
}

void WelcomeState::dismissPhoneNotice() {
    dismissNotice(phoneNoticeKey, showsPhoneNotice_, &WelcomeState::showsPhoneNoticeChanged);
}

} // namespace corvane::ui
