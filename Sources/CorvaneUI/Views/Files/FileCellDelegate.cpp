/*
 * Paints a file row in one of three ways, chosen by the booleans its model answers: a wrapped
 * notice, a plain row left wholly to the base class, or a row built here in layers. The layered
 * way draws the ground, then the content with its icon blanked or its right end cut, then the
 * spinner and the dot on top. sizeHint() reads the same notice role as paint(), so height and
 * drawing agree.
 */
#include "CorvaneUI/Views/Files/FileCellDelegate.h"

#include "CorvaneUI/Kit/SpinnerDrawing.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace corvane::ui {

namespace {

constexpr int readingMarkSide = 14;

// Keeps the icon's room while the turning mark stands in it.
const QIcon &blankIcon() {
    // Made on first use rather than at load, because a QPixmap needs the application object to
    // exist.
    static const QIcon blank = [] {
        QPixmap empty(16, 16);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }();
    return blank;
}

// The turning mark in the icon's room, as every spinner of the interface is drawn.
void drawSpinner(QPainter &painter, const QRect &room, const QColor &colour) {
    QRectF mark(0, 0, readingMarkSide, readingMarkSide);
    mark.moveCenter(QRectF(room).center());
    SpinnerDrawing::paint(painter, mark, colour, SpinnerDrawing::turnNow());
}

} // namespace

QSize FileCellDelegate::sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(index.data(NoticeInPlaceRole).toBool() ? noticeInPlaceHeight : rowHeight);
    return size;
}

void FileCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    if (index.data(NoticeInPlaceRole).toBool()) {
        QStyleOptionViewItem wrapped = option;
        wrapped.features |= QStyleOptionViewItem::WrapText;
        QStyledItemDelegate::paint(painter, wrapped, index);
        return;
    }
    const bool unsaved = index.data(UnsavedRole).toBool();
    const bool reading = index.data(ReadingRole).toBool();
    if (!unsaved && !reading) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    // The whole row's ground first: the content below may stop short of the dot.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    // A copy, so that the icon and right edge can change for the content while opt keeps the full
    // row for placing the dot.
    QStyleOptionViewItem content = opt;
    if (reading)
        content.icon = blankIcon();
    // dotRoom is 4 + 6 + 6 = 16. In a row whose right edge is 199 the content ends at 183, and the
    // dot, centred at 199 - 6 - 3 + 1 = 191, spans 188 to 194.
    if (unsaved)
        content.rect.setRight(opt.rect.right() - dotRoom);
    style->drawControl(QStyle::CE_ItemViewItem, &content, painter, opt.widget);

    const bool emphasized =
        (opt.state & QStyle::State_Selected) && opt.widget && opt.widget->hasFocus();
    const QColor secondary = opt.palette.color(QPalette::PlaceholderText);
    const QColor mark = emphasized ? opt.palette.color(QPalette::HighlightedText) : secondary;
    // The room is measured from content, the option just drawn with, so the spinner lands where
    // the blank icon went.
    if (reading)
        drawSpinner(*painter,
                    style->subElementRect(QStyle::SE_ItemViewItemDecoration, &content, opt.widget),
                    emphasized ? mark : opt.palette.color(QPalette::Text));
    if (unsaved) {
        QRectF dot(0, 0, dotSide, dotSide);
        dot.moveCenter(
            QPointF(opt.rect.right() - 6 - dotSide / 2.0 + 1, opt.rect.center().y() + 0.5));
        // The view paints its other rows with this same painter, so pen, brush and antialiasing
        // are put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(mark);
        painter->drawEllipse(dot);
        painter->restore();
    }
}

QWidget *FileCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Every later placement of the field keeps to it.
    if (editor)
        editor->setMinimumWidth(minimumFieldWidth);
    return editor;
}

} // namespace corvane::ui
