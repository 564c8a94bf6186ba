/*
 * Builds styled text documents from short Markdown strings and checks what comes out: the marks
 * that tie positions to source lines, heading anchors, tables laid as rows or as frames, task
 * boxes and pictures. Each test takes previewStyle(), sometimes changes its size, width or images,
 * and passes it through built(). The Output is then read back by block, fragment or layout line
 * and compared with values worked out from the Markdown. Tests about drawing go down to pixels,
 * sampling a box's picture or painting the whole document. Blocks and fragments point into the
 * Output's document, so the Output has to outlive them.
 */
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"

#include "CorvaneUI/Kit/ThemeColors.h"

#include "model/TerminalTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::ui::testing {
namespace {

using Mark = MarkdownPreviewText::Mark;

// Leaves width at its default, which counts as no width known: tables are then laid as rows unless
// a cell holds a tab. Tests about wrapping or scaling set width on their own copy.
MarkdownPreviewText previewStyle() {
    MarkdownPreviewText style;
    style.palette = EditorPalette::make(TerminalTheme::corvaneLight());
    style.size = 12;
    return style;
}

MarkdownPreviewText::Output built(const std::string &markdown,
                                  const MarkdownPreviewText &style = previewStyle()) {
    return style.build(core::MarkdownPreview(markdown));
}

std::string plain(const MarkdownPreviewText::Output &out) {
    return out.document->toPlainText().toStdString();
}

// The text of the block that holds a location.
std::string blockAt(const MarkdownPreviewText::Output &out, int location) {
    return out.document->findBlock(location).text().toStdString();
}

TEST(MarkdownPreviewTextTest, MarksTieEveryRenderedLineToItsSource) {
    const auto out = built("# Title\n"      // 1
                           "\n"             // 2
                           "Para one\n"     // 3
                           "\n"             // 4
                           "```\n"          // 5
                           "a\n"            // 6
                           "\n"             // 7
                           "b\n"            // 8
                           "```\n"          // 9
                           "\n"             // 10
                           "    indented\n" // 11
                           "\n"             // 12
                           "- item\n"       // 13
                           "- second\n");   // 14
    std::vector<int> lines;
    for (const Mark &mark : out.marks)
        lines.push_back(mark.line);
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 6, 7, 8, 11, 13, 14}))
        << "a fenced block marks from the line after its fence, one mark per code line";
    // Strictly rising locations mean that no two marks share a position, so a location leads back
    // to a single source line.
    for (std::size_t i = 1; i < out.marks.size(); ++i)
        EXPECT_LT(out.marks[i - 1].location, out.marks[i].location);
    EXPECT_EQ(blockAt(out, out.location(3)), "Para one");
    EXPECT_EQ(blockAt(out, out.location(8)), "b");
    EXPECT_EQ(blockAt(out, out.location(4)), "Para one") << "a blank line shows the mark before";
    EXPECT_EQ(out.location(0), 0);
    EXPECT_EQ(out.line(0), 1);
    EXPECT_EQ(out.line(out.marks.back().location), 14);
    EXPECT_EQ(out.line(1 << 20), 14);

    const auto empty = built("");
    EXPECT_TRUE(empty.marks.empty());
    EXPECT_TRUE(empty.anchors.empty());
    // With no marks there is no line to fall back on, so the answer is empty instead of a made-up
    // line number.
    EXPECT_EQ(empty.line(5), std::nullopt);
}

TEST(MarkdownPreviewTextTest, AnchorsListsAndTables) {
    const auto out = built("# Same\n\ntext\n\n# Same\n\n"
                           "0. zero\n1. one\n\n"
                           "7) seven\n8) eight\n9) nine\n\n"
                           "- a\n  - b\n    - c\n      - d\n\n"
                           "- [x] done\n- [ ] open\n\n"
                           "| h1 | h2 |\n|---|---|\n| 1 | 2 | 3 |\n| 4 |\n");
    EXPECT_EQ(out.anchors.size(), 2u);
    EXPECT_EQ(blockAt(out, out.anchors.at("same")), "Same");
    // A repeated heading gets a numbered anchor, "same-1", so both headings stay reachable, and
    // the plain name stays with the first one.
    EXPECT_LT(out.anchors.at("same"), out.anchors.at("same-1"));
    const std::string text = plain(out);
    // An item is written as tab, marker, tab, text. Numbers go on from the first one in the
    // source, with "7)" shown as "7."; bullets change with depth until the third level, which the
    // fourth repeats. U+FFFC is the character a QTextDocument holds in place of an inline picture,
    // here the task box.
    for (const char *shown :
         {"\t0.\tzero", "\t1.\tone", "\t7.\tseven", "\t9.\tnine", "\t\u2022\ta", "\t\u25E6\tb",
          "\t\u25AA\tc", "\t\u25AA\td", "\t\uFFFC\tdone", "\t\uFFFC\topen"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    EXPECT_EQ(text.find("\u2611"), std::string::npos) << "the boxes are drawn, not written";
    // The digit 3 occurs in the source only as the third cell of a row in a two-column table, so
    // finding it nowhere proves that the cell was dropped.
    EXPECT_EQ(text.find("3"), std::string::npos) << "cells beyond the columns are not shown";
    EXPECT_NE(text.find("4"), std::string::npos);

    // Without a width every table is laid as rows: no frame, one paragraph a row.
    EXPECT_TRUE(out.document->rootFrame()->childFrames().isEmpty());
    ASSERT_EQ(out.grids.size(), 1u);
    const auto &grid = out.grids.front();
    // The head and two body rows; the |---| line only sets the columns and is not a row.
    EXPECT_EQ(grid.rows, 3);
    // A table of n columns has n + 1 edges, since both outer sides count.
    EXPECT_EQ(grid.edges.size(), 3u) << "two columns";
    EXPECT_EQ(blockAt(out, grid.start), "h1\th2");
    // Position end - 1 still lies in the last row. The tab after "4" keeps the second column's
    // place although the cell is empty.
    EXPECT_EQ(blockAt(out, grid.end - 1), "4\t") << "a missing cell is left empty";
    EXPECT_EQ(out.location(22), grid.start) << "the table's first line is marked at its head";
}

// The pictures of a document in order, with the names they are read out by.
std::vector<std::pair<std::string, QImage>> pictures(const MarkdownPreviewText::Output &out) {
    std::vector<std::pair<std::string, QImage>> found;
    for (QTextBlock block = out.document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Qt keeps an inline picture as a fragment whose character format is an image format,
            // so walking the fragments of every block meets the pictures in reading order.
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            // The format carries only a name; the pixels are kept in the Output's resources under
            // it. A name missing there makes at() throw, which fails the calling test.
            found.emplace_back(image.property(QTextFormat::ImageAltText).toString().toStdString(),
                               out.resources.at(image.name()));
        }
    return found;
}

// Whether a picture's colour at a point, given on a square of 32 over the picture's width (the
// box's square; the picture may reach below it), is the colour, as far as its edges blend it.
bool drawnIn(const QImage &picture, double x, double y, const QColor &colour) {
    // Both coordinates are scaled by the width, as the square is as high as the picture is wide.
    // In a picture 64 wide, the point (18, 16.5) is read at column 36, row 33.
    const QColor drawn = picture.pixelColor(static_cast<int>(picture.width() * x / 32),
                                            static_cast<int>(picture.width() * y / 32));
    // An alpha above 200 rejects transparent and faint edge pixels, and each channel may be off by
    // 2 for rounding.
    return drawn.alpha() > 200 && std::abs(drawn.red() - colour.red()) <= 2 &&
           std::abs(drawn.green() - colour.green()) <= 2 &&
           std::abs(drawn.blue() - colour.blue()) <= 2;
}

// A task item's box is drawn: filled in the link colour with its check in the background when
// done, read out "Done"; outlined in the muted colour when open, "To do".
TEST(MarkdownPreviewTextTest, TaskBoxesAreDrawnInTheLinkAndMutedColours) {
    const MarkdownPreviewText style = previewStyle();
    const auto shown = pictures(built("- [x] done\n- [ ] open\n", style));
    ASSERT_EQ(shown.size(), 2u);
    const auto &[done, doneBox] = shown[0];
    EXPECT_EQ(done, "Done");
    EXPECT_TRUE(drawnIn(doneBox, 16, 5.5, colorOf(style.palette.link))) << "the box";
    EXPECT_TRUE(drawnIn(doneBox, 18, 16.5, colorOf(style.palette.background))) << "its check";
    const auto &[open, openBox] = shown[1];
    EXPECT_EQ(open, "To do");
    EXPECT_TRUE(drawnIn(openBox, 16, 3, colorOf(style.palette.muted))) << "the outline";
    // The width is used for both coordinates to hit the centre of the square, not that of a
    // picture which may be taller. Alpha 0 there means the text's background shows through the
    // open box.
    EXPECT_EQ(openBox.pixelColor(openBox.width() / 2, openBox.width() / 2).alpha(), 0)
        << "nothing inside";
}

// The first and last rows of a picture holding a pixel near `colour`, within columns
// [from, to).
std::pair<int, int> rowsDrawnIn(const QImage &picture, const QColor &colour, int from, int to) {
    // Both stay -1 when no pixel matches, which callers must check before they compare rows.
    int first = -1, last = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = from; x < to; ++x) {
            const QColor drawn = picture.pixelColor(x, y);
            // The three channel differences are added up, so a pixel off by 20 in each, 60 in all,
            // still counts. This takes in slightly blended edges, where an exact match would lose
            // rows.
            if (std::abs(drawn.red() - colour.red()) + std::abs(drawn.green() - colour.green()) +
                    std::abs(drawn.blue() - colour.blue()) >
                60)
                continue;
            // The first match is kept while the last moves down with every matching row. One pixel
            // is enough for a row, so the scan leaves it there.
            first = first < 0 ? y : first;
            last = y;
            break;
        }
    return {first, last};
}

// A done box stands on the midline of its item's text, as a glyph of the text would: its middle
// is the middle of the capitals beside it, in every size of the preview.
TEST(MarkdownPreviewTextTest, ATaskBoxStandsOnTheMidlineOfItsText) {
    for (const double size : {10.0, 12.0, 16.0, 24.0}) {
        SCOPED_TRACE(size);
        MarkdownPreviewText style = previewStyle();
        style.size = size;
        const auto out = built("- [x] HHHH\n", style);
        // The width has to be set before the size is read and the lines are measured, since both
        // depend on the layout it causes.
        out.document->setTextWidth(400);
        const QSize area = out.document->documentLayout()->documentSize().toSize();
        QImage drawn(area, QImage::Format_ARGB32);
        // Starting from the background colour leaves only what the document draws to be found as
        // link or foreground colour.
        drawn.fill(colorOf(style.palette.background));
        {
            // The inner scope ends the painter before the picture's pixels are read.
            QPainter painter(&drawn);
            out.document->drawContents(&painter);
        }
        const QTextBlock item = out.document->firstBlock();
        const QTextLine line = item.layout()->lineAt(0);
        // The item's text is tab, picture, tab, "HHHH", so the first H is at index 3. Its x splits
        // the picture into columns for the box and columns for the letters, which keeps the two
        // searches apart.
        const int textStarts = static_cast<int>(line.cursorToX(item.text().indexOf('H')));
        const auto box = rowsDrawnIn(drawn, colorOf(style.palette.link), 0, textStarts);
        const auto text =
            rowsDrawnIn(drawn, colorOf(style.palette.foreground), textStarts, drawn.width());
        ASSERT_GE(box.first, 0) << "the box is drawn";
        ASSERT_GE(text.first, 0) << "the text is drawn";
        // First plus last row is twice the middle, which avoids halves: rows 4-15 and 5-14 both
        // give 19. A tolerance of 2 therefore lets the middles differ by one pixel.
        EXPECT_NEAR(box.first + box.second, text.first + text.second, 2.0)
            << "the box spans rows " << box.first << "-" << box.second << ", the capitals "
            << text.first << "-" << text.second;
    }
}

// Where each cell's text starts and ends on its row, in the laid-out document.
std::vector<std::vector<std::pair<double, double>>>
cellSpans(const MarkdownPreviewText::Output &out, const MarkdownPreviewText::Output::Grid &grid) {
    // The same 600 that the calling test builds its table for; at a smaller width the rows might
    // no longer fit.
    out.document->setTextWidth(600);
    // Called for its effect: asking for the size makes Qt finish the layout, without which the
    // blocks may have no lines to measure.
    out.document->documentLayout()->documentSize();
    std::vector<std::vector<std::pair<double, double>>> rows;
    QTextBlock block = out.document->findBlock(grid.start);
    // The rows of a grid are consecutive blocks starting at grid.start, so stepping from block to
    // block visits them in order.
    for (int r = 0; r < grid.rows; ++r, block = block.next()) {
        const QString text = block.text();
        EXPECT_EQ(block.layout()->lineCount(), 1) << "a row never wraps";
        const QTextLine line = block.layout()->lineAt(0);
        std::vector<std::pair<double, double>> cells;
        int from = 0;
        // Splits a row such as "Name\tCount\tWhere" at its tabs and measures each piece. The last
        // cell has no tab after it and runs to the end of the text, so a row with n tabs gives n +
        // 1 cells, empty ones included.
        while (true) {
            const int tab = text.indexOf('\t', from);
            const int to = tab < 0 ? static_cast<int>(text.size()) : tab;
            cells.emplace_back(line.cursorToX(from), line.cursorToX(to));
            if (tab < 0)
                break;
            from = tab + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

TEST(MarkdownPreviewTextTest, ATableThatFitsIsLaidAsAlignedRowsAndAWideOneInAFrame) {
    // The delimiter line asks for one left, one right and one centred column. The bold and code
    // cells bring other fonts in, so alignment can't come out right by counting characters.
    const std::string markdown = "Before.\n\n| Name | Count | Where |\n|:--|--:|:-:|\n"
                                 "| **bolts** | 1 | `A3` |\n| nuts and washers | 12,000 | B |\n";
    MarkdownPreviewText style = previewStyle();
    style.width = 600;
    const auto out = built(markdown, style);
    ASSERT_EQ(out.grids.size(), 1u);
    const auto &grid = out.grids.front();
    ASSERT_EQ(grid.edges.size(), 4u);
    const auto rows = cellSpans(out, grid);
    ASSERT_EQ(rows.size(), 3u);
    // Whatever the fonts of the cells: the left column starts together, the right one ends
    // together, the centred one shares its middle, and every cell stays inside its rules.
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_DOUBLE_EQ(row[0].first, rows[0][0].first);
        EXPECT_NEAR(row[1].second, rows[0][1].second, 0.5);
        // Start plus end is twice the middle, so a tolerance of 1 allows the middles to differ by
        // half a pixel.
        EXPECT_NEAR(row[2].first + row[2].second, rows[0][2].first + rows[0][2].second, 1);
        for (std::size_t c = 0; c < row.size(); ++c) {
            EXPECT_GT(row[c].first, grid.edges[c]) << c;
            EXPECT_LT(row[c].second, grid.edges[c + 1]) << c;
        }
    }
    EXPECT_GT(out.widestGrid, grid.edges.back());
    // laidAlike() tells whether a build at the given width would choose the same layout as this
    // one. Rows hold at 600 and with no width at all, and stop holding just below widestGrid.
    EXPECT_TRUE(out.laidAlike(600));
    EXPECT_TRUE(out.laidAlike(0));
    EXPECT_FALSE(out.laidAlike(out.widestGrid - 1)) << "narrower, the table needs a frame";

    // Too wide for the text: cells in a table frame, which wrap their text, keep their
    // padding and the head its tint.
    style.width = out.widestGrid - 1;
    const auto framed = built(markdown, style);
    EXPECT_TRUE(framed.grids.empty());
    QTextTable *table = nullptr;
    // Keeps the first child frame that is a table; qobject_cast gives null for other frames.
    for (QTextFrame *frame : framed.document->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(frame);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 3);
    const QTextTableCellFormat head = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat body = table->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_GT(head.leftPadding(), 0);
    EXPECT_GT(body.topPadding(), 0);
    EXPECT_EQ(head.background().style(), Qt::SolidPattern);
    EXPECT_EQ(body.background().style(), Qt::NoBrush);
    // Both builds name the same threshold from their own side: at exactly widestGrid the table is
    // laid as rows, one less and it is framed. A new build is needed only when the width crosses
    // that value.
    EXPECT_EQ(framed.narrowestFramed, out.widestGrid);
    EXPECT_FALSE(framed.laidAlike(out.widestGrid)) << "wide enough again: rows";
    EXPECT_TRUE(framed.laidAlike(out.widestGrid - 1));
    EXPECT_TRUE(framed.document->toPlainText().contains("nuts and washers"));

    // A tab of a cell's own would take it out of its column, whatever the width.
    const auto tabbed = built("| a\tb | c |\n|---|---|\n| 1 | 2 |\n");
    // Rows use tabs to part their columns, so "a\tb" would read as two cells. Such a table is
    // framed even with no width given.
    EXPECT_TRUE(tabbed.grids.empty());
    EXPECT_EQ(tabbed.document->rootFrame()->childFrames().size(), 1);
    // The tab, not the width, forced this frame, so no change of width asks for another layout.
    EXPECT_TRUE(tabbed.laidAlike(0));
}

TEST(MarkdownPreviewTextTest, PicturesComeOnlyFromTheGivenImages) {
    MarkdownPreviewText style = previewStyle();
    // 400 by 100 in a text width of 200 has to come out as 200 by 50, keeping the 4:1 shape.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    style.images.emplace("shown.png", wide);
    style.width = 200;
    // Four pictures, of which only shown.png is among the given images: the others are a missing
    // relative file, a web address and a missing file inside a link.
    const auto out = built("![alt](shown.png) ![](dir/missing.png) ![](https://h/web.png)\n\n"
                           "[![linked](gone.png)](target.md)\n",
                           style);
    ASSERT_EQ(out.resources.size(), 1u);
    std::vector<QTextImageFormat> images;
    std::vector<std::pair<std::string, std::string>> links; // text, href
    for (QTextBlock block = out.document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Pictures are sorted out first, so links holds only text links, among them the
            // placeholders that link somewhere.
            if (format.isImageFormat())
                images.push_back(format.toImageFormat());
            else if (format.isAnchor())
                links.emplace_back(fragment.text().toStdString(),
                                   format.anchorHref().toStdString());
        }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width(), 200) << "scaled down to the text width";
    EXPECT_EQ(images[0].height(), 50);
    EXPECT_TRUE(out.resources.contains(images[0].name()));
    // Plain QTextDocument can load a local file by itself when asked for a resource it doesn't
    // hold, so the document is asked directly.
    EXPECT_TRUE(
        out.document->resource(QTextDocument::ImageResource, QUrl("file:///etc/hostname")).isNull())
        << "the document loads nothing by itself";

    const std::string text = plain(out);
    EXPECT_NE(text.find("missing.png"), std::string::npos) << "placeholder names the file";
    // A web picture links to itself; a picture in a link keeps the link; a relative one links
    // to nothing.
    bool webLinked = false;
    bool linkKept = false;
    for (const auto &[shown, href] : links) {
        // The flags gather over all links, since either one may come first, while the missing
        // relative file must not turn up as any link's target.
        webLinked |= href == "https://h/web.png" && shown.find("web.png") != std::string::npos;
        linkKept |= href == "target.md" && shown.find("linked") != std::string::npos;
        EXPECT_NE(href, "dir/missing.png");
    }
    EXPECT_TRUE(webLinked);
    EXPECT_TRUE(linkKept);
}

} // namespace
} // namespace corvane::ui::testing
