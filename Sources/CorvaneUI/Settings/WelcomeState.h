/*
 * Exposes the welcome and hint flags as Qt properties, each with a change signal of its own. A
 * caller settles an undecided state with decide(), then ends the welcome with finish() and each
 * hint with its dismiss method. The getters answer from the fields; the store is there to restore
 * them at the next launch.
 */
#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <string_view>

namespace corvane::ui {

class DefaultsStore;

// Where the user stands with the first-run welcome and the three one-time hints, remembered
// across launches in four user-defaults keys. One per application, main thread only.
class WelcomeState : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY hasFinishedChanged)
    Q_PROPERTY(bool isDecided READ isDecided NOTIFY isDecidedChanged)
    Q_PROPERTY(bool isListNoteDismissed READ isListNoteDismissed NOTIFY isListNoteDismissedChanged)
    Q_PROPERTY(bool showsEarlierNotice READ showsEarlierNotice NOTIFY showsEarlierNoticeChanged)
    Q_PROPERTY(bool showsPhoneNotice READ showsPhoneNotice NOTIFY showsPhoneNoticeChanged)
public:
    static constexpr std::string_view finishedKey = "Welcome.Finished";
    static constexpr std::string_view listNoteDismissedKey = "Welcome.ListNoteDismissed";
    static constexpr std::string_view earlierNoticeKey = "Welcome.EarlierNotice";
    static constexpr std::string_view phoneNoticeKey = "Welcome.PhoneNotice";

    // Without a store the flags live in memory only and start finished with every hint off.
    explicit WelcomeState(DefaultsStore *defaults, QObject *parent = nullptr);

    // Each getter must hand track the signal that assign emits for the same field, or a change
    // would be announced under the wrong name.
    bool hasFinished() const { return track(hasFinished_, &WelcomeState::hasFinishedChanged); }
    bool isDecided() const { return track(isDecided_, &WelcomeState::isDecidedChanged); }
    bool isListNoteDismissed() const {
        return track(isListNoteDismissed_, &WelcomeState::isListNoteDismissedChanged);
    }
    bool showsEarlierNotice() const {
        return track(showsEarlierNotice_, &WelcomeState::showsEarlierNoticeChanged);
    }
    bool showsPhoneNotice() const {
        return track(showsPhoneNotice_, &WelcomeState::showsPhoneNoticeChanged);
    }

    // Has an effect only while undecided. A second call, or one without a store, changes nothing,
    // since isDecided_ is then already true.
    void decide(bool isNewInstall);
    void finish();
    void dismissListNote();
    void dismissEarlierNotice();
    void dismissPhoneNotice();

Q_SIGNALS:
    void hasFinishedChanged();
    void isDecidedChanged();
    void isListNoteDismissedChanged();
    void showsEarlierNoticeChanged();
    void showsPhoneNoticeChanged();

private:
    // Returns the flag for a notice key, and may write the key while doing so.
    bool loadNotice(std::string_view key);
    void decideNotice(std::string_view key, bool &flag, void (WelcomeState::*signal)(),
                      bool isNewInstall);
    void dismissNotice(std::string_view key, bool &flag, void (WelcomeState::*signal)());

    // May be null; used here but not owned.
    DefaultsStore *defaults_;
    // These initial values stand when there is no store; with one, the constructor overwrites all
    // five.
    bool hasFinished_ = true;
    bool isDecided_ = true;
    bool isListNoteDismissed_ = true;
    bool showsEarlierNotice_ = false;
    bool showsPhoneNotice_ = false;
};

} // namespace corvane::ui
