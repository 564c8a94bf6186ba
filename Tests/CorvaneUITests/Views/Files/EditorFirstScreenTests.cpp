#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"

#include "CorvaneCore/Files/TextFile.h"

#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <future>
#include <optional>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// 1,000 lines with every kind of terminator, some of them past the first screen.
std::string manyLines() {
    std::string text;
    const char *ends[] = {"\n", "\r\n", "\r", "\u2029", "\n"};
    for (int line = 0; line < 1000; ++line)
        text += "line " + std::to_string(line) + " \u00e9" + ends[line % 5];
    return text + "last";
}

// A buffer opened as the store opens a large file, with its first screen only, whose whole
// document is built on a pool that waits until the test lets it go: begun by the buffer, or
// given a text font size, begun at once by the reader with that font's description.
struct FirstScreen {
    FileServicesFixture f;
    Background held{1};
    std::promise<void> gate;
    bool released = false;
    std::string text;
    std::filesystem::path path;
    std::shared_ptr<EditorBuffer> buffer;

    static constexpr double fontSize = 12;

    explicit FirstScreen(std::string bytes = manyLines(),
                         std::optional<double> readerFontSize = std::nullopt)
        : text(std::move(bytes)), path(f.write("big.txt", text)) {
        std::shared_future<void> opened = gate.get_future().share();
        held.pool().start([opened] { opened.wait(); });
        core::TextFile file = core::TextFile::decode(bytes::fromText(text));
        EditorBuffer::Creation creation;
        creation.location = FileLocation{std::nullopt, path.string()};
        creation.resolvedLocation = creation.location;
        creation.key = FileKey{std::nullopt, path.string()};
        creation.data = bytes::fromText(text);
        creation.prepareDocument = [](QTextDocument &document) {
            EditorTextView::prepareDocument(document);
        };
        creation.loaded =
            readerFontSize
                ? EditorBuffer::loadedDocument(file, QThread::currentThread(), 0, &held,
                                               creation.prepareDocument,
                                               EditorBuffer::font(*readerFontSize).toString())
                : EditorBuffer::loadedDocument(file, QThread::currentThread(), 0);
        creation.file = std::move(file);
        creation.isWritable = true;
        creation.fontSize = fontSize;
        creation.fileSystems = f.fileSystems;
        creation.fileSystems.background = &held;
        buffer = std::make_shared<EditorBuffer>(std::move(creation));
    }
    ~FirstScreen() {
        release();
        held.pool().waitForDone();
        EventLoop::drain();
    }
    void release() {
        if (!std::exchange(released, true))
            gate.set_value();
    }
    void whole() {
        release();
        EXPECT_TRUE(FileServicesFixture::until([&] { return !buffer->isFirstScreen(); }));
        EventLoop::drain();
    }
};

// Until the whole document is in place the views show the first lines read-only, the buffer
// tells the whole text and stays clean; then every view shows the whole document where it was.
TEST(EditorFirstScreen, TheWholeDocumentTakesTheFirstScreensPlaceInEveryView) {
    FirstScreen s;
    EditorBuffer &buffer = *s.buffer;
    ASSERT_TRUE(buffer.isFirstScreen());
    EXPECT_EQ(buffer.document().blockCount(), EditorBuffer::firstScreenLines);
    EXPECT_EQ(core::TextFile::encode(buffer.text(), buffer.format()), bytes::fromText(s.text));
    EXPECT_EQ(buffer.length(), BufferText::positionsText(s.text).size());
    EXPECT_TRUE(buffer.isEditable());

    EditorTextView first(s.buffer);
    EditorTextView second(s.buffer);
    for (EditorTextView *view : {&first, &second}) {
        view->resize(400, 300);
        view->show();
        EXPECT_TRUE(view->isReadOnly());
    }
    first.activateWindow();
    first.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    first.setSelection({20, 25});
    first.verticalScrollBar()->setValue(10);
    // A place past the first screen is kept for the whole document.
    second.showLine(900, 3);
    QTextDocument *firstScreen = &buffer.document();
    // The ruler is as wide as the whole text needs from the start: the text does not move.
    EXPECT_EQ(buffer.lineCount(), 1001);
    const int ruler = first.viewport()->x();

    s.whole();
    EXPECT_EQ(first.viewport()->x(), ruler);
    EXPECT_NE(&buffer.document(), firstScreen);
    EXPECT_EQ(buffer.document().blockCount(), 1001);
    for (EditorTextView *view : {&first, &second}) {
        EXPECT_EQ(view->document(), &buffer.document());
        EXPECT_FALSE(view->isReadOnly());
    }
    EXPECT_TRUE(first.hasFocus());
    EXPECT_EQ(first.selection().anchor, 20);
    EXPECT_EQ(first.selection().position, 25);
    EXPECT_EQ(first.verticalScrollBar()->value(), 10);
    EXPECT_EQ(second.textCursor().blockNumber(), 899);
    EXPECT_EQ(second.textCursor().positionInBlock(), 2);
    EXPECT_FALSE(buffer.isDirty());
    EXPECT_EQ(buffer.textRevision(), 0);
    EXPECT_FALSE(buffer.document().isUndoAvailable());
    EXPECT_EQ(buffer.length(), buffer.document().characterCount() - 1);
    // The whole document's text, as the dirty test compares it, is the text read: an edit
    // undone leaves the buffer clean.
    QTextCursor(&buffer.document()).insertText("y");
    EXPECT_TRUE(buffer.isDirty());
    buffer.document().undo();
    EXPECT_FALSE(buffer.isDirty());

    // Every line keeps its own terminator in the whole document.
    QTextCursor(&buffer.document()).insertText("x");
    EXPECT_TRUE(buffer.isDirty());
    EXPECT_EQ(FileServicesFixture::run(buffer.save()).kind, EditorBuffer::SaveResult::Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(s.path), "x" + s.text);
}

// Keys typed while the first screen shows are held, not lost: they land in the whole document
// at the caret, in order, before a save asked for meanwhile writes.
TEST(EditorFirstScreen, KeysAndASaveDuringTheFirstScreenWaitForTheWholeDocument) {
    FirstScreen s;
    EditorBuffer &buffer = *s.buffer;
    EditorTextView view(s.buffer);
    view.show();
    view.setSelection({0, 0});
    QTest::keyClicks(&view, "ab");
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(buffer.text(), s.text);
    EXPECT_FALSE(buffer.isDirty());
    EXPECT_EQ(buffer.textRevision(), 0);

    std::optional<EditorBuffer::SaveResult> saved;
    bool finished = false;
    detach(FileServicesFixture::collect(buffer.save(), saved, finished), "test save");
    EventLoop::drain();
    EXPECT_FALSE(finished);

    s.whole();
    EXPECT_TRUE(FileServicesFixture::until([&] { return finished; }));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, EditorBuffer::SaveResult::Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(s.path), "a" + s.text);
    EXPECT_FALSE(buffer.isDirty());
    // Typing goes on as usual.
    QTest::keyClick(&view, Qt::Key_C);
    EXPECT_EQ(buffer.text(), "ac" + s.text);
}

// A file changed outside while the first screen shows is taken in by the whole document, once.
TEST(EditorFirstScreen, AnOutsideChangeMeanwhileReloadsTheWholeDocument) {
    FirstScreen s;
    EditorBuffer &buffer = *s.buffer;
    const std::string changed = "changed\n" + s.text;
    s.f.write("big.txt", changed);
    buffer.scheduleCheck(Duration::zero());
    EventLoop::drain();
    EXPECT_EQ(buffer.text(), s.text);

    s.whole();
    EXPECT_TRUE(FileServicesFixture::until([&] { return buffer.text() == changed; }));
    EXPECT_FALSE(buffer.isDirty());
    EXPECT_FALSE(buffer.conflict());
    EXPECT_EQ(buffer.document().blockCount(), 1002);
}

// A line too long to edit past the first screen makes the file read-only once it is measured.
TEST(EditorFirstScreen, ALongLineBeyondTheFirstScreenMakesTheWholeDocumentReadOnly) {
    FirstScreen s(manyLines() + "\n" +
                  std::string(static_cast<std::size_t>(EditorBuffer::longestEditableLine), 'x'));
    EditorTextView view(s.buffer);
    EXPECT_TRUE(s.buffer->isEditable());
    s.whole();
    EXPECT_EQ(s.buffer->readOnlyReason(), EditorBuffer::longLineReason);
    EXPECT_TRUE(view.isReadOnly());
}

// The whole document, built on the pool and given the views' layout there, holds the text read
// with every line's own terminator, as the first screen's text said, and no undo step; a view
// counts its lines, U+2028 and U+0085 ends among them; an edit undone leaves it clean.
TEST(EditorFirstScreen, TheWholeDocumentKeepsEveryLinesTerminator) {
    struct Case {
        const char *name;
        std::string bytes;
        std::int64_t lines;
    };
    for (const Case &c : std::vector<Case>{
             {"CRLF", "one\r\ntwo\r\n", 3},
             {"mixed", "one\r\ntwo\nthree\r\nfour\rfive", 5},
             {"CR before CRLF", "a\r\r\nb\r", 4},
             {"separators", "one\u2029two\u2028three\n", 4},
             {"next line marks", "one\u0085two\u2028three\u0085", 4},
             {"byte order mark and CRLF", "\xEF\xBB\xBFone\r\ntwo", 2},
             {"U+FEFF after a lone CR", "\r\uFEFFi\r\n", 3},
             {"only breaks", "\n\r\n\r\u2029", 5},
             {"one line", "no break at all", 1},
             {"empty", "", 1},
         }) {
        FirstScreen s(c.bytes);
        EditorTextView view(s.buffer);
        s.whole();
        EXPECT_EQ(core::TextFile::encode(s.buffer->text(), s.buffer->format()),
                  bytes::fromText(c.bytes))
            << c.name;
        EXPECT_EQ(BufferText::positionsText(s.buffer->document()),
                  BufferText::positionsText(core::TextFile::decode(bytes::fromText(c.bytes)).text))
            << c.name;
        EXPECT_FALSE(s.buffer->isDirty()) << c.name;
        EXPECT_FALSE(s.buffer->document().isUndoAvailable()) << c.name;
        EXPECT_EQ(view.lineCount(), c.lines) << c.name;
        // The raw text the dirty test compares with, made beside the document, matches it.
        FileServicesFixture::typeAtEnd(*s.buffer, "z");
        s.buffer->document().undo();
        EXPECT_FALSE(s.buffer->isDirty()) << c.name << ", an edit undone";
    }
}

// The whole document shows in the buffer's text font, whether the reader's font (made on the
// pool from its description) still matches it or the size changed while the file was read.
TEST(EditorFirstScreen, TheWholeDocumentShowsInTheBuffersTextFont) {
    for (const std::optional<double> reader :
         {std::optional<double>(), std::optional<double>(FirstScreen::fontSize),
          std::optional<double>(FirstScreen::fontSize + 8)}) {
        FirstScreen s(manyLines(), reader);
        EditorTextView view(s.buffer);
        view.resize(400, 300);
        view.show();
        s.whole();
        EXPECT_EQ(s.buffer->document().defaultFont(), EditorBuffer::font(FirstScreen::fontSize))
            << reader.value_or(0);
    }
}

// The whole document reaches the main thread with the views' layout already over it, made on
// the pool with the document, so that showing it there is all the window waits for.
TEST(EditorFirstScreen, TheWholeDocumentComesWithTheViewsLayout) {
    FileServicesFixture f;
    Background pool{1};
    const std::string text = manyLines();
    const core::TextFile file = core::TextFile::decode(bytes::fromText(text));
    EditorBuffer::Loaded loaded = EditorBuffer::loadedDocument(
        file, QThread::currentThread(), 0, &pool,
        [](QTextDocument &document) { EditorTextView::prepareDocument(document); },
        EditorBuffer::font(12).toString());
    ASSERT_TRUE(loaded.whole);
    ASSERT_TRUE(FileServicesFixture::until([&] { return loaded.whole->unfinished == 0; }));
    QTextDocument &whole = *loaded.whole->built.document;
    EXPECT_EQ(whole.thread(), QThread::currentThread());
    EXPECT_NE(whole.findChild<QPlainTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly),
              nullptr);
    EXPECT_EQ(whole.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(whole.defaultFont(), EditorBuffer::font(12));
    EXPECT_EQ(BufferText::text(whole), file.text);
    pool.pool().waitForDone();
    EventLoop::drain();
}

// Opened through the store, a file from the first-screen size shows its first lines first and
// saves back unchanged once whole.
TEST(EditorFirstScreen, TheStoreOpensALargeFileWithItsFirstScreen) {
    FileServicesFixture f;
    f.store().prepareDocument = [](QTextDocument &document) {
        EditorTextView::prepareDocument(document);
    };
    std::string text;
    while (text.size() < EditorBuffer::firstScreenFrom)
        text += std::string(70, 'x') + "\r\n";
    BufferStore::Buffer buffer = f.open(f.write("large.txt", text));
    ASSERT_TRUE(buffer);
    EXPECT_TRUE(FileServicesFixture::until([&] { return !buffer->isFirstScreen(); }));
    EXPECT_EQ(buffer->document().blockCount(), static_cast<int>(text.size() / 72) + 1);
    EXPECT_EQ(buffer->document().defaultFont(), buffer->textFont());
    FileServicesFixture::typeAtEnd(*buffer, "z");
    EXPECT_TRUE(buffer->isDirty());
    buffer->document().undo();
    EXPECT_FALSE(buffer->isDirty()) << "an edit undone leaves the whole document clean";
    FileServicesFixture::typeAtEnd(*buffer, "y");
    EXPECT_EQ(f.run(buffer->save()).kind, EditorBuffer::SaveResult::Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(f.root / "large.txt"), text + "y");
}

} // namespace
} // namespace corvane::ui::testing
