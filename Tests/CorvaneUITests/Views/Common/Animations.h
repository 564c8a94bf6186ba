#pragma once

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QObject>
#include <QPropertyAnimation>

#include <vector>

namespace corvane::ui::testing {

// The property animations running under `root` (a scroll bar's glide, a widget's fade).
inline std::vector<QPropertyAnimation *> runningAnimations(const QObject &root) {
    std::vector<QPropertyAnimation *> running;
    for (QPropertyAnimation *animation : root.findChildren<QPropertyAnimation *>())
        if (animation->state() == QAbstractAnimation::Running)
            running.push_back(animation);
    return running;
}

// Takes every one of them to its end at once, as a person who waits out its tenth of a second
// sees it; answers how many there were.
inline int finishAnimations(const QObject &root) {
    const auto running = runningAnimations(root);
    for (QPropertyAnimation *animation : running)
        animation->setCurrentTime(animation->totalDuration());
    return static_cast<int>(running.size());
}

// Holds every animation still for as long as it lives: none moves with the clock, only when a
// test sets its time, so that a frame painted between two steps shows one moment of each.
class HeldAnimations : public QAnimationDriver {
public:
    HeldAnimations() { install(); }
    ~HeldAnimations() override { uninstall(); }
    HeldAnimations(const HeldAnimations &) = delete;
    HeldAnimations &operator=(const HeldAnimations &) = delete;

protected:
    // The animations' clock: it never moves.
    qint64 elapsed() const override { return 0; }
};

} // namespace corvane::ui::testing
