#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorLines.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// File services whose documents are made as the editor's views need them.
struct EditorFiles : FileServicesFixture {
    EditorFiles() {
        store().prepareDocument = [](QTextDocument &document) {
            EditorTextView::prepareDocument(document);
        };
    }
};

// Shows the view at a size, on the screen.
bool shownAt(EditorTextView &view, int width, int height) {
    view.resize(width, height);
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}

// Views of one buffer share its document, made as the file was read: in the buffer's font,
// wrapped at the view's width, an edit in one shown in the other, each with its own caret.
TEST(EditorTextView, TwoViewsShowOneDocumentInTheBuffersFontAndWrapping) {
    EditorFiles f;
    BufferStore::Buffer buffer = f.open(f.write("notes.txt", "one\ntwo\n"));
    ASSERT_TRUE(buffer);
    EditorTextView first(buffer);
    EditorTextView second(buffer);
    for (EditorTextView *view : {&first, &second}) {
        EXPECT_EQ(view->document(), &buffer->document());
        EXPECT_EQ(view->font(), buffer->textFont());
        EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    // The document was made in the background and belongs to this thread now, unedited.
    EXPECT_EQ(buffer->document().thread(), QThread::currentThread());
    EXPECT_TRUE(qobject_cast<QPlainTextDocumentLayout *>(buffer->document().documentLayout()));
    EXPECT_EQ(buffer->textRevision(), 0);
    EXPECT_FALSE(buffer->isDirty());
    EXPECT_EQ(buffer->document().defaultFont(), buffer->textFont());
    EXPECT_EQ(buffer->document().defaultTextOption().wrapMode(),
              QTextOption::WrapAtWordBoundaryOrAnywhere);

    QTextCursor end = second.textCursor();
    end.movePosition(QTextCursor::End);
    second.setTextCursor(end);
    first.textCursor().insertText("x");
    EXPECT_EQ(second.toPlainText(), "xone\ntwo\n");
    EXPECT_EQ(first.textCursor().position(), 1);
    EXPECT_EQ(second.textCursor().position(), buffer->document().characterCount() - 1);
    EXPECT_TRUE(buffer->isDirty());
}

// Go to Line counts the editor's lines, not the document's blocks, and characters, not UTF-16
// units: a whole line without a column, a caret past an emoji with one.
TEST(EditorTextView, ShowLineSelectsTheLineOrPutsTheCaretAtACharacter) {
    EditorFiles f;
    BufferStore::Buffer buffer =
        f.open(f.write("notes.txt", "one\r\ntwo\xe2\x80\xa8six\n\xf0\x9f\x98\x80"
                                    "b\n"));
    ASSERT_TRUE(buffer);
    EditorTextView view(buffer);
    const auto selected = [&view] {
        return std::pair{view.textCursor().selectionStart(), view.textCursor().selectionEnd()};
    };
    view.showLine(2, std::nullopt);
    EXPECT_EQ(selected(), std::pair(4, 7));
    view.showLine(3, std::nullopt);
    EXPECT_EQ(selected(), std::pair(8, 11));
    view.showLine(4, 2);
    EXPECT_EQ(selected(), std::pair(14, 14));
    EXPECT_EQ(buffer->document().toPlainText().mid(14, 1), "b");
}

// Go to Line leaves a line already wholly in view where it is, with the view unmoved, and brings
// one out of view to the middle.
TEST(EditorTextView, ShowLineScrollsOnlyToALineOutOfView) {
    EditorFiles f;
    std::string text;
    for (int line = 1; line <= 300; ++line)
        text += "line " + std::to_string(line) + "\n";
    BufferStore::Buffer buffer = f.open(f.write("long.txt", text));
    ASSERT_TRUE(buffer);
    EditorTextView view(buffer);
    ASSERT_TRUE(shownAt(view, 500, 300));
    QScrollBar *bar = view.verticalScrollBar();
    const auto selectedText = [&view] { return view.textCursor().selectedText().toStdString(); };

    view.showLine(5, std::nullopt);
    EXPECT_EQ(selectedText(), "line 5");
    EXPECT_EQ(bar->value(), 0);

    view.showLine(200, std::nullopt);
    EXPECT_EQ(selectedText(), "line 200");
    const int centred = bar->value();
    EXPECT_GT(centred, 0);
    const int lineHeight = view.fontMetrics().height();
    EXPECT_NEAR(view.cursorRect().center().y(), view.viewport()->height() / 2, lineHeight);

    view.showLine(203, 2);
    EXPECT_EQ(view.textCursor().position(), view.document()->findBlockByNumber(202).position() + 1);
    EXPECT_EQ(bar->value(), centred) << "already in view";
    view.showLine(centred + 1, std::nullopt);
    EXPECT_EQ(bar->value(), centred) << "the top line, wholly in view";
}

// The text stands 4 points in from the ruler and 6 below the top edge, on the text's own ground;
// the ruler's numbers stand level with their lines.
TEST(EditorTextView, TheTextStandsFourPointsInAndSixDown) {
    EditorFiles f;
    BufferStore::Buffer buffer = f.open(f.write("notes.txt", "one\ntwo\n"));
    ASSERT_TRUE(buffer);
    EditorTextView view(buffer);
    ASSERT_TRUE(shownAt(view, 400, 200));
    QTextCursor first(view.document());
    const QRect caret = view.cursorRect(first).translated(view.viewport()->pos());
    EXPECT_EQ(caret.left(), view.rulerWidth() + 4);
    EXPECT_EQ(caret.top(), 6);
    EXPECT_EQ(view.viewport()->geometry().bottom(), view.height() - 1 - 2);
    EXPECT_TRUE(view.autoFillBackground());
    EXPECT_EQ(view.backgroundRole(), QPalette::Base);
    ASSERT_FALSE(view.visibleLabels().empty());
    EXPECT_EQ(view.visibleLabels().front().y, view.cursorRect(first).top());
}

// The ruler numbers a line ended by U+2028 or U+0085 as its own, follows edits that add or take
// such a break, and draws its labels two points smaller than the text.
TEST(EditorTextView, TheRulerNumbersEveryLineTheEditorCounts) {
    EditorFiles f;
    BufferStore::Buffer buffer =
        f.open(f.write("notes.txt", "one\xe2\x80\xa8two\xc2\x85three\nfour\n"));
    ASSERT_TRUE(buffer);
    EditorTextView view(buffer);
    view.resize(400, 300);
    view.show();
    const auto numbers = [&view] {
        std::vector<std::int64_t> shown;
        int y = -1;
        for (const EditorTextView::RulerLabel &label : view.visibleLabels()) {
            shown.push_back(label.number);
            EXPECT_GT(label.y, y) << "each label on a row of its own";
            y = label.y;
        }
        return shown;
    };
    // The text's layout breaks the row at U+2028 only: the line after U+0085 shares the row
    // of the line it ends, which keeps its number there.
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 2, 4, 5}));
    EXPECT_EQ(view.lineCount(), 5);

    QTextCursor(&buffer->document()).insertText(QString(QChar::LineSeparator));
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(view.lineCount(), 6);
    QTextCursor second(&buffer->document());
    second.setPosition(4);
    second.setPosition(8, QTextCursor::KeepAnchor);
    second.removeSelectedText();
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 2, 4, 5}));
    EXPECT_EQ(view.lineCount(), 5);

    EXPECT_EQ(view.labelFont().pointSizeF(),
              EditorLines::labelPointSize(buffer->textFont().pointSizeF()));
}

// Bigger Text from the desktop's 9 points: the ruler's labels hold at 9 points until the text
// passes 11, then grow with each step.
TEST(EditorTextView, TheRulersLabelsFollowEachStepOfTheTextSize) {
    EditorFiles f;
    f.store().setFontSize(9);
    BufferStore::Buffer buffer = f.open(f.write("notes.txt", "one\ntwo\n"));
    ASSERT_TRUE(buffer);
    EditorTextView view(buffer);
    EXPECT_EQ(view.labelFont().pointSizeF(), 9);
    int width = view.rulerWidth();
    const std::pair<double, double> steps[] = {{10, 9}, {11, 9}, {12, 10}, {13, 11}};
    for (const auto &[size, label] : steps) {
        f.store().setFontSize(size);
        EXPECT_EQ(view.labelFont().pointSizeF(), label) << size;
        EXPECT_GE(view.rulerWidth(), width) << size;
        width = view.rulerWidth();
    }
}

} // namespace
} // namespace corvane::ui::testing
