/*
 * Drives the compare sheet, the go-to-line field and the Markdown preview as real widgets over
 * real files. Typically a test writes a file through the fixture, opens it as a buffer, puts a
 * widget on it and turns the event loop until a condition holds, because disk checks, builds and
 * fills end in later turns. The preview deals in two documents: the built one in output(), and the
 * shown one, filled from it in slices. A zero fill budget with turnsUntil() stops a test in
 * mid-fill. Widgets keep using the fixture's services, so the fixture is declared before them and
 * outlives them.
 */
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceRecorder.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Views/Files/CompareSheet.h"
#include "CorvaneUI/Views/Files/GoToLineField.h"
#include "CorvaneUI/Views/Files/MarkdownPreviewView.h"

#include "model/Bytes.h"
#include "model/TerminalTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace corvane::ui::testing {
namespace {

// Brings a source line of a built preview to the top, where its marks put it.
void showLine(MarkdownPreviewView &view, int line) {
    // A failed ASSERT here leaves this helper, not the test that called it. It is there so the
    // next line does not go through an output that has not been built.
    ASSERT_TRUE(view.output());
    view.scrollToLocation(view.output()->location(line));
}

// A buffer with unsaved edits whose file changed on disk.
BufferStore::Buffer conflicted(FileServicesFixture &f, const std::string &mine,
                               const std::string &disk) {
    // The order makes the conflict: the buffer loads "base", then gets its own edit, and then the
    // disk gets another text. Writing the disk before opening would leave nothing for the check to
    // find.
    const auto path = f.write("notes.md", "base\n");
    BufferStore::Buffer buffer = f.open(path);
    FileServicesFixture::typeAtEnd(*buffer, mine);
    f.write("notes.md", disk);
    // A zero delay asks for the disk check without a pause, but its result still arrives in a
    // later turn, hence the wait below.
    buffer->scheduleCheck(Duration::zero());
    // EXPECT rather than ASSERT, because ASSERT returns void and this function has to return the
    // buffer.
    EXPECT_TRUE(FileServicesFixture::until([&] { return buffer->conflict().has_value(); }));
    return buffer;
}

TEST(CompareSheetTest, FollowsTheTextAndTheConflict) {
    FileServicesFixture f;
    // The buffer now holds "base, mine" and the disk "base, theirs". Compared line by line that is
    // one shared line, one only here and one only there: the three lines counted below, with the
    // title making four rows.
    BufferStore::Buffer buffer = conflicted(f, "mine\n", "base\ntheirs\n");
    CompareSheet sheet(buffer, std::nullopt, &f.background);
    // isVisibleTo() asks whether the rows would show if the sheet did. The sheet itself is never
    // shown in this test, so isVisible() would be false whatever state the sheet is in.
    EXPECT_FALSE(sheet.rows()->isVisibleTo(&sheet))
        << "the spinner shows until the first comparison";
    EXPECT_TRUE(sheet.summary()->text().isEmpty());
    ASSERT_TRUE(f.until([&] { return sheet.rows()->isVisibleTo(&sheet); }));
    EXPECT_EQ(sheet.summary()->text().toStdString(), "1 line only in yours \u00B7 1 only on disk");
    EXPECT_EQ(sheet.rows()->model()->rowCount(), 1 + 3) << "the title and three lines";
    EXPECT_FALSE(sheet.reloadButton()->isHidden());
    EXPECT_FALSE(sheet.keepMineButton()->isHidden());

    // Editing the text to the disk's compares again and finds them the same.
    QTextCursor all(&buffer->document());
    // Inserting over a selection replaces it, so the whole text becomes the disk's in one edit.
    // The conflict is not settled by that; only the comparison comes out differently.
    all.select(QTextCursor::Document);
    all.insertText("base\ntheirs\n");
    ASSERT_TRUE(f.until([&] {
        return sheet.message()->isVisibleTo(&sheet) &&
               sheet.message()->text().toStdString() ==
                   "Your version and the one on disk are the same text.";
    }));
    EXPECT_FALSE(sheet.rows()->isVisibleTo(&sheet));

    // Keeping the buffer's version changes which buttons make sense, and the sheet is given a
    // drained event loop to follow that change before its buttons are checked.
    buffer->keepMine();
    EventLoop::drain();
    EXPECT_TRUE(sheet.keepMineButton()->isHidden()) << "kept already: only Reload and Close";
    EXPECT_FALSE(sheet.reloadButton()->isHidden());

    // Removing the file after the conflict was kept makes a new kind of conflict, one with no text
    // on disk to set against the buffer's. The sheet answers with a message and takes Reload away.
    std::filesystem::remove(f.root / "notes.md");
    buffer->scheduleCheck(Duration::zero());
    // The optional is tested before it is read, since the predicate is called over and over while
    // there may be no conflict at all.
    ASSERT_TRUE(f.until([&] { return buffer->conflict() && buffer->conflict()->isDeleted(); }));
    EXPECT_EQ(sheet.message()->text().toStdString(),
              "The file on disk no longer differs from what the editor was loaded from, so there "
              "is nothing to compare.");
    EXPECT_TRUE(sheet.reloadButton()->isHidden());
    f.settle();
}

TEST(CompareSheetTest, ComparingActsOnlyWhileTheFileChangedOnDisk) {
    FileServicesFixture f;
    WorkspaceFiles files{nullptr, &f.background, nullptr, &f.services};
    files.root().follow(f.root, std::nullopt);
    const auto path = f.write("notes.md", "base\n");
    files.editorTabs().open(FileLocation{std::nullopt, path.string()}, std::nullopt, true);
    // Opening a tab gives neither an editor nor a loaded buffer at once. Both are waited for, in
    // that order, because the second is reached through the first.
    ASSERT_TRUE(f.until([&] {
        return files.editorTabs().frontEditor() && files.editorTabs().frontEditor()->buffer();
    }));
    EditorBuffer &buffer = *files.editorTabs().frontEditor()->buffer();
    // Comparing takes shared ownership of the buffer, so the reference is turned into a shared
    // pointer here. It also keeps the buffer alive for the rest of the test, whatever the tabs do.
    const std::shared_ptr<EditorBuffer> held = buffer.shared_from_this();
    files.editorTabs().compare(held);
    EXPECT_FALSE(files.editorTabs().comparing()) << "nothing differs yet";

    // From here both sides differ: the buffer holds "base, mine" and the disk only "theirs". The
    // same compare() call that was turned down above is now accepted.
    FileServicesFixture::typeAtEnd(buffer, "mine\n");
    f.write("notes.md", "theirs\n");
    buffer.scheduleCheck(Duration::zero());
    ASSERT_TRUE(f.until([&] { return buffer.conflict().has_value(); }));
    files.editorTabs().compare(held);
    EXPECT_EQ(files.editorTabs().comparing().get(), &buffer);

    // Cleared first so that the last check means something: a buffer found there at the end could
    // only have been set by the compare() call after the deletion.
    files.editorTabs().setComparing(nullptr);
    std::filesystem::remove(path);
    buffer.scheduleCheck(Duration::zero());
    ASSERT_TRUE(f.until([&] { return buffer.conflict() && buffer.conflict()->isDeleted(); }));
    files.editorTabs().compare(held);
    EXPECT_FALSE(files.editorTabs().comparing()) << "a deleted file has nothing to compare";
    f.settle();
}

TEST(GoToLineFieldTest, RefusesWhatIsNoLineAndGoesToOneThatIs) {
    FileServicesFixture f;
    WorkspaceRecorder heard;
    WorkspaceFiles files{nullptr, &f.background, nullptr, &f.services, heard.hooks()};
    files.root().follow(f.root, std::nullopt);
    files.editorTabs().open(FileLocation{std::nullopt, f.write("a.txt", "1\n2\n3\n").string()},
                            std::nullopt, true);
    ASSERT_TRUE(f.until([&] {
        return files.editorTabs().frontEditor() && files.editorTabs().frontEditor()->buffer();
    }));
    // Collects what the field says aloud through its callback, so the refusals can be counted and
    // their wording checked after the loop.
    std::vector<std::string> said;
    GoToLineField field(files, [&](const std::string &text) { said.push_back(text); });
    field.resize(600, 30);
    field.show();
    files.finders().showGoToLine();

    // Seven inputs that name no place: nothing, zero, a negative, letters, a colon with no column,
    // column zero and one part too many. Each has to give one beep and one spoken hint, which is
    // where the two sevens below come from.
    for (const char *refused : {"", "0", "-3", "abc", "12:", "12:0", "1:2:3"}) {
        field.start();
        field.field()->setText(refused);
        // The Return key goes through the line edit's own key handling, so the path tested is the
        // one a person's typing takes, not a direct call to the field.
        QTest::keyClick(field.field(), Qt::Key_Return);
        EXPECT_TRUE(field.showsHint()) << refused;
        EXPECT_TRUE(files.finders().isGoToLineVisible()) << refused;
        EXPECT_EQ(field.field()->text().toStdString(), refused) << "the text stays";
    }
    EXPECT_EQ(heard.beeps, 7);
    ASSERT_EQ(said.size(), 7u);
    EXPECT_EQ(said.front(), GoToLineField::hint);
    // The last refused text, "1:2:3", is still in the field with the cursor at its end, so
    // Backspace has a character to remove and counts as typing. setText() would not do, as Qt does
    // not report it as an edit by the user.
    QTest::keyClick(field.field(), Qt::Key_Backspace);
    EXPECT_FALSE(field.showsHint()) << "typing takes the hint away";

    field.field()->setText(" 2 :\t1 ");
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_FALSE(files.finders().isGoToLineVisible());
    ASSERT_TRUE(files.finders().lineRequest());
    EXPECT_EQ(files.finders().lineRequest()->location, core::TextLocation(2, 1));

    // The accepted line closed the field, so it is opened again to see that Escape closes it too.
    files.finders().showGoToLine();
    QTest::keyClick(field.field(), Qt::Key_Escape);
    EXPECT_FALSE(files.finders().isGoToLineVisible());
    f.settle();
}

TEST(MarkdownPreviewViewTest, BuildsOffTheMainThreadAndKeepsItsPlace) {
    FileServicesFixture f;
    std::string text;
    for (int i = 1; i <= 200; ++i)
        text += "Paragraph " + std::to_string(i) + "\n\n";
    text += "# End\n";
    BufferStore::Buffer buffer = f.open(f.write("long.md", text));
    MarkdownPreviewView view(buffer, &f.background, &f.services, 101);
    std::vector<int> reported;
    view.onScrolled = [&](int line) { reported.push_back(line); };
    view.resize(500, 300);
    view.show();
    // Both halves are needed: the output can exist before the start line has been placed, and
    // topLine() is an optional that compares unequal to 101 while it is empty.
    ASSERT_TRUE(f.until([&] { return view.output() && view.topLine() == 101; }))
        << "opens at the start line";
    EXPECT_TRUE(reported.empty()) << "placing the text is not the person scrolling";
    EXPECT_EQ(view.document()->thread(), view.thread())
        << "the text made in the background is handed to the main thread";

    // An anchor is the heading's text in lower case here, and the result tells whether a heading
    // has it.
    EXPECT_TRUE(view.showAnchor("end"));
    EXPECT_FALSE(view.showAnchor("nowhere"));
    ASSERT_TRUE(f.until([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.back(), *view.topLine());

    // An edit rebuilds after the pause; the same source line stays at the top.
    showLine(view, 51);
    EventLoop::drain();
    const auto before = view.topLine();
    EXPECT_EQ(before, 51);
    QTextCursor start(&buffer->document());
    start.insertText("Inserted at the top.\n\n");
    // Both conditions matter. The rebuild starts only after a pause, so not rendering is also true
    // of the old text just after the edit; the new first word tells the two apart.
    ASSERT_TRUE(f.until([&] {
        return !view.isRendering() && view.document()->toPlainText().startsWith("Inserted");
    }));
    EXPECT_EQ(view.topLine(), before);
    f.settle();
}

// The document shown while and after filling holds only the pictures the build gave it: asked
// for a file or a data address by name, it reads nothing itself.
TEST(MarkdownPreviewViewTest, TheShownDocumentLoadsNoPictureItWasNotGiven) {
    FileServicesFixture f;
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::filesystem::path picture = f.root / "elsewhere.png";
    // The picture has to exist and be readable, or the refusal checked below would prove nothing
    // but a missing file.
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string()), "PNG"));
    BufferStore::Buffer buffer = f.open(f.write("notes.md", "# Notes\n\nSome words.\n"));
    MarkdownPreviewView view(buffer, &f.background, &f.services, std::nullopt);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(f.until([&] { return view.output() && !view.isFilling(); }));
    QTextDocument *shown = view.document();
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, view.output()->document.get()) << "the filled copy is the one shown";
    // QTextDocument::resource() falls back to loadResource() for a name it does not hold, and the
    // stock version of that opens local files and decodes data addresses. An invalid result shows
    // that this fallback is closed for the shown document.
    EXPECT_FALSE(shown
                     ->resource(QTextDocument::ImageResource,
                                QUrl::fromLocalFile(QString::fromStdString(picture.string())))
                     .isValid());
    EXPECT_FALSE(shown
                     ->resource(QTextDocument::ImageResource,
                                QUrl("data:image/png;base64," +
                                     QString::fromLatin1(QByteArray("\x89PNG").toBase64())))
                     .isValid());
    f.settle();
}

// Sections of a heading, a paragraph and now and then a table.
std::string previewSections(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "## Section " + std::to_string(i) + "\n\nWords of section " + std::to_string(i) +
                ".\n\n";
        text += i % 50 == 0 ? "| a | b |\n|---|---|\n| 1 | 2 |\n\n" : "Another paragraph.\n\n";
    }
    return text;
}

// Turns the event loop one pass at a time (draining it would run a fill to its end at once).
template <class Predicate> bool turnsUntil(Predicate done) {
    // The condition is looked at after every single pass, so a state that lasts for one turn only
    // can be caught. After five seconds it gives up and returns false, which leaves the failing to
    // the caller's ASSERT.
    QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

TEST(MarkdownPreviewViewTest, FillsALongDocumentInSlicesAndPlacesTheLineOnceItIsThere) {
    FileServicesFixture f;
    const std::string text = previewSections(400);
    // Counting the line ends before the heading gives its line: 390 sections, 8 of them with a
    // table, make 390 * 6 + 8 * 2 = 2356 lines, so the heading is on 2357. That is near the end,
    // where the first slices do not reach.
    const auto before = text.substr(0, text.find("## Section 390\n"));
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    BufferStore::Buffer buffer = f.open(f.write("long.md", text));
    MarkdownPreviewView view(buffer, &f.background, &f.services, line);
    // Set before the event loop turns, so it already holds for the first fill. With no time to
    // spend, a slice ends as early as it can and the fill is still under way when the output
    // appears.
    view.fillBudget = std::chrono::nanoseconds::zero();
    std::vector<int> reported;
    view.onScrolled = [&](int line) { reported.push_back(line); };
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(turnsUntil([&] { return view.output() != nullptr; }));
    EXPECT_TRUE(view.isFilling());
    EXPECT_TRUE(view.isRendering()) << "a fill counts as a build under way";
    EXPECT_LT(view.document()->characterCount(), view.output()->document->characterCount());
    // The fixture's until() will do from here on, as only the finished fill matters now and no
    // longer the steps on the way.
    ASSERT_TRUE(f.until([&] { return !view.isRendering(); }));
    // HTML and not plain text, so that lost formats and tables in the copy would show up as well
    // as lost words.
    EXPECT_EQ(view.document()->toHtml(), view.output()->document->toHtml());
    EXPECT_EQ(view.topLine(), line) << "the start line, once its block was filled in";
    EXPECT_TRUE(reported.empty());

    // Find needs the whole text: a rebuild's fill is finished at once for it.
    QTextCursor start(&buffer->document());
    start.insertText("Inserted.\n\n");
    ASSERT_TRUE(turnsUntil([&] { return view.isFilling(); }));
    // Completes the copy within this call. The text searched for next is in section 399, the very
    // last, so it is found only if no slice is left over.
    view.finishFill();
    EXPECT_FALSE(view.isFilling());
    EXPECT_FALSE(view.document()->find("Words of section 399.").isNull());
    EXPECT_EQ(view.topLine(), line) << "the same source line, kept across the rebuild";
    f.settle();
}

TEST(MarkdownPreviewViewTest, AnEditDuringAFillStartsItAgain) {
    FileServicesFixture f;
    BufferStore::Buffer buffer = f.open(f.write("long.md", previewSections(300)));
    MarkdownPreviewView view(buffer, &f.background, &f.services, std::nullopt);
    view.fillBudget = std::chrono::nanoseconds::zero();
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(turnsUntil([&] { return view.isFilling(); }));
    // Kept as an address to compare with and never read through, because the view lets go of that
    // document once another is shown.
    const QTextDocument *first = view.document();
    QTextCursor start(&buffer->document());
    start.insertText("Inserted.\n\n");
    // Painted all along: the document handed over first goes only once the next one is shown.
    ASSERT_TRUE(turnsUntil([&] {
        // repaint() paints within the call, where update() would only ask for it. The view is thus
        // drawn in every state between two turns, also right around the change of documents.
        view.viewport()->repaint();
        return view.document() != first;
    }));
    // The swap came with the first slice of the new text, and the zero budget keeps the rest for
    // later turns.
    EXPECT_TRUE(view.isFilling()) << "the new text is filled in from its start";
    EXPECT_TRUE(view.document()->toPlainText().startsWith("Inserted."));
    ASSERT_TRUE(f.until([&] {
        view.viewport()->repaint();
        return !view.isRendering();
    }));
    EXPECT_EQ(view.document()->toPlainText(), view.output()->document->toPlainText());
    EXPECT_EQ(view.topLine(), 1);
    f.settle();
}

TEST(MarkdownPreviewViewTest, ANewTextSizeRestylesInTheBackgroundAtTheSameLine) {
    FileServicesFixture f;
    const std::string text = previewSections(300);
    const auto before = text.substr(0, text.find("## Section 200\n"));
    const int line = 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
    BufferStore::Buffer buffer = f.open(f.write("long.md", text));
    MarkdownPreviewView view(buffer, &f.background, &f.services, line);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(f.until([&] { return view.output() && !view.isRendering(); }));
    ASSERT_EQ(view.topLine(), line);
    const QTextDocument *shown = view.document();
    // Copied by value, since the output it comes from is replaced by the restyle.
    const QFont font = view.output()->document->defaultFont();

    // The view takes this up within the call: it is rendering at once, while the document on show
    // is still the old one.
    buffer->setFontSize(buffer->fontSize() + 4);
    EXPECT_TRUE(view.isRendering());
    EXPECT_EQ(view.document(), shown) << "the old text stays until the new one is made";
    // Sizes changed again before the first restyle is done: only the last one is shown.
    buffer->setFontSize(buffer->fontSize() + 2);
    ASSERT_TRUE(f.until([&] { return !view.isRendering(); }));
    EXPECT_NE(view.document(), shown);
    EXPECT_EQ(view.output()->document->defaultFont().pointSizeF(), font.pointSizeF() + 6);
    EXPECT_EQ(view.document()->toPlainText(), view.output()->document->toPlainText());
    EXPECT_EQ(view.topLine(), line) << "the same source line at the top";
    f.settle();
}

// A preview of a new file's text in the light theme, shown, built and filled in.
std::unique_ptr<MarkdownPreviewView> shownPreview(FileServicesFixture &f, const std::string &text,
                                                  int width = 500) {
    auto view = std::make_unique<MarkdownPreviewView>(f.open(f.write("preview.md", text)),
                                                      &f.background, &f.services, std::nullopt);
    // The palette is set before the view is shown, so the build waited for below is coloured with
    // it; tests that count pixels compare with the colours of that output.
    view->setPalette(EditorPalette::make(TerminalTheme::corvaneLight()));
    view->resize(width, 300);
    view->show();
    // This function returns a value, which rules out ASSERT. After a timeout the caller still gets
    // a view, and those that need the output check for it themselves.
    EXPECT_TRUE(f.until([&] { return view->output() && !view->isRendering(); }));
    return view;
}

// The 1-based line a text's first line that begins with `start` is on.
int lineStartingWith(const std::string &text, const std::string &start) {
    const std::size_t at = text.find("\n" + start);
    return 2 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Clicks the link whose text is `label` in a preview scrolled to its top.
void clickLink(MarkdownPreviewView &view, const QString &label) {
    // Takes the first match, so a label must not turn up earlier in the text. "Case 1" also begins
    // "Case 10", but the links are written in order and its own comes first.
    const QTextCursor found = view.document()->find(label);
    ASSERT_FALSE(found.isNull()) << label.toStdString();
    QTextCursor inside(view.document());
    // One character in, the cursor stands between two letters of the link. At its very start the
    // point could fall on the link's edge and miss it.
    inside.setPosition(found.selectionStart() + 1);
    const QPoint point = view.cursorRect(inside).center();
    // The click does not scroll, so the link has to be in view already; a point outside would
    // click on nothing.
    ASSERT_TRUE(view.viewport()->rect().contains(point)) << label.toStdString();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// A link to a heading jumps there whatever the case and the escapes of its anchor, also when the
// owner hands the anchor back for another link, and the jump is told as the person's scrolling.
// An anchor no heading has beeps; an empty one does nothing.
TEST(MarkdownPreviewViewTest, ALinkJumpsToItsHeadingWhateverTheCaseOfItsAnchor) {
    const struct {
        const char *link;
        // What the owner hands back for a link that is no "#" anchor.
        std::optional<std::string> handedBack;
        // The heading jumped to; none when the preview stays at its top.
        const char *lands;
        bool beeps;
    } cases[] = {
        {"#Usage", std::nullopt, "# Usage", false},
        {"#usage", std::nullopt, "# Usage", false},
        {"#Caf%C3%A9-AU-LAIT", std::nullopt, "# Café au lait", false},
        {"#Café-au-lait", std::nullopt, "# Café au lait", false},
        {"#Nowhere", std::nullopt, nullptr, true},
        {"#", std::nullopt, nullptr, false},
        {"notes.md#one", "Usage", "# Usage", false},
        {"notes.md#two", "Caf%C3%A9-Au-Lait", "# Café au lait", false},
        {"notes.md#three", "Nowhere", nullptr, true},
        {"notes.md", "", nullptr, false},
        {"https://example.invalid/", std::nullopt, nullptr, false},
    };
    std::string filler;
    for (int i = 0; i < 80; ++i)
        filler += "Filler " + std::to_string(i) + ".\n\n";
    std::string text;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "[Case " + std::to_string(i) + "](" + cases[i].link + ")\n\n";
    text += filler + "# Usage\n\n" + filler + "# Café au lait\n\n" + filler;

    FileServicesFixture f;
    const auto shown = shownPreview(f, text);
    MarkdownPreviewView &view = *shown;
    // Tall enough for all the links to be in view with the bar at zero, as clickLink() requires.
    view.resize(500, 800);
    EXPECT_TRUE(f.until([&] { return !view.isRendering(); }));
    std::vector<int> reported;
    view.onScrolled = [&](int line) { reported.push_back(line); };
    int beeps = 0;
    view.beep = [&] { ++beeps; };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.link);
        std::vector<std::string> handed;
        // Set anew on every pass, before the click, because it refers to that pass's list and
        // case.
        view.onLink = [&](const std::string &link) {
            handed.push_back(link);
            return c.handedBack;
        };
        // Back to the top from the last jump. The move may itself be reported, so the list is
        // cleared after it and not before.
        view.verticalScrollBar()->setValue(0);
        ASSERT_EQ(view.topLine(), 1);
        reported.clear();
        beeps = 0;
        clickLink(view, QString::fromStdString("Case " + std::to_string(i)));
        EventLoop::drain();
        // An anchor within the text is dealt with by the preview itself. "notes.md#one" has an
        // anchor too but begins with a file, so it goes to the owner once, and what comes back
        // decides about the jump.
        EXPECT_EQ(handed.size(), c.link[0] == '#' ? 0u : 1u) << "only what is no anchor";
        if (c.lands) {
            const int line = lineStartingWith(text, c.lands);
            EXPECT_EQ(view.topLine(), line);
            EXPECT_EQ(reported, std::vector<int>{line}) << "told as the person's scrolling";
        } else {
            EXPECT_EQ(view.topLine(), 1);
            EXPECT_TRUE(reported.empty());
        }
        EXPECT_EQ(beeps, c.beeps ? 1 : 0);
    }
    f.settle();
}

// A link clicked before the start line is placed jumps to its heading, which the start line's
// placement does not undo, and the jump is told as the person's scrolling.
TEST(MarkdownPreviewViewTest, AJumpMadeBeforeTheStartLineIsPlacedStays) {
    const struct {
        const char *moment;
        int sections;
        bool filling;
    } cases[] = {
        {"while the fill has not reached the start line", 400, true},
        {"filled in, before the start line's turn", 60, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        FileServicesFixture f;
        const std::string text = "[Fifth](#Section-5)\n\n" + previewSections(c.sections);
        const int start =
            lineStartingWith(text, "## Section " + std::to_string(c.sections - 10) + "\n");
        const int heading = lineStartingWith(text, "## Section 5\n");
        MarkdownPreviewView view(f.open(f.write("long.md", text)), &f.background, &f.services,
                                 start);
        // No time for a slice, or all the time the text needs to be filled in at once.
        view.fillBudget = c.filling ? std::chrono::nanoseconds::zero()
                                    : std::chrono::nanoseconds(std::chrono::seconds(10));
        std::vector<int> reported;
        view.onScrolled = [&](int line) { reported.push_back(line); };
        view.resize(500, 300);
        view.show();
        // Single turns are what makes the second case reachable: the text is completely filled in,
        // but the turn that places the start line has not come yet.
        ASSERT_TRUE(turnsUntil([&] { return view.output() && view.isFilling() == c.filling; }));
        ASSERT_EQ(view.topLine(), 1) << "the start line is not placed yet";
        clickLink(view, "Fifth");
        // By the end of the rendering the start line's placement has had its chance, so a jump
        // that was undone would show in the top line and in the reports below.
        ASSERT_TRUE(f.until([&] { return !view.isRendering(); }));
        EventLoop::drain();
        EXPECT_EQ(view.topLine(), heading);
        EXPECT_EQ(reported, std::vector<int>{heading});
        f.settle();
    }
}

// Once the person has scrolled a preview, a rebuild tells the owner where the kept place landed;
// a place the preview took by itself is never told.
TEST(MarkdownPreviewViewTest, ARebuildTellsWhereTheKeptPlaceLandedOnceThePersonHasScrolled) {
    for (const bool personScrolled : {true, false}) {
        SCOPED_TRACE(personScrolled ? "scrolled there by the person" : "opened at that line");
        FileServicesFixture f;
        std::string text;
        for (int i = 1; i <= 200; ++i)
            text += "Paragraph " + std::to_string(i) + "\n\n";
        const int kept = lineStartingWith(text, "Paragraph 151\n");
        BufferStore::Buffer buffer = f.open(f.write("long.md", text));
        // Opened without a start line, the preview gets to the place by scrolling later, which
        // counts as the person's. Opened with one, it gets there by itself, and nothing may be
        // reported.
        MarkdownPreviewView view(buffer, &f.background, &f.services,
                                 personScrolled ? std::nullopt : std::optional<int>(kept));
        std::vector<int> reported;
        view.onScrolled = [&](int line) { reported.push_back(line); };
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(f.until([&] { return view.output() && !view.isRendering(); }));
        EventLoop::drain();
        if (personScrolled) {
            showLine(view, kept);
            EventLoop::drain();
            ASSERT_EQ(reported, std::vector<int>{kept});
        }
        ASSERT_EQ(view.topLine(), kept);
        reported.clear();

        // The text from the hundred and first paragraph on goes: the kept line is no more.
        QTextCursor cut(&buffer->document());
        // A byte offset can serve as a position in the document here, because the text is plain
        // ASCII and each line end takes up one position.
        cut.setPosition(static_cast<int>(text.find("Paragraph 101\n")));
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        ASSERT_TRUE(f.until([&] {
            return !view.isRendering() && view.document()->find("Paragraph 150").isNull();
        }));
        EventLoop::drain();
        const std::optional<int> landed = view.topLine();
        ASSERT_TRUE(landed);
        ASSERT_NE(*landed, kept);
        if (personScrolled)
            EXPECT_EQ(reported, std::vector<int>{*landed});
        else
            EXPECT_TRUE(reported.empty());
        f.settle();
    }
}

// A preview put away while it has the keyboard keeps its place: the keyboard leaves a hidden
// text browser by its next link, and the scroll to that link is none of the person's.
TEST(MarkdownPreviewViewTest, APreviewPutAwayWithTheKeyboardKeepsItsPlace) {
    FileServicesFixture f;
    // One link lies above the kept place and one far below it, with none between. Whichever the
    // keyboard moves on to, following it would scroll the view well away.
    std::string text = "[Back](#end)\n\n";
    for (int i = 1; i <= 200; ++i)
        text += "Paragraph " + std::to_string(i) + "\n\n";
    text += "[Far](#end)\n\n# End\n";
    const int kept = lineStartingWith(text, "Paragraph 101\n");
    QWidget host;
    auto *stack = new QStackedLayout(&host);
    auto *view = new MarkdownPreviewView(f.open(f.write("long.md", text)), &f.background,
                                         &f.services, std::nullopt);
    auto *other = new QWidget;
    stack->addWidget(view);
    stack->addWidget(other);
    host.resize(500, 300);
    host.show();
    // A widget gets the keyboard only in an active window, and without it the scroll this test
    // guards against would never be tried.
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(f.until([&] { return view->output() && !view->isRendering(); }));
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());
    std::vector<int> reported;
    view->onScrolled = [&](int line) { reported.push_back(line); };
    showLine(*view, kept);
    EventLoop::drain();
    ASSERT_EQ(reported, std::vector<int>{kept});

    // As the pane drops the preview of a tab it leaves.
    stack->removeWidget(view);
    EventLoop::drain();
    EXPECT_EQ(reported, std::vector<int>{kept}) << "the place the owner keeps is the person's";
    EXPECT_EQ(view->topLine(), kept);
    f.settle();
}

TEST(MarkdownPreviewViewTest, TheTopLineIsTheOneTheLayoutShowsThere) {
    FileServicesFixture f;
    const auto shown = shownPreview(f, previewSections(120));
    MarkdownPreviewView &view = *shown;
    ASSERT_TRUE(view.output());
    const MarkdownPreviewText::Output &output = *view.output();
    // What the layout finds at the top, inside the text column where every line is hit.
    const auto shownAtTop = [&] {
        // Just inside the left margin and one pixel down. The layout's own hit test turns that
        // point into a position and the output turns the position into a source line, a second way
        // to the answer that topLine() gives.
        const int x = static_cast<int>(view.document()->documentMargin()) + 2;
        return output.line(view.cursorForPosition(QPoint(x, 1)).position());
    };
    QScrollBar &bar = *view.verticalScrollBar();
    EXPECT_EQ(view.topLine(), output.marks.front().line) << "the margin above the first line";
    // Every mark's line scrolled to the top, also a table row's; and a pixel into its line.
    for (const auto &mark : output.marks) {
        showLine(view, mark.line);
        // Past this point the view cannot scroll further, so the remaining marks cannot come to
        // the top. The very bottom is checked on its own after the loop.
        if (bar.value() == bar.maximum())
            break;
        EXPECT_EQ(view.topLine(), mark.line);
        bar.setValue(bar.value() + 2);
        EXPECT_EQ(view.topLine(), shownAtTop()) << "at " << bar.value();
    }
    bar.setValue(bar.maximum());
    EXPECT_EQ(view.topLine(), shownAtTop());
    f.settle();
}

// Notes the first move of an object to another thread, in the thread it leaves.
class HandOverWatch : public QObject {
public:
    HandOverWatch(QObject *watched, std::function<bool()> swapped) : swapped_(std::move(swapped)) {
        // Qt calls an event filter only while it lives in the same thread as the watched object.
        // That holds up to the move, and the ThreadChange event is sent just before it, in the old
        // thread.
        watched->installEventFilter(this);
    }
    bool seen = false;
    bool afterTheSwap = false;
    QThread *from = nullptr;

private:
    bool eventFilter(QObject *, QEvent *event) override {
        // Later moves are ignored, so the three results stay those of the first. They need no
        // lock, being written in the thread the object is leaving.
        if (event->type() == QEvent::ThreadChange && !seen) {
            from = QThread::currentThread();
            afterTheSwap = swapped_();
            seen = true;
        }
        // The event is only looked at and goes on to the object as usual.
        return false;
    }
    std::function<bool()> swapped_;
};

TEST(MarkdownPreviewViewTest, AReplacedDocumentIsLetGoOfAfterTheSwap) {
    FileServicesFixture f;
    const auto preview = shownPreview(f, previewSections(300));
    MarkdownPreviewView &view = *preview;
    const std::shared_ptr<EditorBuffer> &buffer = view.buffer();
    view.fillBudget = std::chrono::nanoseconds::zero();
    // A QPointer turns null when its object is destroyed, so the end of the document can be waited
    // for without touching it.
    const QPointer<QTextDocument> shown = view.document();
    // Written in whichever thread deletes the document and read in this one, hence atomic.
    std::atomic<bool> deletedOnTheMainThread{false};
    QThread *const mainThread = view.thread();
    // Connected without a context object, so the lambda runs directly in the thread that emits the
    // signal. Given one, it could be queued to the main thread and would then always name that
    // thread.
    QObject::connect(shown.data(), &QObject::destroyed, [&deletedOnTheMainThread, mainThread] {
        deletedOnTheMainThread = QThread::currentThread() == mainThread;
    });
    // Seen as the document is handed over, in the thread it leaves: after that the pool owns it,
    // and nothing here may look at it.
    HandOverWatch handOver(shown.data(), [&] { return view.document() != shown; });
    buffer->setFontSize(buffer->fontSize() + 2);
    ASSERT_TRUE(turnsUntil([&] { return view.document() != shown; }));
    ASSERT_TRUE(f.until([&] { return handOver.seen; })) << "handed over to the background";
    EXPECT_EQ(handOver.from, mainThread) << "still the view's until handed over";
    EXPECT_TRUE(handOver.afterTheSwap);
    ASSERT_TRUE(f.until([&] { return !shown; })) << "deleted in the background later";
    EXPECT_FALSE(deletedOnTheMainThread);
    ASSERT_TRUE(f.until([&] { return !view.isRendering(); }));
    EXPECT_EQ(view.document()->toPlainText(), view.output()->document->toPlainText());
    f.settle();
}

TEST(MarkdownPreviewViewTest, ATextOverTheLimitIsNotParsed) {
    FileServicesFixture f;
    BufferStore::Buffer buffer =
        f.open(f.write("huge.md", std::string(core::MarkdownPreview::sizeLimit + 1, 'x')));
    MarkdownPreviewView view(buffer, &f.background, &f.services, std::nullopt);
    // One byte past the limit is enough. Nothing is waited for: the notice stands in the document
    // as soon as the constructor returns, without a build.
    EXPECT_FALSE(view.output());
    EXPECT_EQ(view.document()->toPlainText(), MarkdownPreviewText::tooLongText());
}

// How many pixels of a picture have exactly that colour.
int pixelsOf(const QImage &image, const QColor &colour) {
    // rgb() leaves out the alpha, and the match is exact, so the blended pixels along the edges of
    // letters do not count.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).rgb() == colour.rgb();
    return count;
}

TEST(MarkdownPreviewViewTest, DrawsTheRulesOfATableLaidAsRowsAndFramesItWhenTooNarrow) {
    FileServicesFixture f;
    const auto preview = shownPreview(
        f, "| Name | Count |\n|:--|--:|\n| bolts and nuts of every size | 12 |\n", 600);
    MarkdownPreviewView &view = *preview;
    ASSERT_TRUE(view.output());
    // A table laid as rows is listed as a grid and drawn by the view, with no frame in the
    // document. One that is framed is a child frame and no grid. The two checks together tell
    // which way was taken.
    ASSERT_EQ(view.output()->grids.size(), 1u);
    EXPECT_TRUE(view.document()->rootFrame()->childFrames().isEmpty());
    const QImage shown = view.viewport()->grab().toImage();
    // Three rules across and three down, at least a cell's width or height each; the head
    // row's tint under its text.
    EXPECT_GT(pixelsOf(shown, view.output()->gridRule), 3 * 100);
    EXPECT_GT(pixelsOf(shown, view.output()->gridHead), 100 * 10);

    // Narrower than the table needs: its cells wrap in a frame; wide again: rows.
    view.resize(150, 300);
    // The output is fetched anew in every turn, because the change of layout replaces it.
    ASSERT_TRUE(f.until([&] { return view.output()->grids.empty() && !view.isRendering(); }));
    EXPECT_EQ(view.document()->rootFrame()->childFrames().size(), 1);
    view.resize(600, 300);
    ASSERT_TRUE(f.until([&] { return view.output()->grids.size() == 1 && !view.isRendering(); }));
    EXPECT_TRUE(view.document()->rootFrame()->childFrames().isEmpty());
    f.settle();
}

TEST(MarkdownPreviewViewTest, AViewNotSizedYetLaysTablesAsRowsUntilItIs) {
    FileServicesFixture f;
    // Declared before the view, so the view is destroyed first and takes itself off its parent.
    // The other way round the pane would delete a child that lives on the stack.
    QWidget pane;
    BufferStore::Buffer buffer = f.open(f.write(
        "table.md", "| Name | Count |\n|:--|--:|\n| bolts and nuts of every size | 12 |\n"));
    MarkdownPreviewView view(buffer, &f.background, &f.services, std::nullopt, &pane);
    ASSERT_TRUE(f.until([&] { return view.output() && !view.isRendering(); }));
    EXPECT_EQ(view.output()->grids.size(), 1u) << "not framed for a stand-in width";
    EXPECT_TRUE(view.document()->rootFrame()->childFrames().isEmpty());
    const QTextDocument *shown = view.document();
    // The first real width. The table fits in 600 pixels as rows, the way it was laid already, so
    // no rebuild may follow and the document stays the same one.
    view.resize(600, 300);
    pane.show();
    EventLoop::drain();
    EXPECT_FALSE(view.isRendering());
    EXPECT_EQ(view.document(), shown) << "a width the table fits in keeps the text";
    view.resize(150, 300);
    ASSERT_TRUE(f.until([&] { return view.output()->grids.empty() && !view.isRendering(); }));
    f.settle();
}

TEST(MarkdownPreviewViewTest, DrawsTheRulesOfTheTablesInViewOnly) {
    FileServicesFixture f;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Paragraph " + std::to_string(i) + ".\n\n";
    text += "| Name | Count |\n|:--|--:|\n| bolts | 12 |\n\n";
    for (int i = 0; i < 40; ++i)
        text += "Paragraph " + std::to_string(i) + ".\n\n";
    const auto preview = shownPreview(f, text, 600);
    MarkdownPreviewView &view = *preview;
    ASSERT_TRUE(view.output());
    ASSERT_EQ(view.output()->grids.size(), 1u);
    // Grabs the view anew on every call, so a count belongs to the scroll position of that moment.
    const auto rules = [&] {
        return pixelsOf(view.viewport()->grab().toImage(), view.output()->gridRule);
    };
    QScrollBar &bar = *view.verticalScrollBar();
    const int tableLine = 1 + 2 * 40;
    // A rule is a cell wide or a row high at least; a text pixel may have its colour by chance.
    constexpr int stray = 10;
    EXPECT_LE(rules(), stray) << "below the view";
    showLine(view, tableLine);
    // Moves the view up 100 pixels from the head row, so the whole table is in sight with text
    // above it.
    bar.setValue(bar.value() - 100);
    EXPECT_GT(rules(), 3 * 100) << "in the middle of the view";
    showLine(view, tableLine);
    // Some way into the table, where the outer rectangle begins above the view. The rules still in
    // sight must be drawn, though fewer are left, hence the lower bound.
    bar.setValue(bar.value() + 20);
    EXPECT_GT(rules(), 100) << "its head above the view, its last rows in it";
    showLine(view, tableLine + 8);
    EXPECT_LE(rules(), stray) << "above the view";
    f.settle();
}

} // namespace
} // namespace corvane::ui::testing
