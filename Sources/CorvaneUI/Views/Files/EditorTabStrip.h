#pragma once

#include <QScrollArea>

class QToolButton;

namespace corvane::ui {

class EditorTabBar;

// The editor header's strip of tabs: the tab bar at the width of all its tabs, in a view that
// scrolls it sideways and never shows a scroll bar. A tab is brought into view by the least
// movement in a short glide. While the tabs overflow the strip, a button stands at each end,
// pressable while more tabs lie on its side, and brings the next of them into view; the wheel
// scrolls the strip. Main thread.
class EditorTabStrip : public QScrollArea {
public:
    // Takes `bar` in; the bar stays the caller's to fill. The strip's buttons are named
    // "editorTabsScrollLeft" and "editorTabsScrollRight".
    explicit EditorTabStrip(EditorTabBar &bar, QWidget *parent = nullptr);

    // Lays the bar out at the width of its tabs after they changed.
    void followTabs();
    // Scrolls only as far as needed for the tab to show whole, gliding there; nothing for no tab.
    void reveal(int index);
    // The same for the bar's current tab (the front one), once the layout has placed it.
    void revealCurrent();

    // As wide as all the tabs; the header's layout gives it less when it has less.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The bar at the width of its tabs, or of the strip when they take less; the buttons shown
    // while that is wider than the strip, with the tabs between them.
    void fitBar();
    void followScroll();
    // Brings the next tab towards `direction` (-1 left, 1 right) that is cut or out of sight
    // into view.
    void step(int direction);
    int buttonWidth() const;

    EditorTabBar &bar_;
    QToolButton *left_;
    QToolButton *right_;
};

} // namespace corvane::ui
