#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace corvane::ui {

// A new window's first frame: the default size where the usable area of the screen it opens on
// holds it, else as much of it as that area holds, placed inside it. The window manager's title
// bar and borders are known only once it has framed the window: at the first paint the frame is
// looked at again and kept inside that screen's area too, unless something else gave the window
// its size meanwhile (a saved frame put back, an arrangement), which stands. A saved frame that
// had to be made to fit the area is kept inside it the same way.
class DefaultWindowFrame : public QObject {
public:
    // Sizes `window` before it is shown; it is followed until its first paint.
    static void give(QWidget &window, QSize size);
    // Follows `window`, just given a saved frame made to fit its screen's area, until its next
    // paint, shown or not yet.
    static void keepInside(QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DefaultWindowFrame(QWidget &window, QSize given);
    void keepFrameInside();

    QWidget &window_;
    QSize given_;
    bool shownAsGiven_ = false;
};

} // namespace corvane::ui
