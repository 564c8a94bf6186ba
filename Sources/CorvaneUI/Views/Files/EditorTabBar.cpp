#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"

#include <QApplication>
#include <QDrag>
#include <QHoverEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace corvane::ui {

// What follows a tab's name: the folder it lies in when another tab has a file of that name,
// then a small square with the close button, the unsaved dot, or nothing.
class EditorTabBar::CloseArea : public QWidget {
public:
    explicit CloseArea(EditorTabBar &bar)
        : QWidget(&bar), folder_(new QLabel(this)), button_(new QToolButton(this)) {
        QPalette secondary = folder_->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        folder_->setPalette(secondary);
        folder_->hide();
        setFixedSize(iconSide, iconSide);
        button_->setAutoRaise(true);
        button_->setIcon(Icons::named("xmark"));
        button_->setIconSize(QSize(8, 8));
        button_->setGeometry(0, 0, iconSide, iconSide);
        button_->setFocusPolicy(Qt::NoFocus);
        connect(button_, &QToolButton::clicked, this, [this, &bar] {
            for (int index = 0; index < bar.count(); ++index)
                if (bar.area(index) == this && bar.onClose)
                    bar.onClose(index);
        });
    }

    void set(const QString &name, const QString &folder, bool isFront, bool isDirty) {
        name_ = name;
        // The end of a long folder is the part that tells tabs apart.
        const QString shown = folder_->fontMetrics().elidedText(folder, Qt::ElideLeft, folderWidth);
        folder_->setText(shown);
        folder_->setToolTip(shown == folder ? QString() : folder);
        folder_->setVisible(!folder.isEmpty());
        const int before =
            folder.isEmpty() ? 0 : folder_->fontMetrics().horizontalAdvance(shown) + 1 + 3;
        folder_->setGeometry(0, 0, std::max(0, before - 3), iconSide);
        button_->setGeometry(before, 0, iconSide, iconSide);
        setFixedSize(before + iconSide, iconSide);
        isFront_ = isFront;
        isDirty_ = isDirty;
        button_->setToolTip(QString::fromStdString(EditorTabPresentation::closeHelp(isFront)));
        button_->setAccessibleName(QString::fromStdString(
            EditorTabPresentation::closeAccessibilityName(name.toStdString())));
    }
    void show(bool hovering) {
        shown_ = EditorTabPresentation::closeArea(hovering, isFront_, isDirty_);
        button_->setVisible(shown_ == EditorTabPresentation::CloseArea::closeButton);
        update();
    }
    EditorTabPresentation::CloseArea shown() const { return shown_; }
    QToolButton *button() const { return button_; }
    QString folder() const { return folder_->isVisible() ? folder_->text() : QString(); }

protected:
    void paintEvent(QPaintEvent *) override {
        if (shown_ != EditorTabPresentation::CloseArea::dot)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::PlaceholderText));
        const qreal side = 6;
        const QRect area = button_->geometry();
        painter.drawEllipse(QRectF(area.x() + (area.width() - side) / 2,
                                   area.y() + (area.height() - side) / 2, side, side));
    }

private:
    QLabel *folder_;
    QToolButton *button_;
    QString name_;
    bool isFront_ = false;
    bool isDirty_ = false;
    EditorTabPresentation::CloseArea shown_ = EditorTabPresentation::CloseArea::nothing;
};

EditorTabBar::EditorTabBar(QWidget *parent) : QTabBar(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setIconSize(QSize(iconSide, iconSide));
    setTabsClosable(false);
    setMovable(true);
    setExpanding(false);
    setDocumentMode(true);
    setElideMode(Qt::ElideMiddle);
}

EditorTabBar::CloseArea *EditorTabBar::area(int index) const {
    const auto side = static_cast<QTabBar::ButtonPosition>(
        style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
    return dynamic_cast<CloseArea *>(tabButton(index, side));
}

void EditorTabBar::setLook(int index, const Look &look) {
    if (index < 0 || index >= count())
        return;
    // A long name gives up its middle, so that its start and its extension stay in view.
    setTabText(index, fontMetrics().elidedText(look.name, Qt::ElideMiddle, nameWidth));
    setTabIcon(index, look.icon);
    setTabToolTip(index, look.help);
    setAccessibleTabName(index, look.accessibleName);
    CloseArea *shown = area(index);
    if (!shown) {
        const auto side = static_cast<QTabBar::ButtonPosition>(
            style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
        shown = new CloseArea(*this);
        setTabButton(index, side, shown);
    }
    shown->set(look.name, look.folder, look.isFront, look.isDirty);
    shown->show(index == hovered_);
}

EditorTabPresentation::CloseArea EditorTabBar::closeArea(int index) const {
    const CloseArea *shown = area(index);
    return shown ? shown->shown() : EditorTabPresentation::CloseArea::nothing;
}

QString EditorTabBar::folderShown(int index) const {
    const CloseArea *shown = area(index);
    return shown ? shown->folder() : QString();
}

QWidget *EditorTabBar::closeButton(int index) const {
    const CloseArea *shown = area(index);
    return shown ? shown->button() : nullptr;
}

void EditorTabBar::hover(const QPoint &at) {
    const int index = tabAt(at);
    if (index == hovered_)
        return;
    hovered_ = index;
    refreshAreas();
}

void EditorTabBar::unhover() {
    if (hovered_ < 0)
        return;
    hovered_ = -1;
    refreshAreas();
}

void EditorTabBar::refreshAreas() {
    for (int index = 0; index < count(); ++index)
        if (CloseArea *shown = area(index))
            shown->show(index == hovered_);
}

bool EditorTabBar::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        hover(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        unhover();
        break;
    default:
        break;
    }
    return QTabBar::event(event);
}

void EditorTabBar::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    refreshAreas();
}

void EditorTabBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_ = event->position().toPoint();
        pressedIndex_ = tabAt(*pressedAt_);
    }
    QTabBar::mousePressEvent(event);
}

void EditorTabBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressedAt_.reset();
        pressedIndex_ = -1;
    }
    QTabBar::mouseReleaseEvent(event);
}

// Along the strip a drag reorders; once the pointer leaves the strip across it, the tab's file
// goes out instead.
void EditorTabBar::mouseMoveEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton))
        hover(at);
    const int margin = QApplication::startDragDistance();
    if ((event->buttons() & Qt::LeftButton) && pressedAt_ && pressedIndex_ >= 0 && dragData &&
        (at.y() < -margin || at.y() > height() + margin)) {
        dragOut(pressedIndex_, event);
        return;
    }
    QTabBar::mouseMoveEvent(event);
}

void EditorTabBar::dragOut(int index, QMouseEvent *event) {
    QMimeData *data = dragData(index);
    if (!data)
        return;
    const QString name = tabText(index);
    // The strip's own reordering ends first, the tab back in its place.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(*pressedAt_), event->globalPosition(),
                        Qt::LeftButton, Qt::NoButton, event->modifiers());
    QTabBar::mouseReleaseEvent(&release);
    pressedAt_.reset();
    pressedIndex_ = -1;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(DraggedTab::namePreview(*this, name, font()));
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

} // namespace corvane::ui
