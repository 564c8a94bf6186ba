/*
 * Runs a render under tracking while its view is visible, and folds the changes that come while it
 * is hidden into one flag that the next show event acts on.
 */
#include "CorvaneUI/Views/Common/ShownLiveUpdate.h"

#include "CorvaneUI/Kit/Tracking.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace corvane::ui {

namespace {

// Renders its view now when the view is visible, else at its next show. A child of the view.
class RenderWhenShown final : public QObject {
public:
    RenderWhenShown(QWidget *view, std::function<void()> render)
        : QObject(view), view_(view), render_(std::move(render)) {
        view->installEventFilter(this);
    }

    void renderOrWait() {
        if (!view_->isVisible()) {
            // No tracked run starts here, so however many changes follow, one render at the next
            // show covers them.
            waiting_ = true;
            return;
        }
        waiting_ = false;
        QPointer<RenderWhenShown> self(this);
        Tracking::run(
            render_,
            [self] {
                if (self)
                    self->renderOrWait();
            },
            this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Qt marks a widget visible before it sends the show event, so renderOrWait() does render
        // from here.
        if (watched == view_ && event->type() == QEvent::Show && waiting_)
            renderOrWait();
        return false;
    }

private:
    QWidget *view_;
    std::function<void()> render_;
    bool waiting_ = false;
};

} // namespace

void ShownLiveUpdate::bind(QWidget *view, std::function<void()> render) {
    (new RenderWhenShown(view, std::move(render)))->renderOrWait();
}

} // namespace corvane::ui
