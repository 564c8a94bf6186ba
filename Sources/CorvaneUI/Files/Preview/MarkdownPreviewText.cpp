/*
 * Builds a rich text document from a parsed Markdown preview in one forward pass. PreviewBuilder
 * sends each block to a method for its kind, which appends paragraphs at the cursor and hands
 * nested blocks a PreviewContext with their indent, spacing and colour. Along the way it fills the
 * Output with source line marks, heading anchors, pictures and the geometry of tables laid as
 * tabbed rows. Output's own methods then translate between source lines and text positions, and
 * tell whether a new width would change the form of the tables. The order of appending matters,
 * because the marks and the spacing of the last paragraph depend on it.
 */
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Kit/ThemeColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace corvane::ui {

namespace {

using Preview = core::MarkdownPreview;

// A document that never fetches a resource itself: what it shows was added to it by the build.
class PreviewDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    // An empty answer means that a name not added as a resource stays unresolved, with no read
    // from disk or network.
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

int rounded(double value) {
    return static_cast<int>(std::lround(value));
}

// A task box `side` pixels square over `below` pixels left clear, drawn at twice that so that it
// stays sharp on a screen of double density: done, a filled box in `ink` with its check in
// `ground`; open, the box's outline in `ink`. Painted on an image, as the build may run off the
// main thread; null when no image could be made.
QImage taskBoxPicture(bool checked, double side, double below, const QColor &ink,
                      const QColor &ground) {
    constexpr double density = 2;
    // With a side of 12.5 and 2 below, the picture is 25 pixels wide and 25 + 4 = 29 high.
    const int pixels = static_cast<int>(std::ceil(side * density));
    const int clear = static_cast<int>(std::round(below * density));
    QImage picture(pixels, pixels + clear, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    // A new QImage holds undefined pixels, and the strip under the box is never painted, so it has
    // to be cleared here.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a square of 32 units: the box inset a little, its corners rounded.
    painter.scale(pixels / 32.0, pixels / 32.0);
    const QRectF box(2, 2, 28, 28);
    if (checked) {
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, ink);
        painter.setPen(QPen(ground, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22, 11.5)}));
    } else {
        // The outline runs from 3 to 29 and its pen reaches 1.1 further out, to 1.9 and 30.1, so
        // an open box looks as large as a filled one, which runs from 2 to 30.
        painter.setPen(QPen(ink, 2.2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5.5, 5.5);
    }
    painter.end();
    // Set after painting, so the drawing above counts in real pixels; a painter on an image that
    // already has a ratio would scale its coordinates by it.
    picture.setDevicePixelRatio(density);
    return picture;
}

// The layout state handed down while walking nested blocks.
struct PreviewContext {
    // The left edge of the text, measured from the document's edge and not from the enclosing
    // block.
    double indent = 0;
    // The space below a paragraph; none stands for the usual 0.75 of the body size, and lists set
    // a tighter value for what they hold.
    std::optional<double> spacing;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool muted = false;
    // The number of lists around the current block, which picks the bullet's shape.
    int listDepth = 0;
};

// Serves a single build: it keeps references to the style and the output, so both must outlive it.
// `fresh_` and `last_` have to follow the cursor, which is why paragraphs are started through
// beginBlock.
class PreviewBuilder {
public:
    PreviewBuilder(const MarkdownPreviewText &style, MarkdownPreviewText::Output &out)
        : style_(style), out_(out), fs_(style.bodySize()) {
        out_.document = std::make_unique<PreviewDocument>();
        // The output owns the document; this pointer only borrows it.
        document_ = out_.document.get();
        // Nobody undoes a build, so its many insertions are not recorded.
        document_->setUndoRedoEnabled(false);
        document_->setDocumentMargin(0);
        QFont body = font(fs_);
        document_->setDefaultFont(body);
        cursor_ = QTextCursor(document_);
        // Tables laid as rows have no rules or head tint in the document itself, so these colours
        // go out alongside their geometry.
        out_.gridRule = tint(0.28, 0.2);
        out_.gridHead = tint(0.08, 0.05);
    }

    void add(const Preview::Blocks &blocks) {
        // One edit for the whole build: the document rescans its frames (every table) once at
        // the end instead of after each insertion, which made long documents quadratic.
        QTextCursor edit(document_);
        edit.beginEditBlock();
        for (const auto &block : blocks)
            add(block, PreviewContext{});
        // The document ends with its text, without the gap that would separate it from another
        // block.
        setSpacingOfLastParagraph(0);
        edit.endEditBlock();
    }

private:
    QColor color(const ThemeColor &c) const { return colorOf(c); }
    // Blends the foreground into the background by a share that depends on the theme, so the tint
    // stays visible on dark and light grounds alike.
    QColor tint(double dark, double light) const {
        return colorOf(style_.palette.background.blended(style_.palette.isDark ? dark : light,
                                                         style_.palette.foreground));
    }
    QColor textColor(const PreviewContext &context) const {
        return color(context.muted ? style_.palette.muted : style_.palette.foreground);
    }
    // The system's own family at the preview's size, so headings and body differ in size and
    // weight alone.
    static QFont font(double size, QFont::Weight weight = QFont::Normal) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.setPointSizeF(size);
        f.setWeight(weight);
        return f;
    }
    static QFont mono(double size) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(size);
        return f;
    }
    int position() const { return cursor_.position(); }

    void mark(std::int64_t line) {
        const int location = position();
        // The first line marked at a position stays. As text is appended at the end, the positions
        // in `marks` strictly increase, which the search in Output::line relies on.
        if (!out_.marks.empty() && out_.marks.back().location == location)
            return;
        out_.marks.push_back({static_cast<int>(line), location});
    }

    // Starts a new paragraph at the end, reusing the empty block the document, a frame or a
    // table cell starts with.
    void beginBlock(const QTextBlockFormat &format, const QTextCharFormat &chars) {
        if (fresh_) {
            // The empty block exists already, so inserting another would leave a blank paragraph
            // above. The character format is set on the block as well as the cursor, so that a
            // paragraph left without text has it too.
            cursor_.setBlockFormat(format);
            cursor_.setBlockCharFormat(chars);
            cursor_.setCharFormat(chars);
        } else {
            cursor_.insertBlock(format, chars);
        }
        fresh_ = false;
        // Remembered so that the space below this paragraph can be changed once it is known what
        // ends here.
        last_ = cursor_.block();
    }

    // Tables are the only frames and always stand at the top level, so what follows one goes at
    // the end. (Inside the build's one edit the frame tree is not up to date yet.)
    void afterTable() {
        cursor_ = QTextCursor(document_);
        cursor_.movePosition(QTextCursor::End);
        // Qt keeps an empty paragraph after a table, and the next block takes that one.
        fresh_ = true;
    }

    QTextBlockFormat paragraphFormat(const PreviewContext &context) const {
        QTextBlockFormat format;
        format.setLeftMargin(context.indent);
        // The gap between blocks comes from the upper one's bottom margin; the top margin stays
        // zero except where a heading or a table row sets it.
        format.setBottomMargin(context.spacing.value_or(rounded(0.75 * fs_)));
        format.setTopMargin(0);
        format.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
        format.setAlignment(context.alignment);
        return format;
    }

    QTextCharFormat charFormat(const QFont &f, const QColor &c) const {
        QTextCharFormat format;
        format.setFont(f);
        format.setForeground(c);
        return format;
    }

    // Chooses the method by the block's kind at compile time. The same context is passed on
    // unchanged, and quotes and lists alter a copy of it.
    void add(const Preview::Block &block, const PreviewContext &context) {
        std::visit(
            [&](const auto &kind) {
                using T = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<T, Preview::Paragraph>) {
                    beginBlock(paragraphFormat(context), charFormat(font(fs_), textColor(context)));
                    mark(block.lines.first);
                    runs(kind.runs, font(fs_), textColor(context));
                } else if constexpr (std::is_same_v<T, Preview::Heading>) {
                    heading(kind, block, context);
                } else if constexpr (std::is_same_v<T, Preview::Code>) {
                    // Tells fenced code from indented code by counting lines. Two lines of code
                    // between fences span four source lines, 2 < 4, so the first line of code is
                    // one below the block's start; two indented lines span two, and the code
                    // starts at once.
                    std::int64_t pieces = 1 + std::count(kind.text.begin(), kind.text.end(), '\n');
                    const std::int64_t span = block.lines.last - block.lines.first + 1;
                    codeLike(kind.text, pieces < span ? block.lines.first + 1 : block.lines.first,
                             color(style_.palette.foreground), context);
                } else if constexpr (std::is_same_v<T, Preview::Quote>) {
                    quote(kind, context);
                } else if constexpr (std::is_same_v<T, Preview::List>) {
                    list(kind, context);
                } else if constexpr (std::is_same_v<T, Preview::Table>) {
                    table(kind, block, context);
                } else if constexpr (std::is_same_v<T, Preview::Html>) {
                    codeLike(kind.text, block.lines.first, color(style_.palette.muted), context);
                } else if constexpr (std::is_same_v<T, Preview::FrontMatter>) {
                    // The text starts after the opening delimiter line, hence the one added.
                    codeLike(kind.text, block.lines.first + 1, color(style_.palette.muted),
                             context);
                } else if constexpr (std::is_same_v<T, Preview::Rule>) {
                    rule(block, context);
                }
            },
            block.kind);
    }

    void heading(const Preview::Heading &heading, const Preview::Block &block,
                 const PreviewContext &context) {
        // Keeps the index into `headingScale` within its range for any level the parser gives.
        const int level = std::clamp(heading.level, 1, 6);
        const QFont f = font(rounded(MarkdownPreviewText::headingScale[level - 1] * fs_),
                             level <= 2 ? QFont::Bold : QFont::DemiBold);
        const QColor c =
            level == 6 || context.muted ? color(style_.palette.muted) : textColor(context);
        QTextBlockFormat format = paragraphFormat(context);
        format.setBottomMargin(rounded(0.5 * fs_));
        // Has to be asked before beginBlock, which clears `fresh_`. A heading that opens the
        // document gets no space above it.
        const bool first = document_->isEmpty() && fresh_;
        format.setTopMargin(first ? 0 : rounded((level <= 2 ? 1.1 : 0.8) * fs_));
        QTextCharFormat chars = charFormat(f, c);
        beginBlock(format, chars);
        mark(block.lines.first);
        const std::string anchor = heading.anchor;
        // When two headings have the same anchor the first keeps it. The position is taken before
        // the text goes in, so a jump lands at the heading's start.
        out_.anchors.try_emplace(anchor, position());
        runs(heading.runs, f, c);
        if (level <= 2) {
            // The underline of the two top levels: a rule after the heading's paragraph.
            QTextBlockFormat underlined = cursor_.blockFormat();
            // Qt draws this rule as part of the paragraph, so it adds no block and no text
            // position. The cursor still stands in the heading's block here, and the format is
            // changed in place.
            underlined.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                                   QTextLength(QTextLength::PercentageLength, 100));
            underlined.setBottomMargin(rounded(0.6 * fs_));
            cursor_.setBlockFormat(underlined);
        }
    }

    // Code, HTML and front matter: one tinted paragraph per source line. Paragraphs, not a
    // frame: every frame makes the document rescan all of its frames, so a long document of many
    // boxes would take quadratic time to build.
    void codeLike(const std::string &text, std::int64_t firstLine, const QColor &c,
                  const PreviewContext &context) {
        const QTextCharFormat chars = charFormat(mono(rounded(0.88 * fs_)), c);
        QTextBlockFormat line;
        line.setBackground(tint(0.08, 0.05));
        line.setLeftMargin(context.indent);
        line.setTextIndent(rounded(0.7 * fs_));
        line.setTopMargin(0);
        line.setBottomMargin(0);
        // Counts up with each paragraph, so every line of the code has its own mark.
        std::int64_t number = firstLine;
        std::size_t start = 0;
        // "a\nb" gives two paragraphs, and an empty text still gives one empty paragraph. A line
        // break at the very end gives a last empty paragraph.
        while (true) {
            const std::size_t end = text.find('\n', start);
            const std::string piece =
                text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            QTextBlockFormat format = line;
            if (start == 0)
                format.setTopMargin(0);
            // Only the last line carries the space below; a margin between lines would cut the
            // tint into stripes.
            if (end == std::string::npos)
                format.setBottomMargin(rounded(0.75 * fs_));
            beginBlock(format, chars);
            mark(number++);
            cursor_.insertText(QString::fromStdString(piece), chars);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }

    // A quote: its blocks indented past a bar's width and muted.
    void quote(const Preview::Quote &quote, const PreviewContext &context) {
        PreviewContext inner = context;
        // At a body size of 13 the bar takes 3 and the gap after it 12, so each level of quoting
        // moves the text 15 to the right.
        inner.indent = context.indent + std::max(rounded(0.22 * fs_), 3) + rounded(0.9 * fs_);
        inner.muted = true;
        const QTextBlock before = last_;
        for (const auto &block : quote.blocks)
            add(block, inner);
        // A quote whose blocks added no paragraph must not change the one before it. Otherwise the
        // last paragraph inside gets the full space, even if the quote stands in a tightly spaced
        // list.
        if (last_ != before)
            setSpacingOfLastParagraph(rounded(0.75 * fs_));
    }

    QString markerText(const Preview::List &list, std::size_t index, int depth) const {
        // No start number means a bulleted list; the third level and deeper share one bullet.
        if (!list.start)
            return depth == 0   ? QStringLiteral("\u2022")
                   : depth == 1 ? QStringLiteral("\u25E6")
                                : QStringLiteral("\u25AA");
        // A list that starts at 3 names its third item "5.", whatever numbers the source gave the
        // later items.
        return QString::number(*list.start + static_cast<std::int64_t>(index)) + ".";
    }

    // Lays each item as a paragraph with a hanging indent: a tab, the marker, a tab, then the
    // text. Further blocks of the item follow as paragraphs of their own under the text.
    void list(const Preview::List &list, const PreviewContext &context) {
        const QFont f = font(fs_);
        const QColor c = textColor(context);
        const double spacing = context.spacing.value_or(rounded(0.75 * fs_));
        // An empty list adds nothing, but what precedes it still gets the space that would have
        // followed the list.
        if (list.items.empty()) {
            setSpacingOfLastParagraph(spacing);
            return;
        }
        const QFontMetricsF metrics(f);
        double widest = 0;
        // The widest marker sets the column for the whole list, so the texts of items 9 and 10
        // start at the same place.
        for (std::size_t i = 0; i < list.items.size(); ++i)
            widest =
                std::max(widest, metrics.horizontalAdvance(markerText(list, i, context.listDepth)));
        const double markerEnd = context.indent + std::ceil(std::max(widest, 0.9 * fs_));
        // At a body size of 13 with no indent and narrow markers, the marker column ends at 12
        // (11.7 rounded up) and the text starts at 12 + 7 = 19.
        const double textIndent = markerEnd + rounded(0.5 * fs_);

        QTextBlockFormat item = paragraphFormat(context);
        item.setBottomMargin(rounded(0.25 * fs_));
        item.setLeftMargin(textIndent);
        // Negative, so the first line starts back at the outer indent, where the marker goes,
        // while wrapped lines start under the text.
        item.setTextIndent(context.indent - textIndent);
        QList<QTextOption::Tab> tabs;
        // Numbers are set flush right at the column's end so that their dots line up; bullets are
        // centred in the column. The stops are measured from the outer indent, where the first
        // line starts.
        if (list.start)
            tabs.append(QTextOption::Tab(markerEnd - context.indent, QTextOption::RightTab));
        else
            tabs.append(QTextOption::Tab((markerEnd - context.indent) / 2, QTextOption::CenterTab));
        tabs.append(QTextOption::Tab(textIndent - context.indent, QTextOption::LeftTab));
        item.setTabPositions(tabs);

        PreviewContext inner = context;
        // What an item holds starts at its text, so a nested list's markers stand under the text
        // of the outer item.
        inner.indent = textIndent;
        inner.spacing = rounded(0.25 * fs_);
        inner.listDepth = context.listDepth + 1;
        const QTextCharFormat chars = charFormat(f, c);
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const auto &entry = list.items[i];
            beginBlock(item, chars);
            // An item without blocks has no source line to mark.
            if (!entry.blocks.empty())
                mark(entry.blocks.front().lines.first);
            cursor_.insertText(QStringLiteral("\t"), chars);
            // Tests whether the item is a task at all; the value inside says whether it is done,
            // so an open task gets a box too.
            if (entry.checked)
                taskBox(*entry.checked, f, chars, textIndent - context.indent);
            else
                cursor_.insertText(markerText(list, i, context.listDepth), chars);
            cursor_.insertText(QStringLiteral("\t"), chars);
            std::size_t rest = 0;
            if (!entry.blocks.empty()) {
                // A leading paragraph continues on the marker's line and is then skipped by the
                // loop below. An item that starts with anything else leaves its marker alone on
                // the line.
                if (const auto *paragraph =
                        std::get_if<Preview::Paragraph>(&entry.blocks.front().kind)) {
                    runs(paragraph->runs, f, c);
                    rest = 1;
                }
            }
            for (std::size_t b = rest; b < entry.blocks.size(); ++b)
                add(entry.blocks[b], inner);
        }
        // The last item had the tight spacing between items. An outermost list now gets the full
        // space below it, and a nested one the spacing of the list around it.
        setSpacingOfLastParagraph(spacing);
    }

    static Qt::Alignment columnAlignment(const Preview::Table &table, int column) {
        using A = Preview::Table::Alignment;
        // A column beyond the listed alignments, or one with none set, is left aligned.
        if (column >= static_cast<int>(table.alignments.size()))
            return Qt::AlignLeft;
        const std::optional<A> alignment = table.alignments[static_cast<std::size_t>(column)];
        return alignment == A::center  ? Qt::AlignHCenter
               : alignment == A::right ? Qt::AlignRight
                                       : Qt::AlignLeft;
    }

    static const Preview::Runs *cellOf(const Preview::Table &table, int row, int column) {
        // Row 0 is the head and row r is `rows[r - 1]`. A row with too few cells gives null for
        // the rest, and callers leave those cells empty.
        const std::vector<Preview::Runs> &cells = row == 0 ? table.head : table.rows[row - 1];
        return column < static_cast<int>(cells.size()) ? &cells[static_cast<std::size_t>(column)]
                                                       : nullptr;
    }

    // Prefers plain paragraphs with tab stops and turns to a real table frame only when the rows
    // do not fit the width or a cell cannot stay on one line.
    void table(const Preview::Table &table, const Preview::Block &block,
               const PreviewContext &context) {
        // At least one column, so the edges and the frame are never built for an empty width.
        const int columns = std::max<int>(1, static_cast<int>(table.alignments.size()));
        const int rows = 1 + static_cast<int>(table.rows.size());
        const QFont head = font(fs_, QFont::DemiBold);
        const QFont body = font(fs_);
        const QColor c = textColor(context);
        // Each column as wide as its widest cell, a pixel spare so that rounding never pushes
        // a cell past the next tab stop.
        std::vector<double> widths(static_cast<std::size_t>(columns), 0);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col)
                if (const Preview::Runs *cell = cellOf(table, r, col))
                    widths[static_cast<std::size_t>(col)] =
                        std::max(widths[static_cast<std::size_t>(col)],
                                 runsWidth(*cell, r == 0 ? head : body, c));
        const double across = rounded(0.6 * fs_);
        const double down = rounded(0.35 * fs_);
        std::vector<double> edges{context.indent};
        // At a body size of 13 the side padding is 8, so a widest cell of 40.3 makes a column of
        // 41 + 1 + 16 = 58.
        for (double width : widths)
            edges.push_back(edges.back() + std::ceil(width) + 1 + 2 * across);
        // The rule on the right edge takes a pixel too.
        const double needed = edges.back() + 1;
        // A width of zero or less sets no limit, and then only a cell that cannot stay on one line
        // leads to a frame.
        if (std::isinf(needed) || (style_.width > 0 && needed > style_.width)) {
            // Records the width at which this table would become rows. An infinite one is left
            // out, since no width would change its form.
            if (!std::isinf(needed))
                out_.narrowestFramed = std::min(out_.narrowestFramed, needed);
            // framedTable sets no marks of its own, so the table's line is marked here, before the
            // frame goes in.
            mark(block.lines.first);
            framedTable(table, context);
            return;
        }
        // The least width at which the tables laid as rows still all fit; Output::laidAlike
        // compares against it.
        out_.widestGrid = std::max(out_.widestGrid, needed);

        // Tab stops count from the start of the row's text, a padding into the first column.
        const double origin = context.indent + across;
        QList<QTextOption::Tab> tabs;
        for (int col = 0; col < columns; ++col) {
            // For the first column this is 0; with columns of 58 the second one's text starts at
            // 58.
            const double left = edges[static_cast<std::size_t>(col)] + across - origin;
            const double width = std::ceil(widths[static_cast<std::size_t>(col)]);
            const Qt::Alignment alignment = columnAlignment(table, col);
            if (alignment == Qt::AlignRight)
                tabs.append(QTextOption::Tab(left + width, QTextOption::RightTab));
            else if (alignment == Qt::AlignHCenter)
                tabs.append(QTextOption::Tab(left + width / 2, QTextOption::CenterTab));
            else if (col > 0)
                tabs.append(QTextOption::Tab(left, QTextOption::LeftTab));
        }
        QTextBlockFormat row;
        row.setLeftMargin(origin);
        row.setTextIndent(0);
        row.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
        row.setAlignment(Qt::AlignLeft);
        row.setTabPositions(tabs);
        // A row never wraps: its cells would leave their columns.
        row.setNonBreakableLines(true);
        row.setBottomMargin(0);

        MarkdownPreviewText::Output::Grid grid;
        grid.rows = rows;
        grid.edges = edges;
        grid.padding = down;
        // Margins between paragraphs overlap: the one above the head row holds the spacing
        // after what precedes the table as well as the padding under the table's top rule.
        const double before = last_.isValid() ? last_.blockFormat().bottomMargin() : 0;
        for (int r = 0; r < rows; ++r) {
            QTextBlockFormat format = row;
            // Between two rows lies the padding under the one and over the other, so the margin is
            // doubled: at a body size of 13 that is 10 between rows, and 5 below the last.
            format.setTopMargin(r == 0 ? before + down : 2 * down);
            if (r == rows - 1)
                format.setBottomMargin(down);
            const QFont &f = r == 0 ? head : body;
            const QTextCharFormat chars = charFormat(f, c);
            beginBlock(format, chars);
            if (r == 0) {
                mark(block.lines.first);
                // The start of the first row's text, and with `end` after the last row the stretch
                // of text the grid covers.
                grid.start = cursor_.block().position();
            }
            for (int col = 0; col < columns; ++col) {
                // The tab goes in even when the cell itself is missing, so later cells of a short
                // row keep their columns.
                if (col > 0 || columnAlignment(table, col) != Qt::AlignLeft)
                    cursor_.insertText(QStringLiteral("\t"), chars);
                if (const Preview::Runs *cell = cellOf(table, r, col))
                    runs(*cell, f, c);
            }
        }
        grid.end = position();
        out_.grids.push_back(std::move(grid));
        // The space after the table, below its bottom rule.
        QTextBlockFormat spacer;
        spacer.setLeftMargin(context.indent);
        spacer.setTopMargin(0);
        spacer.setBottomMargin(0);
        spacer.setLineHeight(rounded(0.75 * fs_), QTextBlockFormat::FixedHeight);
        spacer.setAlignment(context.alignment);
        // The spacer also becomes `last_`, so a later change of the last paragraph's spacing
        // alters it and not the padding under the table's last row.
        beginBlock(spacer, charFormat(font(2), c));
    }

    // The width of a cell's runs on one line, as `runs` would lay them; infinite for runs that
    // cannot stand on one line between tab stops.
    double runsWidth(const Preview::Runs &runs, const QFont &f, const QColor &c) const {
        // Measures pictures, placeholders and text with the same sizes, labels and fonts that are
        // used to insert them. If those differed, a cell could run past its tab stop.
        double width = 0;
        for (const auto &run : runs) {
            if (run.image) {
                const auto found = style_.images.find(run.image->source);
                if (found != style_.images.end() && !found->second.isNull()) {
                    width += imageSize(found->second).width();
                } else {
                    width += QFontMetricsF(f).horizontalAdvance(
                        QStringLiteral("\U0001F5BC ") + QString::fromStdString(imageLabel(run)));
                }
            } else {
                const QString text = QString::fromStdString(run.text);
                // A tab or a line break of its own would take a cell out of its column.
                if (text.contains('\t') || text.contains(QChar(0x2028)))
                    return std::numeric_limits<double>::infinity();
                // The run's own format is used, since bold or monospaced text is wider or narrower
                // than the cell's plain font.
                width += QFontMetricsF(runFormat(run, f, c).font()).horizontalAdvance(text);
            }
        }
        return width;
    }

    // A table too wide for rows: cells that wrap their text, in a table frame.
    void framedTable(const Preview::Table &table, const PreviewContext &context) {
        const int columns = std::max<int>(1, static_cast<int>(table.alignments.size()));
        const int rows = 1 + static_cast<int>(table.rows.size());
        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(1);
        format.setBorderBrush(tint(0.28, 0.2));
        format.setCellSpacing(0);
        format.setCellPadding(0);
        format.setLeftMargin(context.indent);
        format.setBottomMargin(rounded(0.75 * fs_));
        // Takes the place of the cursor's position at the end of the text; the cells are then
        // filled one after another.
        QTextTable *grid = cursor_.insertTable(rows, columns, format);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = grid->cellAt(r, c);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setTopPadding(rounded(0.35 * fs_));
                cellFormat.setBottomPadding(rounded(0.35 * fs_));
                cellFormat.setLeftPadding(rounded(0.6 * fs_));
                cellFormat.setRightPadding(rounded(0.6 * fs_));
                if (r == 0)
                    cellFormat.setBackground(tint(0.08, 0.05));
                // Each cell starts with an empty block, so the cursor moves there and beginBlock
                // fills that block instead of adding a second one.
                cursor_ = cell.firstCursorPosition();
                fresh_ = true;
                QTextBlockFormat paragraph;
                paragraph.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
                paragraph.setAlignment(columnAlignment(table, c));
                const QFont f = r == 0 ? font(fs_, QFont::DemiBold) : font(fs_);
                const QTextCharFormat chars = charFormat(f, textColor(context));
                beginBlock(paragraph, chars);
                if (const Preview::Runs *cellRuns = cellOf(table, r, c))
                    runs(*cellRuns, f, textColor(context));
                // A cell keeps its format in the character format its first block starts with,
                // which the paragraph's own formats above replace: set it last.
                grid->cellAt(r, c).setFormat(cellFormat);
            }
        }
        // The cursor still stands in the last cell; without this the next block would be written
        // inside the table.
        afterTable();
    }

    void rule(const Preview::Block &block, const PreviewContext &context) {
        QTextBlockFormat format;
        format.setLeftMargin(context.indent);
        format.setBottomMargin(rounded(0.75 * fs_));
        format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                           QTextLength(QTextLength::PercentageLength, 100));
        // A tiny font keeps the line almost flat, so little more than the rule itself takes up
        // space.
        const QTextCharFormat chars = charFormat(font(2), textColor(context));
        beginBlock(format, chars);
        mark(block.lines.first);
        // A zero width space gives the paragraph a character without showing anything.
        cursor_.insertText(QString(QChar(0x200B)), chars);
    }

    void runs(const Preview::Runs &runs, const QFont &f, const QColor &c) {
        for (const auto &run : runs) {
            if (run.image)
                image(run, f);
            else
                text(run, f, c);
        }
    }

    // Replaces the colour and the tooltip the format had, so callers that want another tooltip set
    // it afterwards.
    void linked(QTextCharFormat &format, const std::string &link) const {
        format.setAnchor(true);
        format.setAnchorHref(QString::fromStdString(link));
        format.setToolTip(QString::fromStdString(link));
        format.setForeground(color(style_.palette.link));
        format.setFontUnderline(true);
    }

    QTextCharFormat runFormat(const Preview::Run &run, const QFont &given, const QColor &c) const {
        using Style = Preview::Style;
        QFont f = given;
        // The monospaced font replaces the given one, so it is chosen before bold and italic are
        // applied. Its size follows the text around it, so code in a heading grows with the
        // heading.
        if (run.style.contains(Style::code) || run.style.contains(Style::html))
            f = mono(rounded(0.88 * given.pointSizeF()));
        if (run.style.contains(Style::strong))
            f.setBold(true);
        if (run.style.contains(Style::emphasis))
            f.setItalic(true);
        QTextCharFormat format =
            charFormat(f, run.style.contains(Style::html) ? color(style_.palette.muted) : c);
        if (run.style.contains(Style::code))
            format.setBackground(tint(0.08, 0.05));
        if (run.style.contains(Style::strikethrough))
            format.setFontStrikeOut(true);
        // Applied last, so that a link's colour wins over the muted colour of HTML.
        if (run.link)
            linked(format, *run.link);
        return format;
    }

    void text(const Preview::Run &run, const QFont &given, const QColor &c) {
        // Qt's own line break inside a paragraph; the model's U+2028 is the same character.
        cursor_.insertText(QString::fromStdString(run.text), runFormat(run, given, c));
    }

    // A picture's size in the text: its own, scaled down to the width when there is one.
    QSizeF imageSize(const QImage &picture) const {
        double width = picture.width();
        double height = picture.height();
        if (style_.width > 0 && width > 0) {
            // A picture of 800 by 401 at a width of 600 is scaled by 0.75 to 600 by 300, rounded
            // down so that it cannot exceed the width. Smaller pictures are never enlarged.
            const double available = std::max(style_.width, 16.0);
            const double scale = std::min(available / width, 1.0);
            width = std::floor(width * scale);
            height = std::floor(height * scale);
        }
        return {width, height};
    }

    // What a picture not (yet) loaded is called in its placeholder.
    static std::string imageLabel(const Preview::Run &run) {
        // The picture's own text comes first, then the last part of its source: "img/logo.png"
        // gives "logo.png".
        if (!run.text.empty())
            return run.text;
        const std::string &source = run.image->source;
        const std::size_t slash = source.find_last_of('/');
        return slash == std::string::npos ? source : source.substr(slash + 1);
    }

    void image(const Preview::Run &run, const QFont &f) {
        const Preview::Image &image = *run.image;
        const auto found = style_.images.find(image.source);
        // A null image counts as not loaded and gets the placeholder.
        if (found != style_.images.end() && !found->second.isNull()) {
            const QImage &picture = found->second;
            // The name is a running number and not the source, so each placed picture has an entry
            // of its own even when a source is used twice.
            const QUrl name(QString::fromLatin1(MarkdownPreviewText::imageScheme) + ":" +
                            QString::number(imageCount_++));
            document_->addResource(QTextDocument::ImageResource, name, picture);
            // The same picture under the same name as in the document, so that the output can give
            // it to whoever needs it later.
            out_.resources.emplace(name.toString(), picture);
            QTextImageFormat format;
            format.setName(name.toString());
            const QSizeF size = imageSize(picture);
            format.setWidth(size.width());
            format.setHeight(size.height());
            // A title is preferred to the picture's own text as tooltip.
            if (image.title)
                format.setToolTip(QString::fromStdString(*image.title));
            else if (!run.text.empty())
                format.setToolTip(QString::fromStdString(run.text));
            // Set by hand instead of through linked(), which would put the link's target in place
            // of the tooltip.
            if (run.link) {
                format.setAnchor(true);
                format.setAnchorHref(QString::fromStdString(*run.link));
            }
            cursor_.insertImage(format);
            return;
        }
        // Not (yet) loaded: a label that names the picture.
        const std::string label = imageLabel(run);
        QTextCharFormat format = charFormat(f, color(style_.palette.muted));
        format.setToolTip(QString::fromStdString(image.source));
        std::optional<std::string> target = run.link;
        // A placeholder without a link of its own links to the picture itself when the source is a
        // web address. A relative path gets no link.
        if (!target) {
            std::string lower = image.source;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            if (lower.starts_with("http://") || lower.starts_with("https://") ||
                lower.starts_with("//"))
                target = image.source;
        }
        QTextCharFormat symbol = format;
        if (target)
            linked(symbol, *target);
        // linked() has just set the tooltip to the target; the picture's source is put back.
        symbol.setToolTip(QString::fromStdString(image.source));
        cursor_.insertText(QStringLiteral("\U0001F5BC "), symbol);
        QTextCharFormat labelled = format;
        if (target) {
            linked(labelled, *target);
            labelled.setToolTip(QString::fromStdString(image.source));
        }
        cursor_.insertText(QString::fromStdString(label), labelled);
    }

    // A task item's box, named for what it says; `room` runs from the marker's start to where
    // the item's text stands. The ballot box characters stand in only when no picture can be
    // made.
    void taskBox(bool checked, const QFont &f, const QTextCharFormat &chars, double room) {
        // The font's size as the font is drawn, but narrow enough to leave a gap before the
        // text: a box that reached the text's tab stop would push the text to the next one.
        const QFontMetricsF metrics(f);
        // Points become pixels through the font's resolution: 13 points at 96 dots per inch is
        // 17.3. With 19 of room and 3 for the gap the box is held to 16.
        const double side =
            std::min(f.pointSizeF() * metrics.fontDpi() / 72, room - rounded(0.25 * fs_));
        // The picture's bottom is drawn at the bottom of the line's descent; the box stands
        // above that by what puts its middle on the middle of the capitals, as a glyph of the
        // text stands on the line.
        const double below = std::max(0.0, metrics.descent() + metrics.capHeight() / 2 - side / 2);
        const QImage picture = taskBoxPicture(
            checked, side, below, color(checked ? style_.palette.link : style_.palette.muted),
            color(style_.palette.background));
        if (picture.isNull()) {
            cursor_.insertText(checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610"),
                               chars);
            return;
        }
        const QUrl name(QString::fromLatin1(MarkdownPreviewText::imageScheme) + ":" +
                        QString::number(imageCount_++));
        document_->addResource(QTextDocument::ImageResource, name, picture);
        out_.resources.emplace(name.toString(), picture);
        QTextImageFormat format;
        // Merged first, so the box takes on the text's format before its own properties are set.
        format.merge(chars);
        format.setName(name.toString());
        format.setWidth(side);
        // Adds the clear strip to the box: a picture of 25 by 29 pixels at double density adds 4 /
        // 2 = 2. Using `side` alone would squash the picture.
        format.setHeight(side + static_cast<double>(picture.height() - picture.width()) /
                                    picture.devicePixelRatio());
        format.setVerticalAlignment(QTextCharFormat::AlignBottom);
        // The box has no text of its own, so this says in words what it shows.
        format.setProperty(QTextFormat::ImageAltText,
                           checked ? QStringLiteral("Done") : QStringLiteral("To do"));
        cursor_.insertImage(format);
    }

    void setSpacingOfLastParagraph(double spacing) {
        // Nothing has been written yet, as when the document starts with an empty list.
        if (!last_.isValid())
            return;
        // A cursor of its own, so the place where the build goes on writing does not move.
        QTextCursor at(last_);
        QTextBlockFormat format = last_.blockFormat();
        if (format.bottomMargin() == spacing)
            return;
        format.setBottomMargin(spacing);
        at.setBlockFormat(format);
    }

    const MarkdownPreviewText &style_;
    MarkdownPreviewText::Output &out_;
    // The body size in points, from which the other sizes, margins and indents are worked out.
    const double fs_;
    QTextDocument *document_ = nullptr;
    QTextCursor cursor_;
    // The cursor's block is empty and unused: the next paragraph takes it.
    bool fresh_ = true;
    // The paragraph begun last, which may lie in a table cell; invalid until the first one is
    // begun.
    QTextBlock last_;
    // Shared by pictures and task boxes, so their resource names never clash within a build.
    int imageCount_ = 0;
};

} // namespace

// Finds the last mark at or before the position. With marks at 0, 10 and 25, position 12 gives the
// line of the mark at 10. A position before the first mark gives the first mark's line.
std::optional<int> MarkdownPreviewText::Output::line(int location) const {
    if (marks.empty())
        return std::nullopt;
    std::size_t low = 0;
    std::size_t high = marks.size() - 1;
    while (low < high) {
        // Rounded up, so that `low = mid` always moves forward; rounded down, the search would
        // never end with two marks left.
        const std::size_t mid = (low + high + 1) / 2;
        if (location < marks[mid].location)
            high = mid - 1;
        else
            low = mid;
    }
    return marks[low].line;
}

int MarkdownPreviewText::Output::location(int line) const {
    // Lines above the first mark lead to the top of the document.
    if (marks.empty() || line < marks.front().line)
        return 0;
    int at = marks.front().location;
    for (const Mark &mark : marks) {
        if (mark.line > line)
            break;
        at = mark.location;
    }
    return at;
}

// Tells whether the tables would take the same form at this width. With a widest grid of 400 and a
// narrowest framed table of 700, that holds from 400 up to just below 700.
bool MarkdownPreviewText::Output::laidAlike(double width) const {
    const bool gridsFit = width <= 0 || widestGrid <= width;
    // Infinite stands for no table framed for want of width. Without a width limit any table
    // framed for that reason would become rows, so the answer is then no.
    const bool framedStayWide =
        std::isinf(narrowestFramed) || (width > 0 && narrowestFramed > width);
    return gridsFit && framedStayWide;
}

MarkdownPreviewText::Output MarkdownPreviewText::build(const core::MarkdownPreview &preview) const {
    Output out;
    // Each call has its own builder and output, and the style is only read, so one build leaves
    // nothing behind for the next.
    PreviewBuilder builder(*this, out);
    builder.add(preview.blocks);
    return out;
}

QString MarkdownPreviewText::tooLongText() {
    // The shortcut is looked up on each call, so the text names the key as it is displayed at that
    // moment.
    return QString::fromStdString(
        "This file is too long to preview. Its source is in the editor: " +
        Shortcuts::displayText("togglePreview") + ".");
}

std::unique_ptr<QTextDocument> MarkdownPreviewText::emptyDocument() {
    return std::make_unique<PreviewDocument>();
}

// Made without the builder, so this document comes with no marks, anchors or grids.
std::unique_ptr<QTextDocument> MarkdownPreviewText::tooLong() const {
    std::unique_ptr<QTextDocument> document = emptyDocument();
    QTextCursor cursor(document.get());
    QTextCharFormat format;
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(bodySize());
    format.setFont(f);
    format.setForeground(colorOf(palette.muted));
    cursor.insertText(tooLongText(), format);
    return document;
}

} // namespace corvane::ui
