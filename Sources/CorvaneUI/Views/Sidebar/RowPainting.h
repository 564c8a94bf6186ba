#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;
class QPalette;
class QStyleOptionViewItem;

namespace corvane::ui::RowPainting {

// What the sidebar's rows and the switcher's rows share, so that both lists read alike.

// The side of the mark at a row's left, the room after it, and the room between the parts of
// a line.
constexpr int markSide = 10;
constexpr int markGap = 8;
constexpr int textGap = 6;
// The side of a computer's icon on a row's first line.
constexpr int machineSide = 11;

// The smaller font of a row's second line and of headings.
QFont captionFont(const QFont &base);
// The callout size, a point under the body's: the name a dragged row shows.
QFont calloutFont(const QFont &base);
// The rounded fill under a selected row, or the faint one under the pointer; nothing else.
void paintHighlight(QPainter &painter, const QRectF &box, const QStyleOptionViewItem &option,
                    bool selected);

// A row's colours of words: the main and the secondary one, both the highlighted text's on a
// selected row.
struct Inks {
    QColor text;
    QColor secondary;
};
Inks inks(const QPalette &palette, bool selected);

} // namespace corvane::ui::RowPainting
