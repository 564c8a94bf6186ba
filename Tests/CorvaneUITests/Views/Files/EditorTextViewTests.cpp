#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/EditorBuffer.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"

#include <QPlainTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// Views of one buffer share its document, made as the file was read: in the buffer's font,
// wrapped at the view's width, an edit in one shown in the other, each with its own caret.
TEST(EditorTextView, TwoViewsShowOneDocumentInTheBuffersFontAndWrapping) {
    FileServicesFixture f;
    f.store().prepareDocument = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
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

} // namespace
} // namespace corvane::ui::testing
