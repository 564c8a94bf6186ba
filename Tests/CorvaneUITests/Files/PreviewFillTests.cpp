/*
 * Checks that a prepared preview document copied piece by piece into another ends up equal to its
 * source. PreviewFill takes the source and the target, step() copies within a time budget and
 * returns true at the end, filled() tells how far it got, and finish() copies what is left. The
 * fill works on documents it is handed, so each test declares both before it and they outlive it.
 */
#include "CorvaneUI/Files/Preview/MarkdownPreviewText.h"
#include "CorvaneUI/Files/Preview/PreviewFill.h"

#include "model/TerminalTheme.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

MarkdownPreviewText::Output prepared(const std::string &markdown) {
    MarkdownPreviewText style;
    style.palette = EditorPalette::make(TerminalTheme::corvaneLight());
    style.size = 12;
    return style.build(core::MarkdownPreview(markdown));
}

// Headings, nested lists, tables (one last), code and quotes, long enough for many slices.
std::string mixedDocument() {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        text += "## Section " + n + "\n\nSome **strong** and `code` words.\n\n- one\n  - nested " +
                n + "\n- [x] done\n\n| Name | Count |\n|:--|--:|\n| bolts | " + n +
                " |\n\n```\nint v = " + n + ";\n```\n\n> quoted\n\n1. first\n2. second\n\n";
    }
    return text + "| last | table |\n|---|---|\n| a | b |\n";
}

int tables(const QTextDocument &document) {
    // Looks only at frames directly under the root, so a table inside another frame is not
    // counted. Each comparison adds 0 or 1.
    int count = 0;
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        count += qobject_cast<QTextTable *>(frame) != nullptr;
    return count;
}

TEST(PreviewFillTest, SlicesEndWithTheSameDocumentAsAWholeBuild) {
    const MarkdownPreviewText::Output out = prepared(mixedDocument());
    // No budget: one smallest slice per step, the worst case for the seams between slices.
    QTextDocument shown;
    PreviewFill fill(*out.document, shown);
    int steps = 0;
    int last = 0;
    // The step that completes the copy returns true and ends the loop, so steps counts only the
    // unfinished ones.
    while (!fill.step(PreviewFill::Clock::duration::zero())) {
        ++steps;
        ASSERT_GT(fill.filled(), last) << "every step copies something";
        last = fill.filled();
        // What is copied already stands where it stands in the source.
        EXPECT_EQ(shown.toPlainText().left(last), out.document->toPlainText().left(last));
    }
    // Shows that a zero budget really splits the copy; if the first step took everything, the
    // checks in the loop would never run.
    EXPECT_GT(steps, 10);
    EXPECT_EQ(shown.toPlainText(), out.document->toPlainText());
    // An extra or lost paragraph at a seam would change these counts.
    EXPECT_EQ(shown.characterCount(), out.document->characterCount());
    EXPECT_EQ(shown.blockCount(), out.document->blockCount());
    EXPECT_EQ(tables(shown), tables(*out.document));
    EXPECT_EQ(shown.toHtml(), out.document->toHtml()) << "formats, lists and tables alike";
    EXPECT_EQ(shown.defaultFont(), out.document->defaultFont());
}

TEST(PreviewFillTest, FinishCopiesTheRestAndAnEmptySourceIsDoneAtOnce) {
    const MarkdownPreviewText::Output out = prepared(mixedDocument());
    QTextDocument shown;
    // The target starts with text of its own, which must be gone at the end for the HTML to be
    // equal.
    shown.setPlainText("an older text");
    PreviewFill fill(*out.document, shown);
    // One step first, so that finish() has to go on from the middle instead of copying from the
    // start.
    fill.step(PreviewFill::Clock::duration::zero());
    EXPECT_FALSE(fill.done());
    fill.finish();
    EXPECT_TRUE(fill.done());
    EXPECT_EQ(shown.toHtml(), out.document->toHtml());

    const MarkdownPreviewText::Output empty = prepared("");
    QTextDocument none;
    none.setPlainText("left over");
    PreviewFill nothing(*empty.document, none);
    // Done without a single step, and the target has already been emptied by the constructor.
    EXPECT_TRUE(nothing.done());
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
} // namespace corvane::ui::testing
