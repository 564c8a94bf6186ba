/*
 * Shows cards in a scrolling grid and turns keys, pinches and the slider into requests to its
 * owner. present() brings the cards in line with the given list, then lays them out at once or
 * starts a glide; both take their geometry from placing(). A size change from the slider or a
 * pinch only calls onSetSize, and size_ changes when present() comes with the new size. After
 * present(), cards_ holds a view for each key in order_, which placing() and topCard() rely on.
 */
#include "CorvaneUI/Views/Overview/OverviewGridView.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Views/Common/ScrollGlide.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::ui {

using OverviewGridLayout::Arrow;

OverviewSizeBar::OverviewSizeBar(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    row->addStretch(1);
    auto symbol = [](const char *name) {
        auto *label = new QLabel;
        label->setPixmap(Icons::named(name).pixmap(12, 12));
        return label;
    };
    row->addWidget(symbol("square.grid.3x3"));
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, 4);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setFixedWidth(120);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setAccessibleName(QStringLiteral("Card size"));
    slider_->setToolTip(QStringLiteral("Card size. Bigger cards show more of each reply."));
    row->addWidget(slider_);
    row->addWidget(symbol("square.grid.2x2"));
    // The slider's move is only a request: size_ holds the presented size until present() replaces
    // it, and a value that gives the same size asks for nothing.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const OverviewCardSize size = OverviewGridLayout::sliderSize(value, size_);
        if (size != size_ && onSetSize)
            onSetSize(size);
    });
}

void OverviewSizeBar::present(OverviewCardSize size) {
    size_ = size;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(rawValue(size));
}

OverviewGridView::OverviewGridView(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the scroll area nor the slider takes focus, so the arrow keys reach this widget's
    // keyPressEvent() instead of scrolling or moving the slider.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setBackgroundRole(QPalette::Window);
    canvas_ = new QWidget;
    canvas_->setAccessibleName(QStringLiteral("All sessions"));
    scroll_->setWidget(canvas_);
    // The canvas gets its size from layOut() and glideTo(), not from the scroll area, so a change
    // of the viewport's width has to be caught by the event filter.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    sizeBar_ = new OverviewSizeBar;
    column->addWidget(sizeBar_);
    sizeBar_->onSetSize = [this](OverviewCardSize size) {
        if (onSetSize)
            onSetSize(size);
        setFocus();
    };
    glide_ = new OverviewLayoutGlide(*scroll_->verticalScrollBar(), this);
    // Once the cards stand in their places, the grid is as tall as they make it.
    connect(glide_, &OverviewLayoutGlide::finished, this, [this] {
        // The animation has already stopped here, so layOut() takes its direct way and trims the
        // canvas from its glide height to the final one.
        glideTop_.reset();
        layOut();
    });
}

OverviewCardView *OverviewGridView::card(const std::string &key) const {
    const auto found = cards_.find(key);
    return found == cards_.end() ? nullptr : found->second;
}

double OverviewGridView::gridWidth() const {
    return scroll_->viewport()->width();
}

void OverviewGridView::present(const std::vector<OverviewCardPresentation> &cards,
                               OverviewCardSize size) {
    // Read before anything changes, since topCard() needs the old order and the old geometry. With
    // an unchanged size there is no card to keep, and the scroll is left alone.
    const std::optional<std::string> top = size != size_ ? topCard() : std::nullopt;
    size_ = size;
    shown_ = cards;
    sizeBar_->present(size);
    std::vector<std::string> order;
    for (const OverviewCardPresentation &card : cards)
        order.push_back(card.key);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // The canvas is the card's parent, and deleting a child takes it out of its parent. A
            // glide under way holds its cards by QPointer and skips this one from now on.
            delete it->second;
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    for (const OverviewCardPresentation &card : cards) {
        OverviewCardView *view = this->card(card.key);
        if (!view) {
            view = new OverviewCardView(canvas_);
            // The callback outlives this loop and may outlive the caller's list, so it holds its
            // own copy of the key.
            const std::string key = card.key;
            view->onOpen = [this, key] {
                if (onOpen)
                    onOpen(key);
            };
            cards_.emplace(card.key, view);
            view->show();
        }
        view->present(card, size, hasFocus() && chosen_ == card.key);
    }
    // The new order takes over only once each of its keys has a view, because placing() puts the
    // results of card() straight into its places.
    order_ = std::move(order);
    // The card at the top stays there while the cards grow or shrink.
    if (top && isVisible()) {
        glideTo(top);
        return;
    }
    // A hidden grid jumps instead of gliding. The layout comes before the scroll, because the
    // bar's range follows from the canvas height.
    layOut();
    if (const std::optional<int> scroll = scrollKeeping(top, placing()))
        scroll_->verticalScrollBar()->setValue(*scroll);
}

// Reads the list from the last present(), so that call has to come first. Without a return card
// nothing is chosen, and the first arrow key chooses the first card.
void OverviewGridView::shown() {
    chosen_.reset();
    for (const OverviewCardPresentation &card : shown_)
        if (card.isReturn) {
            chosen_ = card.key;
            break;
        }
    markChosen();
}

// Fills the rows from the left. At 1000 wide with cards 475 by 290 in two columns, the fifth card
// (index 4) gets row 2, column 0 and stands at (18, 626). Five cards round up to 3 rows, so the
// height is 36 + 870 + 28 = 934. An empty grid keeps just its two margins.
OverviewGridView::Placing OverviewGridView::placing() const {
    const double width = gridWidth();
    const int columns = OverviewGridLayout::rowLength(size_, width);
    const int cardWidth = static_cast<int>(OverviewGridLayout::cardWidth(size_, width));
    const int height = OverviewGridLayout::cardHeight(size_);
    const int margin = static_cast<int>(OverviewGridLayout::margin);
    const int spacing = static_cast<int>(OverviewGridLayout::spacing);
    Placing placing;
    for (std::size_t index = 0; index < order_.size(); ++index) {
        const int row = static_cast<int>(index) / columns;
        const int col = static_cast<int>(index) % columns;
        placing.places.push_back(
            {card(order_[index]), QRect(margin + col * (cardWidth + spacing),
                                        margin + row * (height + spacing), cardWidth, height)});
    }
    const int rows = (static_cast<int>(order_.size()) + columns - 1) / columns;
    placing.height = 2 * margin + rows * height + std::max(0, rows - 1) * spacing;
    return placing;
}

void OverviewGridView::layOut() {
    const Placing placed = placing();
    const int width = static_cast<int>(gridWidth());
    // During a glide the animation sets the cards' geometry, and its next step would undo a change
    // made here, so the new places go to follow().
    if (glide_->isRunning()) {
        // Tall enough for the cards on their way and in their places, so that the scroll that
        // goes along is never cut short.
        canvas_->resize(width, std::max(canvas_->height(), placed.height));
        glide_->follow(placed.places, scrollKeeping(glideTop_, placed));
        return;
    }
    for (const OverviewLayoutGlide::Place &place : placed.places)
        place.card->setGeometry(place.to);
    canvas_->resize(width, placed.height);
}

void OverviewGridView::glideTo(const std::optional<std::string> &top) {
    const Placing placed = placing();
    canvas_->resize(static_cast<int>(gridWidth()), std::max(canvas_->height(), placed.height));
    // Kept for layOut(), which needs the same card to work out the scroll again if the viewport is
    // resized or the cards change during the glide.
    glideTop_ = top;
    glide_->start(placed.places, scrollKeeping(top, placed));
}

std::optional<int> OverviewGridView::scrollKeeping(const std::optional<std::string> &top,
                                                   const Placing &placing) const {
    if (!top)
        return std::nullopt;
    const auto found = std::find(order_.begin(), order_.end(), *top);
    if (found == order_.end())
        return std::nullopt;
    const QRect &place = placing.places[static_cast<std::size_t>(found - order_.begin())].to;
    // No further than the grid reaches once the cards stand there.
    const int furthest = std::max(0, placing.height - scroll_->viewport()->height());
    // Leaves the margin above the card in view: a card in the second row at y = 322 gives a scroll
    // of 304. Near the end of the grid the value is held to the furthest scroll.
    return std::clamp(place.y() - static_cast<int>(OverviewGridLayout::margin), 0, furthest);
}

std::optional<std::string> OverviewGridView::topCard() const {
    const int top = scroll_->verticalScrollBar()->value();
    // A card counts even if only a strip of it shows: one at y = 18 with height 290 has its bottom
    // at 307, so it is the top card up to a scroll of 307.
    for (const std::string &key : order_)
        if (card(key)->geometry().bottom() >= top)
            return key;
    return std::nullopt;
}

void OverviewGridView::markChosen() {
    // The highlight depends on focus as well as on the choice, so both focus handlers come through
    // here.
    for (const OverviewCardPresentation &card : shown_)
        if (OverviewCardView *view = this->card(card.key))
            view->present(card, size_, hasFocus() && chosen_ == card.key);
    if (hasFocus())
        scrollToChosen();
}

// By the least distance that brings the chosen card into view, in a short glide; the cards stop
// on their way to a new size first, so that the card is found where it stays.
void OverviewGridView::scrollToChosen() {
    if (!chosen_)
        return;
    OverviewCardView *view = card(*chosen_);
    if (!view)
        return;
    // finish() runs the finished handler before it returns, so the final layout is in place when
    // the view's position is read.
    glide_->finish();
    ScrollGlide::reveal(
        *scroll_->verticalScrollBar(),
        [this, view] {
            scroll_->ensureWidgetVisible(view, 0, static_cast<int>(OverviewGridLayout::margin));
        },
        chosenGlideMilliseconds);
}

void OverviewGridView::choose(Arrow arrow) {
    std::optional<std::size_t> at;
    if (chosen_) {
        const auto found = std::find(order_.begin(), order_.end(), *chosen_);
        if (found != order_.end())
            at = static_cast<std::size_t>(found - order_.begin());
    }
    const auto next = OverviewGridLayout::move(arrow, at, order_.size(), size_, gridWidth());
    // Kept as a key and not as an index, so that the choice stays with its card when a later
    // present() changes the order.
    chosen_ = next ? std::optional(order_[*next]) : std::nullopt;
    markChosen();
}

void OverviewGridView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left:
        choose(Arrow::left);
        return;
    case Qt::Key_Right:
        choose(Arrow::right);
        return;
    case Qt::Key_Up:
        choose(Arrow::up);
        return;
    case Qt::Key_Down:
        choose(Arrow::down);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A chosen key whose card is gone counts as no choice, and the key press is then left to
        // the parent widget.
        if (chosen_ && card(*chosen_)) {
            if (onOpen)
                onOpen(*chosen_);
            return;
        }
        event->ignore();
        return;
    case Qt::Key_Escape:
        if (onLeave)
            onLeave();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OverviewGridView::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    markChosen();
}

void OverviewGridView::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    markChosen();
}

bool OverviewGridView::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            // Steps are counted from the size at the start of the pinch. Counting from size_,
            // which changes on the way, would add the same steps again at each update.
            pinchStart_ = size_;
            pinchScale_ = 1;
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Each update carries a relative change, so they multiply: 0.1 and then 0.2 make 1.1 *
            // 1.2 = 1.32, one size step up.
            pinchScale_ *= 1 + gesture->value();
            const OverviewCardSize size =
                OverviewGridLayout::pinched(pinchStart_.value_or(size_), pinchScale_);
            if (size != size_ && onSetSize)
                onSetSize(size);
        } else if (gesture->gestureType() == Qt::EndNativeGesture) {
            pinchStart_.reset();
        }
        return true;
    }
    return QWidget::event(event);
}

bool OverviewGridView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        layOut();
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane::ui
