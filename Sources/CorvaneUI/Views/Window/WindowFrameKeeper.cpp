#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvane::ui {

namespace {

WindowFrameText::Rect rectOf(const QRect &rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

bool positionsHold() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

WindowFrameKeeper::WindowFrameKeeper(QWidget *window, WindowLayout &layout, QObject *parent)
    : QObject(parent), window_(window), layout_(layout) {
    window->installEventFilter(this);
}

std::string WindowFrameKeeper::frameText(const QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    return WindowFrameText{rectOf(window.geometry()), rectOf(area)}.text();
}

void WindowFrameKeeper::settle() {
    const auto &wanted = layout_.frameToRestore();
    if (!window_ || !layout_.placementKnown() || !wanted || wanted == applied_)
        return;
    applied_ = wanted;
    if (const auto saved = WindowFrameText::parse(*wanted)) {
        std::vector<WindowFrameText::Rect> screens;
        if (QScreen *primary = QGuiApplication::primaryScreen())
            screens.push_back(rectOf(primary->availableGeometry()));
        for (QScreen *screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                screens.push_back(rectOf(screen->availableGeometry()));
        const auto frame = WindowFrameText::placed(saved->frame, screens);
        if (positionsHold())
            window_->setGeometry(frame.x, frame.y, frame.width, frame.height);
        else
            window_->resize(frame.width, frame.height);
    }
    QMetaObject::invokeMethod(
        this, [this] { layout_.frameRestored(); }, Qt::QueuedConnection);
}

bool WindowFrameKeeper::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        report();
    return QObject::eventFilter(watched, event);
}

void WindowFrameKeeper::report() {
    if (reportQueued_)
        return;
    reportQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reportQueued_ = false;
            if (window_ && window_->isVisible())
                layout_.windowFrameChanged(frameText(*window_));
        },
        Qt::QueuedConnection);
}

} // namespace corvane::ui
