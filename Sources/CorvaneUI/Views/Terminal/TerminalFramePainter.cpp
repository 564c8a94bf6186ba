/*
 * Draws a captured terminal frame row by row, and each row from left to right as runs of cells
 * that look alike. runAt cuts a run and settles its colours once; then the run's background, text
 * and lines are painted in that order, so each lies over the one before. Positions come from row
 * and column numbers multiplied by the cell size. The painter's pen is shared by these steps and
 * is left alone when it already fits. The cursor is a separate call that has to follow the rows,
 * since a focused block covers its cell and draws the character again.
 */
#include "CorvaneUI/Views/Terminal/TerminalFramePainter.h"

#include "CorvaneUI/Views/Terminal/CellGraphics.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace corvane::ui {

namespace {

// Characters that the terminal font draws on its own grid, so a run of them can be drawn as one
// string; anything else is drawn cell by cell to keep the grid when a fallback font steps in.
bool drawsInRuns(const TerminalCell &cell) {
    // A wide cell or one with a non-zero cluster is refused even if its first character is plain.
    // The upper bound also lets paintText narrow the character to a single UTF-16 unit without
    // loss.
    return cell.width == 1 && cell.cluster == 0 && cell.ch >= 0x20 && cell.ch < 0x250;
}

QString fromCharacters(const std::u32string &text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QColor TerminalFramePainter::qColor(const ThemeColor &color) {
    return QColor(color.red, color.green, color.blue);
}

void TerminalFramePainter::usePen(const QColor &color) {
    // Setting a pen makes one each time, while most runs draw in the colour of the one before.
    const QPen &pen = painter_.pen();
    // Comparing the colour alone would not do, as a pen with another width or style may have been
    // left on the painter. The values are those of the pen that setPen makes from a colour.
    if (pen.color() == color && pen.style() == Qt::SolidLine && pen.widthF() == 1.0 &&
        pen.capStyle() == Qt::SquareCap && pen.brush().style() == Qt::SolidPattern)
        return;
    painter_.setPen(color);
}

TerminalFramePainter::TerminalFramePainter(QPainter &painter, const TerminalFonts &fonts,
                                           GlyphRunCache &glyphRuns, const TerminalFrame &frame,
                                           const TerminalSelection &selection)
    : painter_(painter), fonts_(fonts), glyphRuns_(glyphRuns), frame_(frame),
      selection_(selection) {}

void TerminalFramePainter::paintRows() {
    for (std::size_t r = 0; r < frame_.rows.size(); ++r)
        paintRow(frame_.rows[r], static_cast<int>(r * fonts_.cell.height()),
                 frame_.firstLine + static_cast<std::int64_t>(r));
}

ThemeColor TerminalFramePainter::resolve(const CellColor &color, bool foreground, bool bold) const {
    const TerminalPalette &palette = frame_.palette;
    switch (color.kind) {
    case CellColor::Kind::indexed:
        // Bold text in one of the first eight indexed colours takes the one eight places higher: 1
        // becomes 9, while 9 stays 9 and a background never shifts.
        return palette
            .indexed[bold && foreground && color.index < 8 ? color.index + 8 : color.index];
    case CellColor::Kind::rgb:
        return ThemeColor{color.red, color.green, color.blue};
    case CellColor::Kind::standard:
        break;
    }
    // Only the two default colours trade places in a reversed frame; indexed and rgb colours have
    // returned above and stay as they are.
    return (foreground != frame_.reversed) ? palette.foreground : palette.background;
}

TerminalFramePainter::Run TerminalFramePainter::runAt(const TerminalRow &row, int column, int count,
                                                      std::int64_t line) const {
    // The first cell decides the look of the whole run, so column must be below the row's cell
    // count.
    const TerminalCell &first = row.cells[static_cast<std::size_t>(column)];
    const bool selected = selection_.contains({line, column});
    Run run;
    run.begin = column;
    run.fg = resolve(first.fg, true, first.attrs.bold);
    run.bg = resolve(first.bg, false, false);
    // The swap works on resolved colours, so the bold shift stays with the colour the cell named
    // as its foreground. The selection comes after it and replaces both, so reversed and plain
    // cells look the same once selected.
    if (first.attrs.reverse)
        std::swap(run.fg, run.bg);
    if (selected) {
        run.fg = frame_.palette.selectedText;
        run.bg = frame_.palette.selection;
    }
    // The run: following cells that look the same and share the highlight.
    run.end = column + std::max<int>(first.width, 1);
    // A character of 0 is an empty cell that may join a run, because paintText turns it into a
    // space.
    run.runnable = drawsInRuns(first) || first.ch == 0;
    // Such a cell is a run of its own, two columns long for width 2, and may therefore end one
    // column past count.
    if (!run.runnable)
        return run;
    while (run.end < count) {
        const TerminalCell &next = row.cells[static_cast<std::size_t>(run.end)];
        // The highlight is checked for each cell, since its edge can fall between cells that look
        // the same. If columns 4 to 6 of ten equal cells are selected, the runs are 0 to 4, 4 to 7
        // and 7 to 10, the end not included.
        if (!next.sameLook(first) || !(drawsInRuns(next) || next.ch == 0) ||
            selection_.contains({line, run.end}) != selected)
            break;
        ++run.end;
    }
    return run;
}

void TerminalFramePainter::paintRow(const TerminalRow &row, int y, std::int64_t line) {
    const TerminalPalette &palette = frame_.palette;
    const double cw = fonts_.cell.width(), ch = fonts_.cell.height();
    // Runs in this colour are not filled, so the surface must already show it before the rows are
    // painted.
    const ThemeColor defaultBackground = frame_.reversed ? palette.foreground : palette.background;
    // A row may hold fewer or more cells than the frame has columns; the smaller number keeps the
    // indexing in range.
    const int count = std::min<int>(static_cast<int>(row.cells.size()), frame_.columns);
    int column = 0;
    while (column < count) {
        const Run run = runAt(row, column, count, line);
        if (!(run.bg == defaultBackground))
            painter_.fillRect(QRectF(run.begin * cw, y, (run.end - run.begin) * cw, ch),
                              qColor(run.bg));
        paintText(row, run, y);
        // Lines are kept apart from the text, so that underlined spaces still get their underline
        // although paintText returns early for them.
        paintLines(row.cells[static_cast<std::size_t>(column)], run, y);
        // The end lies past the column even for a cell of width 0, so the loop moves on each time.
        column = run.end;
    }
}

void TerminalFramePainter::paintText(const TerminalRow &row, const Run &run, int y) {
    const TerminalCell &first = row.cells[static_cast<std::size_t>(run.begin)];
    const double cw = fonts_.cell.width(), ch = fonts_.cell.height();
    QString text;
    if (run.runnable) {
        text.reserve(run.end - run.begin);
        bool blank = true;
        for (int c = run.begin; c < run.end; ++c) {
            const char32_t character = row.cells[static_cast<std::size_t>(c)].ch;
            const QChar shown =
                character == 0 ? QChar(u' ') : QChar(static_cast<char16_t>(character));
            blank = blank && shown.isSpace();
            text += shown;
        }
        // Blanks draw nothing.
        if (blank)
            text.clear();
    } else {
        text = fromCharacters(row.charactersAt(static_cast<std::size_t>(run.begin)));
    }
    if (text.isEmpty() || first.attrs.blink)
        return;
    const QFont &font = fonts_.of(first.attrs);
    const QRectF cell(run.begin * cw, y, cw, ch);
    // Only a cell outside the runs can be a graphic. CellGraphics may still decline to draw a
    // character that it covers, which then falls through to the stretched glyph below.
    const bool graphic = !run.runnable && first.cluster == 0 && CellGraphics::covers(first.ch);
    if (graphic && CellGraphics::draw(painter_, first.ch, cell, qColor(run.fg)))
        return;
    usePen(qColor(run.fg));
    // Glyph runs carry their font.
    if (!graphic) {
        glyphRuns_.draw(painter_, font, QPointF(run.begin * cw, y + fonts_.ascent), text);
        return;
    }
    painter_.setFont(font);
    // The rest of those ranges: the font's glyph stretched to the cell, so that lines still
    // reach its edges.
    const QFontMetricsF metrics(font);
    // The lower bound of 1 keeps the divisions below from using zero. A glyph 10 wide in a cell 8
    // wide is scaled by 0.8.
    const double advance = std::max(1.0, metrics.horizontalAdvance(text));
    const double height = std::max(1.0, metrics.ascent() + metrics.descent());
    painter_.save();
    // Moving to the cell before scaling keeps the cell's position itself unscaled.
    painter_.translate(cell.topLeft());
    painter_.scale(cw / advance, ch / height);
    painter_.drawText(QPointF(0, metrics.ascent()), text);
    painter_.restore();
}

void TerminalFramePainter::paintLines(const TerminalCell &first, const Run &run, int y) {
    if (!first.attrs.underline && !first.attrs.strike)
        return;
    const double cw = fonts_.cell.width(), ch = fonts_.cell.height();
    const QRectF area(run.begin * cw, y, (run.end - run.begin) * cw, ch);
    usePen(qColor(run.fg));
    // The half pixels centre each line on a pixel row. For a cell 16 high at y 48 the underline
    // lies at 62.5, in row 62, and the second at 60.5, in row 60, with one row free between them.
    if (first.attrs.underline)
        painter_.drawLine(QPointF(area.left(), y + ch - 1.5), QPointF(area.right(), y + ch - 1.5));
    if (first.attrs.underline == 2)
        painter_.drawLine(QPointF(area.left(), y + ch - 3.5), QPointF(area.right(), y + ch - 3.5));
    if (first.attrs.strike)
        painter_.drawLine(QPointF(area.left(), y + ch / 2), QPointF(area.right(), y + ch / 2));
}

void TerminalFramePainter::paintCursor(bool focused) {
    const VtScreen::Cursor &cursor = frame_.cursor;
    // A negative row means there is no cursor to show; any other value must be a valid index into
    // the frame's rows.
    if (frame_.cursorRow < 0)
        return;
    const TerminalPalette &palette = frame_.palette;
    const TerminalRow &row = frame_.rows[static_cast<std::size_t>(frame_.cursorRow)];
    // The cursor may stand past the cells that the row holds, and then counts as one column wide.
    const int width = cursor.column < static_cast<int>(row.cells.size()) &&
                              row.cells[static_cast<std::size_t>(cursor.column)].width == 2
                          ? 2
                          : 1;
    const QSizeF size = fonts_.cell;
    const QRectF cell(cursor.column * size.width(), frame_.cursorRow * size.height(),
                      width * size.width(), size.height());
    const QColor color = qColor(palette.cursor);
    if (!focused) {
        painter_.setPen(color);
        painter_.setBrush(Qt::NoBrush);
        // Half a pixel inwards on each side keeps the outline within the cell.
        painter_.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    switch (cursor.shape) {
    case CursorShape::underline:
        painter_.fillRect(QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2), color);
        return;
    case CursorShape::bar:
        painter_.fillRect(QRectF(cell.left(), cell.top(), 2, cell.height()), color);
        return;
    case CursorShape::block:
        break;
    }
    painter_.fillRect(cell, color);
    // The block has just covered the character, so it is drawn again in the cursor's text colour.
    const std::u32string characters = row.charactersAt(static_cast<std::size_t>(cursor.column));
    if (!characters.empty()) {
        painter_.setFont(fonts_.regular);
        painter_.setPen(qColor(palette.cursorText));
        glyphRuns_.draw(painter_, fonts_.regular, QPointF(cell.left(), cell.top() + fonts_.ascent),
                        fromCharacters(characters));
    }
}

} // namespace corvane::ui
