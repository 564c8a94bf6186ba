#include "CorvaneUI/Views/Workspace/TerminalSlot.h"

#include <QEvent>
#include <QGridLayout>
#include <QWidget>

namespace corvane::ui {

TerminalSlot::TerminalSlot(QGridLayout &area, QObject *parent) : QObject(parent), area_(area) {}

QWidget *TerminalSlot::host() const {
    return area_.parentWidget();
}

bool TerminalSlot::holdsHere() const {
    return wanted_ && wanted_->parentWidget() == host();
}

void TerminalSlot::hold(QWidget *terminal) {
    if (terminal == wanted_) {
        // The same view again: back in its place once no window holds it, never taken from
        // one that does.
        if (wanted_ && !wanted_->parentWidget())
            place();
        return;
    }
    if (wanted_) {
        wanted_->removeEventFilter(this);
        letGo(*wanted_);
    }
    wanted_ = terminal;
    if (wanted_)
        wanted_->installEventFilter(this);
    place();
}

void TerminalSlot::setShown(bool shown) {
    shown_ = shown;
    if (holdsHere())
        wanted_->setVisible(shown_);
}

// In the slot unless it is there already.
void TerminalSlot::place() {
    if (!wanted_ || holdsHere())
        return;
    area_.addWidget(wanted_, 0, 0);
    wanted_->setVisible(shown_);
    wanted_->lower();
}

void TerminalSlot::letGo(QWidget &terminal) {
    // Only from here: a view another window took is that window's to let go.
    if (terminal.parentWidget() != host())
        return;
    area_.removeWidget(&terminal);
    terminal.hide();
    terminal.setParent(nullptr);
}

bool TerminalSlot::eventFilter(QObject *watched, QEvent *event) {
    if (watched == wanted_) {
        if (event->type() == QEvent::Show && holdsHere() && onShown)
            onShown();
        // Let go by the window that had taken it: back here once that window is done with it
        // (it may be closing), in a turn of its own.
        if (event->type() == QEvent::ParentChange && !wanted_->parentWidget()) {
            QPointer<QWidget> released = wanted_;
            QMetaObject::invokeMethod(
                this,
                [this, released] {
                    if (released && released == wanted_ && !released->parentWidget())
                        place();
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvane::ui
