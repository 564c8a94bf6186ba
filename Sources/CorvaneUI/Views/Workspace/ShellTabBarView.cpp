#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"
#include "CorvaneUI/Views/Workspace/ShellTabView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace corvane::ui {

namespace {

// The tabs and the new-terminal button, scrolled sideways without scroll bars when they outgrow
// the room the bar leaves them before its two buttons. The wheel scrolls them either way it
// turns: a mouse's wheel turns only up and down.
class TabRowScroll final : public QScrollArea {
public:
    TabRowScroll() {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        // A click on a tab or its close button leaves the keyboard where it was: taking it,
        // the bar held it when the shell then ended, and no terminal had it back.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
    }
};

QToolButton *barButton() {
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIconSize(QSize(12, 12));
    return button;
}

void dress(QToolButton *button, const ShellPanePresentation::Button &look) {
    button->setIcon(Icons::named(look.symbol));
    button->setToolTip(toQString(look.tooltip));
    button->setAccessibleName(toQString(look.accessibilityLabel));
}

} // namespace

ShellTabBarView::ShellTabBarView(SessionTexts::Sources texts, ShellActions &actions,
                                 const WindowLayout &layout, QWidget *parent)
    : QWidget(parent), texts_(texts), actions_(actions), layout_(layout), scroll_(new TabRowScroll),
      tabRow_(new QHBoxLayout), new_(barButton()), placement_(barButton()), hide_(barButton()) {
    setFixedHeight(height);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    scroll_->setFixedHeight(height);
    // A row that narrows keeps its front tab in view.
    scroll_->installEventFilter(this);
    auto *row = new QWidget;
    tabRow_->setParent(nullptr);
    row->setLayout(tabRow_);
    tabRow_->setContentsMargins(5, 0, 5, 0);
    tabRow_->setSpacing(4);
    new_->setFixedSize(18, 18);
    dress(new_, ShellPanePresentation::newShellButton());
    tabRow_->addWidget(new_);
    tabRow_->addStretch(1);
    scroll_->setWidget(row);
    bar->addWidget(scroll_, 1);
    bar->addSpacing(8);
    bar->addWidget(placement_);
    bar->addSpacing(8);
    bar->addWidget(hide_);
    bar->addSpacing(8);
    dress(hide_, ShellPanePresentation::hideButton());
    // No session given: the window's open session.
    connect(new_, &QToolButton::clicked, this, [this] { actions_.newShell(std::nullopt); });
    connect(placement_, &QToolButton::clicked, this, [this] { actions_.toggleShellPlacement(); });
    connect(hide_, &QToolButton::clicked, this, [this] { actions_.hideShells(); });
}

void ShellTabBarView::setOwner(const SessionKey &owner) {
    if (owner_ == owner && live_)
        return;
    owner_ = owner;
    delete live_;
    live_ = new QObject(this);
    LiveUpdate::bind(live_, [this] { render(); });
}

void ShellTabBarView::render() {
    SessionShells *shells = actions_.shells();
    std::vector<SessionShells::Shell> list;
    std::optional<ExecutionID> front;
    std::string name = ShellPanePresentation::defaultShellName;
    if (shells && owner_) {
        list = shells->shells(*owner_);
        if (const auto shell = shells->frontShell(*owner_))
            front = shell->id();
        name = shells->shellName(*owner_);
    }
    const TerminalTheme theme =
        shells && owner_ ? shells->shellShade(*owner_) : TerminalTheme::corvaneDark().shellShade();
    while (tabs_.size() > list.size()) {
        delete tabs_.back();
        tabs_.pop_back();
    }
    while (tabs_.size() < list.size()) {
        auto *tab = new ShellTabView(texts_, actions_);
        tabRow_->insertWidget(static_cast<int>(tabs_.size()), tab);
        tabs_.push_back(tab);
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        tabs_[i]->present(list[i].execution, ShellPanePresentation::tabTitle(name, i, list.size()),
                          front && *front == list[i].id(), theme);
    dress(placement_, ShellPanePresentation::placementButton(layout_.shellPlacement()));
    hide_->setEnabled(!list.empty());
    if (front != revealed_) {
        revealed_ = front;
        // Once the row has placed the tabs it was given.
        QTimer::singleShot(0, this, [this] { revealFront(); });
    }
}

// Scrolls the row, at once, by the least that shows the front tab whole; the last tab is shown
// with the new-terminal button after it.
void ShellTabBarView::revealFront() {
    const auto front = std::find_if(tabs_.begin(), tabs_.end(),
                                    [](const ShellTabView *tab) { return tab->isFront(); });
    if (front == tabs_.end())
        return;
    QWidget *row = scroll_->widget();
    // The row takes its new size a turn after its tabs; take it now, so the tab's place is known.
    row->resize(std::max(scroll_->viewport()->width(), row->minimumSizeHint().width()),
                scroll_->viewport()->height());
    row->layout()->activate();
    const int left = (*front)->x();
    const int right = *front == tabs_.back() ? row->width() : left + (*front)->width();
    QScrollBar *bar = scroll_->horizontalScrollBar();
    const int view = scroll_->viewport()->width();
    if (left < bar->value())
        bar->setValue(left);
    else if (right > bar->value() + view)
        bar->setValue(right - view);
}

bool ShellTabBarView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scroll_ && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { revealFront(); });
    return QWidget::eventFilter(watched, event);
}

void ShellTabBarView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { revealFront(); });
}

} // namespace corvane::ui
