#pragma once

#include "CorvaneUI/WindowModel/TabNavigation.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace corvane::ui {

// Tells a window's model whether the window is on screen: shown and not minimised. The model
// marks the front session's turn read when its window comes back, and the overview reads cards
// only for windows someone can see.
class WindowVisibilityReport : public QObject {
public:
    WindowVisibilityReport(QWidget *window, TabNavigation &navigation, QObject *parent = nullptr);

    static bool isOnScreen(const QWidget &window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();

    QPointer<QWidget> window_;
    QPointer<TabNavigation> navigation_;
};

} // namespace corvane::ui
