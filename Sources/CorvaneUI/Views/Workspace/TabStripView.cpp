/*
 * Keeps one tab widget per open session and moves the widgets to the list's order each time
 * render() runs. Tabs are matched by session key, so a session that stays open keeps its widget.
 * When the front session's key changes, render() queues reveal() for a later turn of the event
 * loop, and reveal() animates the scroll bar by the least distance that brings that tab into view.
 */
#include "CorvaneUI/Views/Workspace/TabStripView.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Views/Workspace/SessionTabView.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace corvane::ui {

TabStripView::TabStripView(const OpenSessionTab::Facets &facets, OpenSessionTab::Menu menu,
                           QWidget *parent)
    : QScrollArea(parent), facets_(facets), menu_(std::move(menu)), row_(new QWidget),
      layout_(new QHBoxLayout(row_)),
      scrolling_(new QPropertyAnimation(horizontalScrollBar(), "value", this)) {
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    // Never a scroll bar, whatever the desktop asks for: the row scrolls by wheel and reveal.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    layout_->setContentsMargins(8, 4, 8, 4);
    layout_->setSpacing(4);
    // The stretch stays last, since render() inserts tabs at indexes counted from 0; it takes the
    // spare width and keeps a few tabs packed to the left.
    layout_->addStretch(1);
    setWidget(row_);
    scrolling_->setDuration(100);
    scrolling_->setEasingCurve(QEasingCurve::OutQuad);
    LiveUpdate::bind(this, [this] { render(); });
}

SessionTabView *TabStripView::tab(const SessionKey &key) const {
    const auto found = tabs_.find(key);
    return found == tabs_.end() ? nullptr : found->second;
}

void TabStripView::render() {
    const OpenSessions *open = facets_.texts.openSessions;
    const std::vector<SessionSummary> sessions =
        open ? open->sessions() : std::vector<SessionSummary>{};
    // Tabs are kept by key so that hover and a drag in progress survive a reorder.
    std::unordered_map<SessionKey, SessionTabView *> kept;
    int index = 0;
    for (const SessionSummary &session : sessions) {
        SessionTabView *tab = nullptr;
        if (auto found = tabs_.find(session.key()); found != tabs_.end()) {
            tab = found->second;
            // What is still in `tabs_` after the loop belongs to sessions no longer open.
            tabs_.erase(found);
            tab->setSession(session, index);
        } else {
            tab = new SessionTabView(facets_, menu_, session, index, row_);
            tab->menuOptions = menuOptions_;
        }
        // Taken out first so that the index counts only the tabs already placed: from A, B, C to
        // C, A, B, C leaves place 2 and goes in at 0.
        layout_->removeWidget(tab);
        layout_->insertWidget(index, tab);
        kept.emplace(session.key(), tab);
        ++index;
    }
    for (auto &[key, gone] : tabs_) {
        layout_->removeWidget(gone);
        // Deleted on a later turn, so a tab whose own event led here outlives that event.
        gone->deleteLater();
    }
    tabs_ = std::move(kept);

    const auto &front = facets_.tabs.openSession();
    const std::optional<SessionKey> key = front ? std::optional(front->key()) : std::nullopt;
    // Only a changed key scrolls; a render for other reasons leaves the row where the user
    // scrolled it.
    if (key != revealed_) {
        revealed_ = key;
        // After the layout placed the new tabs.
        QTimer::singleShot(0, this, [this, key] { reveal(key); });
    }
}

void TabStripView::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    QTimer::singleShot(0, this, [this] { reveal(revealed_); });
}

void TabStripView::reveal(const std::optional<SessionKey> &key) {
    if (!key)
        return;
    SessionTabView *shown = tab(*key);
    if (!shown)
        return;
    // The row's size follows its tabs a turn later; take it now so the tab's place is known.
    row_->resize(std::max(viewport()->width(), row_->minimumSizeHint().width()),
                 viewport()->height());
    row_->layout()->activate();
    QScrollBar *bar = horizontalScrollBar();
    const int left = shown->x();
    const int right = left + shown->width();
    const int viewWidth = viewport()->width();
    // With the bar at 100 and a view 300 wide, a tab from 350 to 470 gives 170, one from 40 to 160
    // gives 40, and one from 150 to 270 moves nothing.
    int target = bar->value();
    if (left < target)
        target = left;
    else if (right > target + viewWidth)
        target = right - viewWidth;
    target_ = target;
    if (target == bar->value())
        return;
    // Starts again from the bar's present value, so a reveal during a running scroll goes on
    // without a jump.
    scrolling_->stop();
    scrolling_->setStartValue(bar->value());
    scrolling_->setEndValue(target);
    scrolling_->start();
}

void TabStripView::setMenuOptions(SessionActionsMenu::Options options) {
    menuOptions_ = std::move(options);
    // Tabs made later get the stored options in render().
    for (const auto &[key, tab] : tabs_)
        tab->menuOptions = menuOptions_;
}

} // namespace corvane::ui
