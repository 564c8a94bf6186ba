#pragma once

#include "CorvaneUI/Files/Editor/EditorPalette.h"

#include "CorvaneCore/Files/MarkdownPreview.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

namespace corvane::ui {

// Turns a parsed Markdown preview into the rich text document the preview view shows, with two
// tables that tie the text back to the source: line marks (where the rendering of a source line
// starts) and heading anchors. Colours come from the editor palette, so the preview follows the
// theme as the editor does. Images are served from `images` only, added to the document as its
// own resources: the document never loads anything by itself. Main thread; nothing survives a
// build.
struct MarkdownPreviewText {
    EditorPalette palette;
    // The editor font's point size; the body text is one point larger.
    double size = 13;
    // The text width images are scaled down to (never up) and tables are fitted to; 0 leaves
    // images at their own size and lays every table as rows.
    double width = 0;
    // Decoded images by their source, exactly as written in the document.
    std::map<std::string, QImage> images;

    static constexpr double headingScale[6] = {1.7, 1.4, 1.2, 1.05, 1.0, 0.9};
    // The scheme of the image resources a build adds to its document.
    static constexpr const char *imageScheme = "corvane-preview-image";

    struct Mark {
        int line = 1;
        int location = 0;
        bool operator==(const Mark &) const = default;
    };

    struct Output {
        std::unique_ptr<QTextDocument> document;
        // In increasing location, no two at one location.
        std::vector<Mark> marks;
        // A heading's anchor to where its text starts; the first heading of an anchor wins.
        std::map<std::string, int> anchors;
        // The pictures the document names, by their resource name; nothing else may be loaded.
        std::map<QString, QImage> resources;

        // A table that fits the width is laid as one paragraph per row, its cells at tab stops:
        // a table frame makes every later insertion of a frame rescan the whole document, which
        // a long document full of tables cannot afford. The view draws the rules and the head's
        // tint that a paragraph cannot carry.
        struct Grid {
            // Where the head row's paragraph starts, and where the last row's text ends.
            int start = 0;
            int end = 0;
            // Row paragraphs, the head first.
            int rows = 0;
            // Column boundaries from the left of the text column, the table's left edge first.
            std::vector<double> edges;
            // Space between a row's text and the rule above or below it.
            double padding = 0;
        };
        // In document order.
        std::vector<Grid> grids;
        QColor gridRule;
        QColor gridHead;
        // The widest table laid as rows and the narrowest one too wide for that, in the width
        // they need: a text width that crosses either lays the tables otherwise.
        double widestGrid = 0;
        double narrowestFramed = std::numeric_limits<double>::infinity();

        // Whether every table would be laid as it is at that text width.
        bool laidAlike(double width) const;

        // The source line shown at a location: the last mark at or before it, the first mark's
        // line before all marks, none without marks.
        std::optional<int> line(int location) const;
        // Where a source line's rendering starts: the last mark whose line is not after it, 0
        // before the first mark.
        int location(int line) const;
    };

    Output build(const core::MarkdownPreview &preview) const;
    // Shown instead of a preview for a text over the size limit.
    std::unique_ptr<QTextDocument> tooLong() const;
    static QString tooLongText();
    // An empty document that fetches no resource itself, from disk or from a data address: it
    // shows only the pictures added to it. Every document a preview shows is one of these.
    static std::unique_ptr<QTextDocument> emptyDocument();

    double bodySize() const { return size + 1; }
};

} // namespace corvane::ui
