#include "CorvaneUI/Views/Common/SettledFrames.h"

#include "CorvaneUI/Kit/Tracking.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace corvane::ui {

namespace {

// Watches the window's requests to paint; a child of the window.
class SettleBeforePainting final : public QObject {
public:
    explicit SettleBeforePainting(QWidget &window)
        : QObject(&window), window_(window), seen_(Tracking::deliveries()) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == &window_ && event->type() == QEvent::UpdateRequest)
            settle();
        else if (counting_ && event->type() == QEvent::LayoutRequest)
            ++laidOut_;
        return false;
    }

private:
    void settle() {
        if (Tracking::deliveries() == seen_ || counting_)
            return;
        // A layout worked out asks the one around it to follow, on a later turn again: rounds
        // until one lays out nothing, from the innermost up.
        qApp->installEventFilter(this);
        counting_ = true;
        constexpr int rounds = 8;
        for (int round = 0; round < rounds; ++round) {
            laidOut_ = 0;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (laidOut_ == 0)
                break;
        }
        counting_ = false;
        qApp->removeEventFilter(this);
        // What came into view is marked for repaint where the layouts put it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        seen_ = Tracking::deliveries();
    }

    QWidget &window_;
    unsigned long long seen_;
    bool counting_ = false;
    int laidOut_ = 0;
};

} // namespace

void SettledFrames::keep(QWidget &window) {
    new SettleBeforePainting(window);
}

} // namespace corvane::ui
