/*
 * Raises a window's minimum height to what its layout needs at the window's current width. An
 * event filter owned by the window measures again on show, resize and layout request, so the
 * caller has nothing more to do after the first call.
 */
#include "CorvaneUI/Views/Common/SheetFit.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace corvane::ui {

namespace {

class HeightFollower final : public QObject {
public:
    explicit HeightFollower(QWidget &window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest ||
             event->type() == QEvent::Resize)) {
            // After the layout has done its own work for this event.
            const bool handled = QObject::eventFilter(watched, event);
            fit();
            return handled;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        QLayout *layout = window_.layout();
        if (!layout || !layout->hasHeightForWidth())
            return;
        layout->activate();
        const int needed = layout->totalHeightForWidth(window_.width());
        // The equality test ends the cycle: a new minimum can bring another layout request, which
        // then finds nothing to change. When less is needed the minimum drops, but the window
        // keeps its height.
        if (needed <= 0 || needed == window_.minimumHeight())
            return;
        window_.setMinimumHeight(needed);
        if (window_.height() < needed)
            window_.resize(window_.width(), needed);
    }

    QWidget &window_;
};

} // namespace

void SheetFit::follow(QWidget &window) {
    new HeightFollower(window);
}

} // namespace corvane::ui
