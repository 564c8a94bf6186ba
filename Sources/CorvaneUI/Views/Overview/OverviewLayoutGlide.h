#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>
#include <vector>

class QPropertyAnimation;
class QScrollBar;
class QWidget;

namespace corvane::ui {

// Lays the overview's cards out anew after the card size changed, easing out over 0.18 s: each
// card moves and grows or shrinks from where it stands to its new place, and the grid's scroll
// goes along in step, so that the card that was at the top stays there all the way.
class OverviewLayoutGlide : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress)

public:
    static constexpr int milliseconds = 180;

    // Where one card goes.
    struct Place {
        QWidget *card = nullptr;
        QRect to;
    };

    // `bar` scrolls the grid.
    OverviewLayoutGlide(QScrollBar &bar, QObject *parent);

    // From where the cards stand now to `places`, and the bar from its value to `scroll` when
    // one is given. A glide under way gives way, the cards going on from where it left them.
    void start(const std::vector<Place> &places, std::optional<int> scroll);
    // The grid was laid out again while gliding: the glide goes on to the new places (a card
    // new to it stands there at once) and the new scroll.
    void follow(const std::vector<Place> &places, std::optional<int> scroll);
    // Puts the cards and the scroll where the glide ends.
    void finish();
    bool isRunning() const;

    double progress() const { return progress_; }
    void setProgress(double progress);

Q_SIGNALS:
    // The cards stand where the glide took them.
    void finished();

private:
    struct Way {
        QPointer<QWidget> card;
        QRect from;
        QRect to;
    };
    struct Scroll {
        int from = 0;
        int to = 0;
    };

    QScrollBar &bar_;
    QPropertyAnimation *animation_;
    std::vector<Way> ways_;
    std::optional<Scroll> scroll_;
    double progress_ = 1;
};

} // namespace corvane::ui
