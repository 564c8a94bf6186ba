/*
 * Moves cards and the scroll bar together from one animated number. The animation writes the
 * `progress` property, and setProgress() works out each card's geometry and the bar's value from
 * stored start and end points. start() records those points; follow() swaps the end points without
 * restarting the clock.
 */
#include "CorvaneUI/Views/Overview/OverviewLayoutGlide.h"

#include "CorvaneUI/Views/Common/Fade.h"

#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

namespace corvane::ui {

namespace {

int partWay(int from, int to, double progress) {
    return static_cast<int>(std::lround(from + (to - from) * progress));
}

QRect partWay(const QRect &from, const QRect &to, double progress) {
    return {partWay(from.x(), to.x(), progress), partWay(from.y(), to.y(), progress),
            partWay(from.width(), to.width(), progress),
            partWay(from.height(), to.height(), progress)};
}

} // namespace

OverviewLayoutGlide::OverviewLayoutGlide(QScrollBar &bar, QObject *parent)
    : QObject(parent), bar_(bar), animation_(new QPropertyAnimation(this, "progress", this)) {
    animation_->setObjectName(QStringLiteral("overviewLayoutGlide"));
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(Fade::easeOut());
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QPropertyAnimation::finished, this, &OverviewLayoutGlide::finished);
}

bool OverviewLayoutGlide::isRunning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void OverviewLayoutGlide::start(const std::vector<Place> &places, std::optional<int> scroll) {
    // Stopping short of the end sends no finished(), so replacing a glide does not set off its
    // owner's final layout.
    animation_->stop();
    ways_.clear();
    for (const Place &place : places)
        ways_.push_back({place.card, place.card->geometry(), place.to});
    scroll_.reset();
    if (scroll)
        scroll_ = Scroll{bar_.value(), *scroll};
    progress_ = 0;
    animation_->start();
}

void OverviewLayoutGlide::follow(const std::vector<Place> &places, std::optional<int> scroll) {
    std::vector<Way> ways;
    for (const Place &place : places) {
        // A known card keeps its start and only its target changes: half way from 0, a target
        // moved from 100 to 200 turns 50 into 100. A card without a way gets equal ends and so
        // does not move.
        QRect from = place.to;
        for (const Way &way : ways_)
            if (way.card == place.card)
                from = way.from;
        ways.push_back({place.card, from, place.to});
    }
    ways_ = std::move(ways);
    if (scroll_ && scroll)
        scroll_->to = *scroll;
    setProgress(progress_);
}

void OverviewLayoutGlide::finish() {
    // Jumping to the full duration makes the animation write 1 and send finished() before this
    // returns; a mere stop() would leave the cards part way.
    if (isRunning())
        animation_->setCurrentTime(animation_->duration());
}

void OverviewLayoutGlide::setProgress(double progress) {
    progress_ = progress;
    for (const Way &way : ways_)
        if (way.card)
            way.card->setGeometry(partWay(way.from, way.to, progress));
    if (scroll_)
        bar_.setValue(partWay(scroll_->from, scroll_->to, progress));
}

} // namespace corvane::ui
