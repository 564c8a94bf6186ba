#include "CorvaneUI/Views/Files/EditorTabBar.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHoverEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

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
    setAcceptDrops(true);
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

std::vector<std::filesystem::path> EditorTabBar::localFiles(const QMimeData *data) {
    std::vector<std::filesystem::path> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

void EditorTabBar::setDropTarget(int index) {
    if (index == dropTarget_)
        return;
    dropTarget_ = index;
    update();
}

void EditorTabBar::dragEnterEvent(QDragEnterEvent *event) {
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && takesFiles && takesFiles() && onDropFiles &&
        !localFiles(event->mimeData()).empty()) {
        setDropTarget(index);
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void EditorTabBar::dragMoveEvent(QDragMoveEvent *event) {
    const int index = tabAt(event->position().toPoint());
    if (index < 0 || localFiles(event->mimeData()).empty()) {
        setDropTarget(-1);
        event->ignore();
        return;
    }
    setDropTarget(index);
    event->acceptProposedAction();
}

void EditorTabBar::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropTarget(-1);
    QTabBar::dragLeaveEvent(event);
}

void EditorTabBar::dropEvent(QDropEvent *event) {
    const int index = tabAt(event->position().toPoint());
    setDropTarget(-1);
    std::vector<std::filesystem::path> files = localFiles(event->mimeData());
    if (index < 0 || files.empty() || !onDropFiles || !takesFiles || !takesFiles()) {
        event->ignore();
        return;
    }
    // Never moved: the files stay where they are and open here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    onDropFiles(index, std::move(files));
}

void EditorTabBar::paintEvent(QPaintEvent *event) {
    QTabBar::paintEvent(event);
    if (dropTarget_ < 0 || dropTarget_ >= count())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(tabRect(dropTarget_)).adjusted(1, 1, -1, -1), 5, 5);
}

} // namespace corvane::ui
