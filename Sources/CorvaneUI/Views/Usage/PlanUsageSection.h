#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Usage/PlanUsageCard.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class PlanUsageWatch;

// The plan-usage card at the foot of the sidebar: drawn from the card's presentation at every
// change of the readings or the fold, and half a minute after it was last drawn. A click on its
// header folds or unfolds it; nothing else of it acts.
class PlanUsageSection final : public QWidget {
public:
    // How long after it was last drawn the card is drawn again, for the ages and resets.
    static constexpr std::chrono::seconds tick{30};

    // Puts the card at the end of the sidebar column when there is a watch; none without one, or
    // without a clock and a sleeper. The column must be laid out in a QVBoxLayout.
    static PlanUsageSection *attach(std::shared_ptr<PlanUsageWatch> watch, const WallClock *clock,
                                    Sleeper *sleeper, QWidget *column);

    // `clock` tells the ages and the times to the resets, `sleeper` waits out the ticks; both
    // outlive the card.
    PlanUsageSection(std::shared_ptr<PlanUsageWatch> watch, const WallClock &clock,
                     Sleeper &sleeper, QWidget *parent = nullptr);

    const std::optional<PlanUsageCard::Card> &card() const { return card_; }
    // The fill a bar is drawn with now: on its way to the row's fill while a change glides.
    double shownFill(const std::string &rowID) const;
    // The glide under way for a row's bar; none when its fill has not changed.
    QVariantAnimation *fillGlide(const std::string &rowID) const;
    QRect headerRect() const;
    QSize sizeHint() const override;

    // Where one limit's row draws its parts: the title, the bar with the emoji beside it, and
    // the detail's lines, with the texts as cut to their room.
    struct LimitPlaces {
        QRect title;
        QString shownTitle;
        QRect gauge;
        QRectF bar;
        QRect emoji;
        std::vector<QRect> detail;
        std::vector<QString> shownDetail;
        int bottom = 0;
    };
    // Every limit row of the unfolded card at the widget's width, agent by agent.
    std::vector<LimitPlaces> limitRows() const;
    // The fonts of a row's title, its detail and its emoji.
    QFont limitTitleFont() const;
    QFont limitDetailFont() const;
    QFont emojiFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Where each part of the card goes at the widget's width.
    struct Placed {
        QRect rect;
        std::string help;
    };
    struct Layout {
        int height = 0;
        QRect background;
        QRect header;
        bool summaryWithMarks = true;
        std::vector<Placed> helps;
    };

    void render();
    // Draws the card again once a tick has passed, unless it was drawn again before.
    static QCoro::Task<> redrawAfterTick(QPointer<PlanUsageSection> self, Sleeper *sleeper,
                                         Token token);
    void followFills();
    Layout layOut(int width) const;
    LimitPlaces placeLimit(const PlanUsageCard::Row &row, int left, int top, int width) const;
    const std::vector<std::string> &detailFor(const PlanUsageCard::Row &row, int width) const;
    int summaryWidth(bool marks) const;
    void paintHeader(QPainter &painter, const Layout &layout) const;
    void paintAgents(QPainter &painter, const Layout &layout) const;

    std::shared_ptr<PlanUsageWatch> watch_;
    const WallClock &clock_;
    Sleeper &sleeper_;
    std::optional<PlanUsageCard::Card> card_;
    // The wait for the next tick: every drawing begins it anew.
    TaskSlot ticking_{this};
    // Each bar's fill by row: the one presented and the one drawn while it glides there.
    struct Fill {
        double target = 0;
        double shown = 0;
        QVariantAnimation *glide = nullptr;
    };
    std::map<std::string, Fill> fills_;
};

} // namespace corvane::ui
