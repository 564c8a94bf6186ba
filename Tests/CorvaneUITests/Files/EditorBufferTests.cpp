/*
 * Follows a file's text from disk through an editor buffer and back, using temporary files and the
 * store of FileServicesFixture. The first tests settle how bytes, line breaks and document
 * positions relate, and which texts open read-only. The next ones cover saving over files that
 * were changed, deleted or hard-linked meanwhile, then the checks that reload a clean buffer or
 * raise a conflict on an edited one. Saves and checks run asynchronously, so a test has to drive
 * them with run(), until() or settle() before it looks at their outcome. Edits go straight into
 * the buffer's QTextDocument, as typing would.
 */
#include "Files/FileServicesFixture.h"

#include "CorvaneUI/Files/Buffers/BufferText.h"

#include "CorvaneCore/Files/TextFile.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace corvane::ui::testing {
namespace {

// The name labels a failure and also becomes the name of the file written, so it has to be unique
// and free of slashes.
struct RoundTrip {
    const char *name;
    std::string bytes;
};

const std::vector<RoundTrip> &roundTrips() {
    // A hex escape in a C++ literal takes in as many hex digits as follow it. The texts after \xBF
    // therefore begin with a letter such as "o", a backslash or nothing; one that began with "a"
    // or "1" would change the last byte of the mark.
    static const std::vector<RoundTrip> cases = {
        {"LF", "one\ntwo\n"},
        {"CRLF", "one\r\ntwo\r\n"},
        {"mixed", "one\r\ntwo\nthree\r\n"},
        {"lone CR", "one\rtwo\r"},
        {"CR before CRLF", "a\r\r\nb"},
        {"line separator", "one\u2028two\n"},
        {"paragraph separator", "one\u2029two\n"},
        {"no-break space", "one\u00A0two\n"},
        {"byte order mark", "\xEF\xBB\xBFone\ntwo\n"},
        {"BOM and CRLF", "\xEF\xBB\xBFone\r\ntwo"},
        {"last line without terminator", "one\ntwo"},
        {"empty file", ""},
        {"only breaks", "\n\r\n\r\u2029"},
        // U+FEFF at a line's start is a character, not a byte order mark, whichever break
        // came before it.
        {"U+FEFF after a lone CR", "\r\uFEFFi"},
        {"U+FEFF line after CRLF", "a\r\n\uFEFF\n"},
        {"U+FEFF after the byte order mark", "\xEF\xBB\xBF\uFEFFx\r"},
    };
    return cases;
}

TEST(EditorBufferTextTest, OpensAndWritesBackEveryFileByteForByte) {
    FileServicesFixture f;
    for (const RoundTrip &c : roundTrips()) {
        const std::filesystem::path path = f.write(std::string(c.name) + ".txt", c.bytes);
        BufferStore::Buffer buffer = f.open(path);
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_FALSE(buffer->isDirty()) << c.name;
        EXPECT_TRUE(buffer->isEditable()) << c.name;
        // The text alone does not give the bytes back: a byte order mark is kept in the format, so
        // encoding needs both. This is checked before the first edit, while the buffer still
        // stands for the file as it was read.
        EXPECT_EQ(core::TextFile::encode(buffer->text(), buffer->format()),
                  bytes::fromText(c.bytes))
            << c.name;

        // An edit at the very start is saved with every line's own terminator kept.
        QTextCursor(&buffer->document()).insertText("x");
        ASSERT_TRUE(buffer->isDirty()) << c.name;
        EXPECT_EQ(f.run(buffer->save()).kind, EditorBuffer::SaveResult::Kind::saved) << c.name;
        // The mark must stay at the very start of the file, so the typed character lands after its
        // three bytes. Only that first mark counts: in the case where U+FEFF follows it, the
        // second one is text and comes after the "x".
        const bool bom = c.bytes.starts_with("\xEF\xBB\xBF");
        const std::string expected =
            bom ? c.bytes.substr(0, 3) + "x" + c.bytes.substr(3) : "x" + c.bytes;
        EXPECT_EQ(FileServicesFixture::contents(path), expected) << c.name;
        EXPECT_FALSE(buffer->isDirty()) << c.name;
    }
}

TEST(EditorBufferTextTest, ATypedBreakIsLFAndLeavesTheOtherLinesTerminators) {
    QTextDocument document;
    BufferText::load(document, "a\r\nb\rc");
    QTextCursor cursor(&document);
    // Position 1 lies between "a" and its break. The text typed there makes a new, empty line
    // whose own break is the LF.
    cursor.setPosition(1);
    cursor.insertText("\n");
    // The line keeps its CRLF; the break typed into it is LF.
    EXPECT_EQ(BufferText::text(document), "a\r\n\nb\rc");
    cursor.movePosition(QTextCursor::End);
    // A block inserted directly, without any text holding a break, has to come out as LF as well.
    cursor.insertBlock();
    EXPECT_EQ(BufferText::text(document), "a\r\n\nb\rc\n");
}

TEST(EditorBufferTextTest, PositionsCountOneUnitPerBreak) {
    QTextDocument document;
    BufferText::load(document, "a\r\n\u00E9\u2028b\u2029c");
    EXPECT_EQ(BufferText::positionsText(document), QString::fromUtf8("a\n\u00E9\u2028b\nc"));
    // QTextDocument counts the separator that ends its last block, one more than there are
    // positions in the text.
    EXPECT_EQ(document.characterCount() - 1, BufferText::positionsText(document).size());
}

// The first lines of a text end before the terminator that follows them, whichever it is, and
// a text's length counts what its document would hold.
TEST(EditorBufferTextTest, FirstLinesAndLengthFollowTheDocumentsBreaks) {
    struct Case {
        const char *name;
        std::string text;
        int count;
        std::string first;
    };
    // The separators U+2028 and U+2029 begin with the byte E2 in UTF-8, and so does the euro sign
    // (E2 82 AC), so the first byte alone must not end a line. In "a\r\r\nb" the lone CR ends "a"
    // and the CRLF ends an empty line, which leaves "a\r" as the first two lines.
    for (const Case &c : std::vector<Case>{
             {"LF", "a\nb\nc", 2, "a\nb"},
             {"CRLF is one break", "a\r\nb\r\nc", 2, "a\r\nb"},
             {"lone CR and paragraph separator", "a\rb\u2029c\n", 3, "a\rb\u2029c"},
             {"line separator breaks no line", "a\u2028b\nc", 1, "a\u2028b"},
             {"other characters of that lead byte", "\u20acx\nb", 1, "\u20acx"},
             {"fewer lines than asked", "a\nb", 5, "a\nb"},
             {"a final break", "a\n", 1, "a"},
             {"a final lone CR", "a\r", 1, "a"},
             {"CR before CRLF", "a\r\r\nb", 2, "a\r"},
             {"empty", "", 3, ""},
         }) {
        EXPECT_EQ(BufferText::firstLines(c.text, c.count), c.first) << c.name;
        // The length is worked out from the UTF-8 text and must agree with the positions text,
        // because callers may compare it with places in a document.
        EXPECT_EQ(BufferText::length(c.text), BufferText::positionsText(c.text).size()) << c.name;
        // There is one line more than there are breaks: the empty text has one line, and "a\n" has
        // two.
        EXPECT_EQ(BufferText::lineCount(c.text), BufferText::positionsText(c.text).count(u'\n') + 1)
            << c.name;
    }
    // Four-byte characters take two units.
    EXPECT_EQ(BufferText::length("\U0001F600\r\n\u00e9"), 4);
}

TEST(EditorBufferTextTest, ATextWithTheDocumentsFrameMarksOpensReadOnly) {
    FileServicesFixture f;
    // QTextDocument uses U+FDD0 itself to mark where a frame begins, so it cannot be kept there as
    // an ordinary character of the text.
    BufferStore::Buffer buffer = f.open(f.write("marks.txt", "a\uFDD0b\n"));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->readOnlyReason(), EditorBuffer::cannotHoldReason);
    // An edit made on the document itself gets past the read-only state, so save() has to refuse
    // on its own and leave the file as it was.
    QTextCursor(&buffer->document()).insertText("x");
    EXPECT_EQ(f.run(buffer->save()).kind, EditorBuffer::SaveResult::Kind::notEditable);
    EXPECT_EQ(FileServicesFixture::contents(f.root / "marks.txt"), "a\uFDD0b\n");
}

// The limit counts a line's UTF-16 units, whatever its bytes and whichever
// break ends it.
TEST(EditorBufferTextTest, OnlyALineOverTheEditableLengthOpensReadOnly) {
    const int limit = EditorBuffer::longestEditableLine;
    // One unit below the limit is the longest line that can still be edited; a line of exactly
    // limit units already opens read-only, with or without a break after it.
    const std::string longest(static_cast<std::size_t>(limit - 1), 'x');
    struct Case {
        const char *name;
        std::string text;
        bool editable;
    };
    // This line takes nearly twice the limit in bytes but only limit - 1 units, so a check by
    // bytes would wrongly close it to editing.
    std::string accented;
    for (int i = 0; i < limit - 1; ++i)
        accented += "\u00e9";
    // Returns and the paragraph separator end a line, so several of the longest may follow one
    // another. The line separator does not: the two halves and the separator make one line of 2 *
    // (limit - 1) + 1 units.
    for (const Case &c : std::vector<Case>{
             {"the longest line", "a\n" + longest + "\nb", true},
             {"one unit more", "a\n" + longest + "x\nb", false},
             {"the longest line, last", "a\n" + longest + "x", false},
             {"two-byte characters", accented + "\n", true},
             {"two-byte characters, one more", accented + "\u00e9\n", false},
             {"lines ended by returns", longest + "\r" + longest + "\r\n" + longest, true},
             {"a paragraph separator between", longest + "\u2029" + longest, true},
             {"a line separator inside", longest + "\u2028" + longest, false},
         }) {
        // A new fixture for each case, as they all write the same file name and a store gives one
        // buffer per path.
        FileServicesFixture f;
        BufferStore::Buffer buffer = f.open(f.write("line.txt", c.text));
        ASSERT_TRUE(buffer) << c.name;
        EXPECT_EQ(buffer->isEditable(), c.editable) << c.name;
        if (!c.editable) {
            EXPECT_EQ(buffer->readOnlyReason(), EditorBuffer::longLineReason) << c.name;
        }
    }
}

} // namespace
} // namespace corvane::ui::testing

namespace corvane::ui::testing {
namespace {

using Kind = EditorBuffer::SaveResult::Kind;

// Edits the document the way a keystroke would, by default at the start of the text. The position
// counts UTF-16 units, with one unit for a break.
void type(EditorBuffer &buffer, const QString &text, int at = 0) {
    QTextCursor cursor(&buffer.document());
    cursor.setPosition(at);
    cursor.insertText(text);
}

TEST(EditorBufferSaveTest, AFileChangedOutsideAsksAndWritesOnlyOverTheBytesShown) {
    FileServicesFixture f;
    const auto path = f.write("a.txt", "one\n");
    BufferStore::Buffer buffer = f.open(path);
    type(*buffer, "mine ");
    f.write("a.txt", "theirs\n");

    // Refusing to save also records the bytes found on disk as the conflict. Those are the bytes
    // that a later confirmation stands for.
    EXPECT_EQ(f.run(buffer->save()).kind, Kind::needsOverwriteConfirmation);
    ASSERT_TRUE(buffer->conflict());
    EXPECT_EQ(buffer->conflict()->changed, bytes::fromText("theirs\n"));
    EXPECT_EQ(FileServicesFixture::contents(path), "theirs\n") << "nothing written";

    // The file changes again between the question and the answer. The confirmed save finds bytes
    // other than the recorded ones, so it writes nothing, records the new ones and asks again; the
    // same call then succeeds below, as the disk has not moved since.
    f.write("a.txt", "theirs again\n");
    EXPECT_EQ(f.run(buffer->save({.overwriting = true})).kind, Kind::needsOverwriteConfirmation)
        << "the confirmation was for other bytes";
    EXPECT_EQ(FileServicesFixture::contents(path), "theirs again\n");

    EXPECT_EQ(f.run(buffer->save({.overwriting = true})).kind, Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(path), "mine one\n");
    EXPECT_FALSE(buffer->conflict());
    EXPECT_FALSE(buffer->isDirty());
}

TEST(EditorBufferSaveTest, ADeletedFileIsWrittenAgainWithoutAsking) {
    FileServicesFixture f;
    const auto path = f.write("gone.txt", "text\n");
    BufferStore::Buffer buffer = f.open(path);
    std::filesystem::remove(path);
    // The reload finds no file and records a deletion as the conflict instead of loading an empty
    // text.
    f.run(buffer->reloadFromDisk());
    ASSERT_TRUE(buffer->conflict());
    EXPECT_TRUE(buffer->conflict()->isDeleted());
    EXPECT_EQ(buffer->text(), "text\n") << "a vanished file never empties the editor";
    // Nothing was typed here, yet the save has to write: with no file left, there are no foreign
    // bytes to ask about and the buffer holds the only copy of the text.
    EXPECT_EQ(f.run(buffer->save()).kind, Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(path), "text\n");
}

TEST(EditorBufferSaveTest, AHardLinkedFileAsksOnceThenSplitsWithoutAsking) {
    FileServicesFixture f;
    const auto path = f.write("linked.txt", "a\n");
    std::filesystem::create_hard_link(path, f.root / "other.txt");
    BufferStore::Buffer buffer = f.open(path);
    type(*buffer, "b");
    const auto asked = f.run(buffer->save());
    EXPECT_EQ(asked.kind, Kind::needsHardLinkConfirmation);
    // Two names lead to the same file: linked.txt and other.txt.
    EXPECT_EQ(asked.linkCount, 2);
    // Splitting gives linked.txt a file of its own, so the other name must keep the old text.
    EXPECT_EQ(f.run(buffer->save({.splittingHardLink = true})).kind, Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(path), "ba\n");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "other.txt"), "a\n");
    // The new link brings the count back to two, which would raise the question again if the
    // buffer did not remember the answer.
    std::filesystem::create_hard_link(path, f.root / "third.txt");
    type(*buffer, "c");
    EXPECT_EQ(f.run(buffer->save()).kind, Kind::saved) << "split once, split always";
}

TEST(EditorBufferSaveTest, ACleanBufferSavesWithoutWritingAndTypingDuringASaveStaysDirty) {
    FileServicesFixture f;
    const auto path = f.write("a.txt", "x");
    BufferStore::Buffer buffer = f.open(path);
    const auto before = std::filesystem::last_write_time(path);
    EXPECT_EQ(f.run(buffer->save()).kind, Kind::saved);
    // An unchanged time of last writing shows that a clean save left the file alone, which the
    // result "saved" alone would not tell.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);

    type(*buffer, "1");
    // The text is taken when save() is called, not when its task is waited for. "1x" goes to disk
    // while the document already reads "21x", so finishing the save must not mark the buffer as
    // clean.
    auto saving = buffer->save();
    type(*buffer, "2");
    EXPECT_EQ(f.run(std::move(saving)).kind, Kind::saved);
    EXPECT_EQ(FileServicesFixture::contents(path), "1x") << "the text as the write began";
    EXPECT_TRUE(buffer->isDirty()) << "the second keystroke is not saved yet";
}

TEST(EditorBufferDiskTest, ACleanBufferReloadsAsOneUndoStepAndADirtyOneGetsAConflict) {
    FileServicesFixture f;
    const auto path = f.write("a.txt", "one\ntwo\n");
    BufferStore::Buffer buffer = f.open(path);
    // Whole files only: the folder's watch may look in the middle of a write made in
    // place.
    const auto replace = [&](const std::string &text) {
        std::filesystem::rename(f.write("a.txt.new", text), path);
    };
    replace("one\nthree\n");
    buffer->scheduleCheck(Duration::zero());
    // The check works in the background even with no delay, so the test waits for its effect.
    ASSERT_TRUE(FileServicesFixture::until([&] { return buffer->text() == "one\nthree\n"; }));
    EXPECT_FALSE(buffer->isDirty());
    EXPECT_TRUE(buffer->showsOutsideReload());
    EXPECT_EQ(buffer->lastActionName(), "Reload from Disk");
    // The reload is one step in the undo history. Undoing it brings back the older text, which no
    // longer matches the disk, so the buffer now counts as edited; the next part relies on that.
    buffer->document().undo();
    EXPECT_EQ(buffer->text(), "one\ntwo\n");
    EXPECT_TRUE(buffer->isDirty());

    replace("four\n");
    buffer->scheduleCheck(Duration::zero());
    ASSERT_TRUE(FileServicesFixture::until([&] { return buffer->conflict().has_value(); }));
    EXPECT_EQ(buffer->text(), "one\ntwo\n") << "edits are never replaced by a check";
    buffer->keepMine();
    EXPECT_TRUE(buffer->conflictKept());
    // Checks the same bytes once more. Only a different content on disk may bring the question
    // back after keepMine().
    buffer->scheduleCheck(Duration::zero());
    // A kept answer shows no change to wait for, so until() would prove nothing here; the check
    // has to be given time to finish.
    f.settle();
    EXPECT_TRUE(buffer->conflictKept()) << "the same bytes again keep the answer";
}

TEST(EditorBufferDiskTest, AFileGrownPastTheOpenLimitIsNotReadWhole) {
    FileServicesFixture f;
    const auto path = f.write("log.txt", "start\n");
    BufferStore::Buffer buffer = f.open(path);
    // Whole, by a rename: the folder's watch may look in the middle of a write made in
    // place.
    std::filesystem::rename(
        f.write("log.txt.new",
                std::string(static_cast<std::size_t>(BufferStore::openLimit) + 10, 'x')),
        path);
    buffer->scheduleCheck(Duration::zero());
    f.settle();
    // The file is now ten bytes over the limit. The check must neither load it nor raise a
    // conflict, although the disk plainly differs from the text.
    EXPECT_EQ(buffer->text(), "start\n");
    EXPECT_FALSE(buffer->conflict());
}

TEST(EditorBufferTextTest, UndoBackToTheSavedTextCleansTheBufferAndTellsOnce) {
    FileServicesFixture f;
    BufferStore::Buffer buffer = f.open(f.write("a.txt", "abc"));
    int cleaned = 0;
    // The buffer's own callback is put back at the end because the replacement refers to a local
    // counter, which is destroyed before the buffer is.
    auto kept = buffer->onSaved;
    buffer->onSaved = [&] { ++cleaned; };
    type(*buffer, "x", 1);
    EXPECT_TRUE(buffer->isDirty());
    // No save takes place: the undo alone returns to the saved text, and onSaved must tell of the
    // buffer becoming clean exactly once.
    buffer->document().undo();
    EXPECT_FALSE(buffer->isDirty());
    EXPECT_EQ(cleaned, 1);
    buffer->document().redo();
    EXPECT_TRUE(buffer->isDirty());
    buffer->onSaved = kept;
}

TEST(EditorBufferTextTest, ReplaceAllKeepsSurrogatePairsWholeAndDoesNothingForTheSameText) {
    FileServicesFixture f;
    BufferStore::Buffer buffer = f.open(f.write("e.txt", "a\U0001F600b"));
    const int revision = buffer->textRevision();
    // Replacing a text with itself must leave no trace, neither a new revision nor an undo step
    // that would seem to do nothing.
    buffer->replaceAll("a\U0001F600b", "Reload from Disk", true);
    EXPECT_EQ(buffer->textRevision(), revision);
    EXPECT_FALSE(buffer->document().isUndoAvailable());
    // The two emoji share their first surrogate (D83D) and differ in the second (DE00, DE01). A
    // common start measured in units would end inside the pair, so the replaced span has to be
    // widened to the whole character.
    buffer->replaceAll("a\U0001F601b", "Reload from Disk", true);
    EXPECT_EQ(buffer->text(), "a\U0001F601b");
    buffer->document().undo();
    EXPECT_EQ(buffer->text(), "a\U0001F600b");
}

TEST(EditorBufferTextTest, EachEditTellsTheSpanItChangedOnceItsRevisionMoved) {
    struct Edit {
        const char *name;
        std::function<void(EditorBuffer &)> apply;
        EditorBuffer::TextSpan span;
    };
    // A span is the position, the units removed and the units added. Going from "abcd" to
    // "ab\nXYd" keeps "ab" in front and "d" behind, so at position 2 one unit goes and three come:
    // {2, 1, 3}.
    const std::vector<Edit> edits = {
        {"typing",
         [](EditorBuffer &buffer) {
             QTextCursor cursor(&buffer.document());
             cursor.setPosition(2);
             cursor.insertText("xy");
         },
         {2, 0, 2}},
        {"deleting a selection",
         [](EditorBuffer &buffer) {
             QTextCursor cursor(&buffer.document());
             cursor.setPosition(1);
             cursor.setPosition(3, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
         },
         {1, 2, 0}},
        {"replacing only the differing middle",
         [](EditorBuffer &buffer) { buffer.replaceAll("ab\nXYd", "Reload from Disk", true); },
         {2, 1, 3}},
    };
    FileServicesFixture f;
    for (const Edit &edit : edits) {
        BufferStore::Buffer buffer = f.open(f.write(std::string(edit.name) + ".txt", "abcd"));
        const int before = buffer->textRevision();
        std::vector<std::pair<EditorBuffer::TextSpan, int>> told;
        // The revision is read inside the handler, because a listener that looks at the buffer on
        // this signal must already find the new number.
        QObject::connect(
            buffer.get(), &EditorBuffer::textChanged, buffer.get(),
            [&](EditorBuffer::TextSpan span) { told.emplace_back(span, buffer->textRevision()); });
        edit.apply(*buffer);
        ASSERT_EQ(told.size(), 1u) << edit.name;
        EXPECT_EQ(told[0].first, edit.span) << edit.name;
        EXPECT_EQ(told[0].second, before + 1) << edit.name;
    }
}

TEST(EditorBufferTextTest, TwoDocumentsWithOneBufferAreOneText) {
    FileServicesFixture f;
    const auto path = f.write("shared.txt", "x");
    BufferStore::Buffer first = f.open(path);
    BufferStore::Buffer second = f.open(path);
    // A second open hands out the buffer that is already there, so edits made in two places cannot
    // drift apart.
    EXPECT_EQ(first, second);
    EXPECT_EQ(f.store().buffers().size(), 1u);
}

} // namespace
} // namespace corvane::ui::testing
