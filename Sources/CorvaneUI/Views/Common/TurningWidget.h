#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace corvane::ui {

// A widget that draws something turning, such as a busy spinner: it is given a frame every
// `SpinnerDrawing::frameMilliseconds` while it is on screen and has something to turn, and no
// timer runs otherwise (hidden, in a hidden window, or with nothing to turn).
class TurningWidget : public QWidget {
public:
    explicit TurningWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    bool isTurning() const { return frames_.isActive(); }

protected:
    // Whether there is anything to turn; the frames stop while there is not.
    virtual bool hasSomethingToTurn() const { return true; }
    // One frame: repaints what turns, the whole widget unless told otherwise.
    virtual void turn() { update(); }
    // Starts or stops the frames after what `hasSomethingToTurn` answers may have changed.
    void followTurning();

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer frames_;
};

} // namespace corvane::ui
