/*
 * Derives the smaller fonts, the backing fill and the word colours of a list row from the font,
 * palette and style option passed in, and keeps no state between calls.
 */
#include "CorvaneUI/Views/Sidebar/RowPainting.h"

#include "CorvaneUI/Kit/Colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace corvane::ui::RowPainting {

QFont captionFont(const QFont &base) {
    QFont font = base;
    // A 13 point base gives 11.5 and an 8 point one stops at the floor of 7; a font sized in
    // pixels reports -1 and so comes out at 7 points too.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
    return font;
}

QFont calloutFont(const QFont &base) {
    QFont font = base;
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 1));
    return font;
}

void paintHighlight(QPainter &painter, const QRectF &box, const QStyleOptionViewItem &option,
                    bool selected) {
    if (!selected && !(option.state & QStyle::State_MouseOver))
        return;
    const QPalette &palette = option.palette;
    QColor fill = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Text);
    if (!selected)
        fill.setAlphaF(0.05f);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    painter.fillPath(path, fill);
}

Inks inks(const QPalette &palette, bool selected) {
    const QColor text =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    return {text, selected ? text : Colors::secondaryText(palette)};
}

} // namespace corvane::ui::RowPainting
