#include "CorvaneUI/Files/MarkdownPreviewText.h"

#include "model/TerminalTheme.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Mark = MarkdownPreviewText::Mark;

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
    EXPECT_LT(out.anchors.at("same"), out.anchors.at("same-1"));
    const std::string text = plain(out);
    for (const char *shown :
         {"\t0.\tzero", "\t1.\tone", "\t7.\tseven", "\t9.\tnine", "\t\u2022\ta", "\t\u25E6\tb",
          "\t\u25AA\tc", "\t\u25AA\td", "\t\u2611\tdone", "\t\u2610\topen"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    EXPECT_EQ(text.find("3"), std::string::npos) << "cells beyond the columns are not shown";
    EXPECT_NE(text.find("4"), std::string::npos);

    // The cells keep their padding, and the head its tint, under the paragraphs they hold.
    QTextTable *table = nullptr;
    for (QTextFrame *frame : out.document->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable *>(frame);
    ASSERT_TRUE(table);
    const QTextTableCellFormat head = table->cellAt(0, 0).format().toTableCellFormat();
    const QTextTableCellFormat body = table->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_GT(head.leftPadding(), 0);
    EXPECT_GT(body.topPadding(), 0);
    EXPECT_EQ(head.background().style(), Qt::SolidPattern);
    EXPECT_EQ(body.background().style(), Qt::NoBrush);
}

TEST(MarkdownPreviewTextTest, PicturesComeOnlyFromTheGivenImages) {
    MarkdownPreviewText style = previewStyle();
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    style.images.emplace("shown.png", wide);
    style.width = 200;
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
        webLinked |= href == "https://h/web.png" && shown.find("web.png") != std::string::npos;
        linkKept |= href == "target.md" && shown.find("linked") != std::string::npos;
        EXPECT_NE(href, "dir/missing.png");
    }
    EXPECT_TRUE(webLinked);
    EXPECT_TRUE(linkKept);
}

} // namespace
} // namespace corvane::ui::testing
