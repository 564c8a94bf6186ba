#pragma once

#include "CorvaneUI/Terminal/TerminalSelection.h"
#include "CorvaneUI/Views/Terminal/GlyphRunCache.h"
#include "CorvaneUI/Views/Terminal/TerminalFrame.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QPainter;

namespace corvane::ui {

// The fonts and the cell a terminal paints with. The cell is in whole pixels, so that every
// cell starts on a pixel and drawn rows meet without seams.
struct TerminalFonts {
    QFont regular;
    QFont bold;
    QFont italic;
    QSizeF cell{8, 16};
    double ascent = 12;

    const QFont &of(const CellAttributes &attrs) const {
        return attrs.bold ? bold : attrs.italic ? italic : regular;
    }
};

// Paints a captured frame on the cell grid, the painter's origin at the grid's top left: each
// row as runs of cells that look alike (colours, the selection's highlight, text or
// cell graphics, underlines and strikes), then the cursor. Text is drawn through the view's
// glyph run cache.
class TerminalFramePainter {
public:
    TerminalFramePainter(QPainter &painter, const TerminalFonts &fonts, GlyphRunCache &glyphRuns,
                         const TerminalFrame &frame, const TerminalSelection &selection);

    static QColor qColor(const ThemeColor &color);

    void paintRows();
    // A block, underline or bar while focused, an outline otherwise; none when the frame's
    // cursor does not show.
    void paintCursor(bool focused);

private:
    // Cells from `begin` to `end` drawn alike.
    struct Run {
        int begin = 0;
        int end = 0;
        ThemeColor fg;
        ThemeColor bg;
        bool runnable = false; // drawn as one string
    };

    void paintRow(const TerminalRow &row, int y, std::int64_t line);
    Run runAt(const TerminalRow &row, int column, int count, std::int64_t line) const;
    ThemeColor resolve(const CellColor &color, bool foreground, bool bold) const;
    void paintText(const TerminalRow &row, const Run &run, int y);
    void paintLines(const TerminalCell &first, const Run &run, int y);
    // The painter's pen, of this colour and nothing else.
    void usePen(const QColor &color);

    QPainter &painter_;
    const TerminalFonts &fonts_;
    GlyphRunCache &glyphRuns_;
    const TerminalFrame &frame_;
    const TerminalSelection &selection_;
};

} // namespace corvane::ui
