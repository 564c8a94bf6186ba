#pragma once

#include "CorvaneUI/Views/Overview/OverviewCardView.h"
#include "CorvaneUI/Views/Overview/OverviewGridLayout.h"
#include "CorvaneUI/Views/Overview/OverviewLayoutGlide.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QSlider;

namespace corvane::ui {

// The card size slider under the grid.
class OverviewSizeBar : public QWidget {
public:
    explicit OverviewSizeBar(QWidget *parent = nullptr);
    void present(OverviewCardSize size);
    QSlider *slider() const { return slider_; }
    std::function<void(OverviewCardSize)> onSetSize;

private:
    QSlider *slider_;
    OverviewCardSize size_ = OverviewCardSize::medium;
};

// The window's overview of every open session: a scrolling grid of cards over the size bar.
// The grid keeps the card chosen with the keyboard; what the cards show and their size come
// from the window's model.
class OverviewGridView : public QWidget {
public:
    explicit OverviewGridView(QWidget *parent = nullptr);

    // How long scrolling to the card chosen with the keyboard takes.
    static constexpr int chosenGlideMilliseconds = 120;

    // Cards update in place by key; a changed size lays them out again in a short glide that
    // keeps the card at the top where it was.
    void present(const std::vector<OverviewCardPresentation> &cards, OverviewCardSize size);
    // A new showing: the keyboard's choice starts again on the card of the session the window
    // goes back to when it leaves the overview.
    void shown();

    std::function<void(const std::string &key)> onOpen;
    std::function<void(OverviewCardSize)> onSetSize;
    std::function<void()> onLeave;

    const std::optional<std::string> &chosen() const { return chosen_; }
    OverviewCardView *card(const std::string &key) const;
    std::vector<std::string> shownKeys() const { return order_; }
    QScrollArea *scrollArea() const { return scroll_; }
    OverviewSizeBar *sizeBar() const { return sizeBar_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the cards go at the grid's width, and how tall that makes the grid.
    struct Placing {
        std::vector<OverviewLayoutGlide::Place> places;
        int height = 0;
    };

    Placing placing() const;
    void layOut();
    // Lays the cards out again in a glide, scrolling along so that `top` stays at the top.
    void glideTo(const std::optional<std::string> &top);
    // Where the bar puts `top` at the top once the cards stand in their places.
    std::optional<int> scrollKeeping(const std::optional<std::string> &top,
                                     const Placing &placing) const;
    void markChosen();
    void scrollToChosen();
    void choose(OverviewGridLayout::Arrow arrow);
    std::optional<std::string> topCard() const;
    double gridWidth() const;

    QScrollArea *scroll_;
    QWidget *canvas_;
    OverviewSizeBar *sizeBar_;
    std::map<std::string, OverviewCardView *> cards_;
    std::vector<std::string> order_;
    std::vector<OverviewCardPresentation> shown_;
    OverviewCardSize size_ = OverviewCardSize::medium;
    std::optional<std::string> chosen_;
    std::optional<OverviewCardSize> pinchStart_;
    double pinchScale_ = 1;
    OverviewLayoutGlide *glide_;
    // The card the glide keeps at the top.
    std::optional<std::string> glideTop_;
};

} // namespace corvane::ui
