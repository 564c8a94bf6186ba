/*
 * Takes a window from hidden to shown in step with its WindowLayout, and tells the layout where
 * the window stands. The hidden phase starts in place or placeAt; settle applies the saved frame,
 * then an arranged one, and reveal ends the phase, as do the timer and a show from elsewhere.
 * Answers to the layout are queued, so it is not changed while settle is still reading it.
 */
#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Window/DefaultWindowFrame.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace corvane::ui {

namespace {

WindowFrameText::Rect rectOf(const QRect &rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

bool WindowFrameKeeper::positionsHold() {
    // Compared by prefix, so platform names such as "wayland-egl" count too. Under XWayland the
    // name is "xcb" and positions hold.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

WindowFrameKeeper::WindowFrameKeeper(QWidget *window, QObject *parent)
    : QObject(parent), window_(window), fallback_(new QTimer(this)) {
    fallback_->setSingleShot(true);
    fallback_->setInterval(latestReveal);
    connect(fallback_, &QTimer::timeout, this, [this] { reveal(); });
    window->installEventFilter(this);
}

void WindowFrameKeeper::follow(WindowLayout &layout) {
    layout_ = &layout;
    // A newly followed layout has not heard the frame yet, so a later settle reports it even if
    // the window has not moved.
    frameTold_ = false;
}

void WindowFrameKeeper::place() {
    if (!window_)
        return;
    // Set before settle, because reveal returns early unless the window is marked as hidden.
    invisible_ = true;
    settle();
    if (invisible_)
        fallback_->start();
}

void WindowFrameKeeper::placeAt(const std::optional<std::string> &savedFrame) {
    if (!window_)
        return;
    if (savedFrame) {
        // Remembered even when the text does not parse and putOn leaves the window alone, so the
        // same text is not tried again.
        applied_ = savedFrame;
        appliedAhead_ = true;
        putOn(*savedFrame);
    }
    invisible_ = true;
    reveal();
}

void WindowFrameKeeper::reveal() {
    if (!invisible_ || !window_)
        return;
    // Cleared before show(), so the Show event finds the phase already ended.
    invisible_ = false;
    fallback_->stop();
    window_->show();
    report();
}

std::string WindowFrameKeeper::frameText(const QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // The content geometry is recorded, without title bar and borders, because putOn restores it
    // with setGeometry. Recording the outer frame would shift the window at each restore.
    return WindowFrameText{rectOf(window.geometry()), rectOf(area)}.text();
}

void WindowFrameKeeper::settle() {
    // Nothing is put on the window before its placement is known; it stays out of sight then.
    if (!window_ || !layout_ || !layout_->placementKnown())
        return;
    // The saved frame goes first, so when both are waiting the arranged one is what remains.
    restoreSaved();
    applyArranged();
    reveal();
    // Shown before the model followed it: the model learns where the window stands.
    if (!frameTold_)
        report();
}

void WindowFrameKeeper::restoreSaved() {
    const auto &wanted = layout_->frameToRestore();
    // A frame put on before the model was made is not put on again, only acknowledged.
    if (!wanted || (wanted == applied_ && !appliedAhead_))
        return;
    // Cleared here so that the next settle with the same frame returns above and does not
    // acknowledge it twice.
    appliedAhead_ = false;
    if (wanted != applied_) {
        applied_ = wanted;
        putOn(*wanted);
    }
    QMetaObject::invokeMethod(
        this, [this] { layout_->frameRestored(); }, Qt::QueuedConnection);
}

void WindowFrameKeeper::putOn(const std::string &savedFrame) {
    const auto saved = WindowFrameText::parse(savedFrame);
    // The arranged serial is never reset, so after the first arrangement saved frames no longer
    // move the window, though restoreSaved still acknowledges them.
    if (!saved || arrangedSerial_)
        return;
    std::vector<WindowFrameText::Rect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.push_back(rectOf(primary->availableGeometry()));
    // The primary screen is already first in the list and is skipped here, so it is not listed
    // twice.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.push_back(rectOf(screen->availableGeometry()));
    const QSize least = window_->minimumSize();
    const auto frame =
        WindowFrameText::placed(saved->frame, screens, {least.width(), least.height()});
    if (positionsHold())
        window_->setGeometry(frame.x, frame.y, frame.width, frame.height);
    else
        window_->resize(frame.width, frame.height);
    // Made to fit the screen's area: its title bar and borders are to fit as well.
    if (frame.width != saved->frame.width || frame.height != saved->frame.height)
        DefaultWindowFrame::keepInside(*window_);
}

void WindowFrameKeeper::applyArranged() {
    const auto &asked = layout_->frameToArrange();
    // The serial tells requests apart: after 3 has been applied, further settles with 3 do
    // nothing, while 4 is applied even if its frame is the same.
    if (!asked || asked->serial == arrangedSerial_)
        return;
    const int serial = asked->serial;
    arrangedSerial_ = serial;
    const FrameRect &frame = asked->frame;
    setFrame(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    QMetaObject::invokeMethod(
        this, [this, serial] { layout_->frameArranged(serial); }, Qt::QueuedConnection);
}

void WindowFrameKeeper::setFrame(const QRect &frame) {
    if (window_->isMinimized() || window_->isMaximized())
        window_->showNormal();
    const QRect outer = window_->frameGeometry();
    const QRect inner = window_->geometry();
    // Moves each edge by the difference between outer and inner geometry. With a 30 pixel title
    // bar and 1 pixel borders, an outer frame at 0,0 of 800 by 600 gives content at 1,30 of 798 by
    // 569.
    const QRect content =
        frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(),
                       inner.right() - outer.right(), inner.bottom() - outer.bottom());
    if (positionsHold())
        window_->setGeometry(content);
    else
        window_->resize(content.size());
}

bool WindowFrameKeeper::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        report();
    // Shown by someone else meanwhile (brought forward, say): it is held back no longer.
    if (watched == window_ && event->type() == QEvent::Show && invisible_) {
        invisible_ = false;
        fallback_->stop();
    }
    return QObject::eventFilter(watched, event);
}

void WindowFrameKeeper::report() {
    // One queued report covers all moves and resizes until it runs, since the frame is read only
    // then.
    if (reportQueued_)
        return;
    reportQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a move made in answer to windowFrameChanged can queue a report of
            // its own.
            reportQueued_ = false;
            // A window out of sight is not reported and frameTold_ stays as it was, so a later
            // settle can try again.
            if (window_ && window_->isVisible() && layout_) {
                frameTold_ = true;
                layout_->windowFrameChanged(frameText(*window_));
            }
        },
        Qt::QueuedConnection);
}

} // namespace corvane::ui
