#include "CorvaneUI/Views/Files/EditorTabStrip.h"

#include "CorvaneUI/Views/Common/ScrollGlide.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace corvane::ui {

namespace {

QToolButton *stripScrollButton(QWidget *strip, Qt::ArrowType arrow, const QString &name,
                               const char *objectName) {
    auto *button = new QToolButton(strip);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(name);
    button->hide();
    return button;
}

} // namespace

EditorTabStrip::EditorTabStrip(EditorTabBar &bar, QWidget *parent)
    : QScrollArea(parent), bar_(bar),
      left_(stripScrollButton(this, Qt::LeftArrow, QStringLiteral("Scroll Left"),
                              "editorTabsScrollLeft")),
      right_(stripScrollButton(this, Qt::RightArrow, QStringLiteral("Scroll Right"),
                               "editorTabsScrollRight")) {
    setFrameShape(QFrame::NoFrame);
    // Never a scroll bar, whatever the desktop asks for: the strip scrolls by reveal, its
    // buttons and the wheel.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(EditorTabBar::stripHeight);
    // The header's ground shows through, as behind the bar alone.
    viewport()->setAutoFillBackground(false);
    setWidget(&bar_);
    setWidgetResizable(false);
    bar_.setAutoFillBackground(false);
    bar_.installEventFilter(this);
    viewport()->installEventFilter(this);
    connect(left_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(right_, &QToolButton::clicked, this, [this] { step(1); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { followScroll(); });
}

int EditorTabStrip::buttonWidth() const {
    return style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, &bar_);
}

QSize EditorTabStrip::sizeHint() const {
    return {bar_.sizeHint().width(), EditorTabBar::stripHeight};
}

QSize EditorTabStrip::minimumSizeHint() const {
    return {3 * buttonWidth(), EditorTabBar::stripHeight};
}

void EditorTabStrip::fitBar() {
    const int tabs = bar_.sizeHint().width();
    const bool overflows = tabs > width();
    const int button = overflows ? buttonWidth() : 0;
    if (viewportMargins().left() != button)
        setViewportMargins(button, 0, button, 0);
    left_->setVisible(overflows);
    right_->setVisible(overflows);
    if (overflows) {
        left_->setGeometry(0, 0, button, height());
        right_->setGeometry(width() - button, 0, button, height());
    }
    const QSize fitted(std::max(viewport()->width(), tabs), viewport()->height());
    if (bar_.size() != fitted)
        bar_.resize(fitted);
    followScroll();
}

void EditorTabStrip::followScroll() {
    const QScrollBar &bar = *horizontalScrollBar();
    left_->setEnabled(bar.value() > bar.minimum());
    right_->setEnabled(bar.value() < bar.maximum());
}

void EditorTabStrip::followTabs() {
    fitBar();
    updateGeometry();
}

void EditorTabStrip::revealCurrent() {
    QTimer::singleShot(0, this, [this] { reveal(bar_.currentIndex()); });
}

void EditorTabStrip::reveal(int index) {
    if (index < 0 || index >= bar_.count())
        return;
    // The bar takes its new tabs' width a turn later; take it now so the tab's place is known.
    fitBar();
    const QRect tab = bar_.tabRect(index);
    ScrollGlide::reveal(*horizontalScrollBar(), [this, tab] {
        // Its end in view, then its start: a tab wider than the strip shows its start.
        ensureVisible(tab.right() + 1, tab.center().y(), 0, 0);
        ensureVisible(tab.left(), tab.center().y(), 0, 0);
    });
}

// From where the strip is going, so that presses in quick succession go on tab by tab.
void EditorTabStrip::step(int direction) {
    const int shownLeft = ScrollGlide::destination(*horizontalScrollBar());
    const int shownRight = shownLeft + viewport()->width();
    if (direction < 0) {
        for (int index = bar_.count() - 1; index >= 0; --index)
            if (bar_.tabRect(index).left() < shownLeft) {
                reveal(index);
                return;
            }
        return;
    }
    for (int index = 0; index < bar_.count(); ++index)
        if (bar_.tabRect(index).right() + 1 > shownRight) {
            reveal(index);
            return;
        }
}

void EditorTabStrip::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    fitBar();
}

// Out of sight the bar was not told of its tabs' width: it takes it now, and the front tab
// comes into view.
void EditorTabStrip::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    fitBar();
    revealCurrent();
}

bool EditorTabStrip::eventFilter(QObject *watched, QEvent *event) {
    // The bar asks for another width when its tabs change.
    if (watched == viewport() && event->type() == QEvent::LayoutRequest)
        fitBar();
    // The wheel scrolls the strip, whichever way it turns, rather than choosing another tab.
    if (watched == &bar_ && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(horizontalScrollBar(), event);
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace corvane::ui
