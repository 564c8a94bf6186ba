/*
 * Tests reading a growing line file in passes with JSONLFile, and decoding single lines with
 * TolerantDecoder. A reading pass returns complete lines and a cursor holding the offset, the
 * unfinished line and the file's identity; the tests hand that cursor to the next pass and check
 * that no line is lost or repeated. A recording file system shows which ranges were read and can
 * be told to answer briefly, emptily or with an error. The decoder tests check which lines become
 * records and how the health counters move.
 */
#include "CorvaneProviders/Support/JsonLines.h"

#include "ToolkitFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::providers;
using namespace corvane::providers::testing;
using Mode = QueryChunk::Mode;
using Strings = std::vector<std::string>;

namespace {

class JSONLFileTest : public ::testing::Test {
protected:
    // Builds a new JSONLFile on each call, so between two passes nothing is remembered except what
    // the cursor holds.
    JSONLFile file(const std::string &name = "log.jsonl") const {
        return JSONLFile{folder / name, fileSystem};
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingFileSystem> fileSystem = std::make_shared<RecordingFileSystem>();
};

TEST_F(JSONLFileTest, DeliversEachCompleteLineOnceAndCarriesTheUnfinishedOne) {
    folder.write("log.jsonl", "{\"a\":1}\n{\"b\":2}\n{\"c\":");

    auto first = file().read(std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(texts(first->lines), (Strings{"{\"a\":1}", "{\"b\":2}"}));
    EXPECT_EQ(first->mode, Mode::replaceAll);
    EXPECT_EQ(text(first->cursor.partialLine), "{\"c\":");
    // The offset includes the carried bytes: 8 + 8 for the two lines and 5 for the unfinished one.
    // The next pass starts behind them and has to put partialLine in front of what it reads.
    EXPECT_EQ(first->cursor.byteOffset, 21u);
    EXPECT_EQ(first->cursor.size, 21u);
    EXPECT_EQ(first->cursor.inode, first->metadata.inode);
    EXPECT_EQ(first->cursor.modifiedAt, first->metadata.modifiedAt);
    EXPECT_FALSE(first->cursor.providerState);

    // The agent finishes the line and starts another one.
    folder.append("log.jsonl", "3}\n{\"d\":4}\n");
    // The provider's own state goes in with the cursor but does not come out with the next one; a
    // provider has to attach it again after each pass.
    auto second = file().read(first->cursor.withProviderState(bytes::fromText("mine")));
    ASSERT_TRUE(second);
    EXPECT_EQ(texts(second->lines), (Strings{"{\"c\":3}", "{\"d\":4}"}));
    EXPECT_EQ(second->mode, Mode::append);
    EXPECT_TRUE(second->cursor.partialLine.empty());
    // 21 bytes from before, 3 that finish the carried line and 8 for the new one.
    EXPECT_EQ(second->cursor.byteOffset, 32u);
    EXPECT_FALSE(second->cursor.providerState);

    // Nothing new: no read at all, and the same place to go on from.
    fileSystem->takeReads();
    auto third = file().read(second->cursor);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->lines.empty());
    EXPECT_EQ(third->mode, Mode::append);
    EXPECT_EQ(third->cursor, second->cursor);
    // The log was emptied just before this pass, so any read it made would show here.
    EXPECT_TRUE(fileSystem->takeReads().empty());
}

TEST_F(JSONLFileTest, LeavesOutBlankLinesAndKeepsCarriageReturns) {
    folder.write("log.jsonl", "x\n\n\ny\r\n\n");
    auto pass = file().read(std::nullopt);
    ASSERT_TRUE(pass);
    // Only the newline ends a line. The carriage return stays as the last byte of its line, so
    // whoever uses the line has to cope with it.
    EXPECT_EQ(texts(pass->lines), (Strings{"x", "y\r"}));
    EXPECT_TRUE(pass->cursor.partialLine.empty());
}

// No pass at all is different from a pass without lines: it means there is no file, whether it
// never existed or vanished after a cursor was made for it.
TEST_F(JSONLFileTest, MissingFileGivesNoPass) {
    EXPECT_FALSE(file("absent.jsonl").read(std::nullopt));
    folder.write("log.jsonl", "a\n");
    auto pass = file().read(std::nullopt);
    std::filesystem::remove(folder / "log.jsonl");
    EXPECT_FALSE(file().read(pass->cursor));
}

// Each case reads a file, changes it and reads on with the old cursor. The mode tells the caller
// whether the lines replace everything taken in so far or are added to it.
TEST_F(JSONLFileTest, StartsOverWhenTheFileWasCutBackOrReplaced) {
    struct Case {
        const char *name;
        std::function<void(const TemporaryFolder &)> change;
        Mode mode;
        Strings lines;
    };
    std::vector<Case> cases{
        {"truncated below the offset",
         [](const TemporaryFolder &f) { f.write("log.jsonl", "new\n"); },
         Mode::replaceAll,
         {"new"}},
        {"replaced by a longer file",
         [](const TemporaryFolder &f) { f.replace("log.jsonl", "one\ntwo\nthree\nfour\n"); },
         Mode::replaceAll,
         {"one", "two", "three", "four"}},
        {"replaced by a file of the same length",
         [](const TemporaryFolder &f) { f.replace("log.jsonl", "ccc\nddd\npp"); },
         Mode::replaceAll,
         {"ccc", "ddd"}},
        // Rewritten in place to at least its old length: read on from the old offset, and the
        // rewritten beginning is not read again.
        {"rewritten in place, longer",
         [](const TemporaryFolder &f) { f.write("log.jsonl", "XXX\nYYY\nppZZ\nnext\n"); },
         Mode::append,
         {"ppZZ", "next"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These are 10 bytes, so the cursor stands at offset 10 and carries \"pp\". A new file of
        // 4 bytes is shorter than that and is read from the start. The one rewritten in place has
        // 18 bytes: its first 10 are passed over, and the \"ZZ\" found at offset 10 is joined to
        // the carried \"pp\".
        folder.write("log.jsonl", "aaa\nbbb\npp");
        auto before = file().read(std::nullopt);
        ASSERT_TRUE(before);
        ASSERT_EQ(text(before->cursor.partialLine), "pp");

        c.change(folder);
        auto after = file().read(before->cursor);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->mode, c.mode);
        EXPECT_EQ(texts(after->lines), c.lines);
        // Holds for both modes: a finished pass has taken in the whole file, including an end that
        // is only carried.
        EXPECT_EQ(after->cursor.byteOffset, after->metadata.size);
        std::filesystem::remove(folder / "log.jsonl");
    }
}

TEST_F(JSONLFileTest, ReadsALargeFileInBoundedStepsWithoutBreakingLines) {
    // Lines of 1000 bytes, so that read boundaries fall inside lines.
    std::string contents;
    std::size_t count = 0;
    // Stops at 10485 lines, or 10485000 bytes, the first multiple of 1000 that reaches the bound.
    while (contents.size() < 10 * 1024 * 1024 - 1000) {
        std::string numbered = std::to_string(count++);
        // Pads the number to 999 bytes; the newline makes it 1000.
        numbered.resize(999, 'x');
        contents += numbered + "\n";
    }
    // Fills the last 760 bytes with a line that has no newline, so the pass also has something to
    // carry.
    contents.resize(10 * 1024 * 1024, 'y');
    folder.write("log.jsonl", contents);

    auto pass = file().read(std::nullopt);
    ASSERT_TRUE(pass);
    EXPECT_EQ(fileSystem->takeReads(),
              (std::vector<RecordingFileSystem::RangedRead>{{0, 4 * 1024 * 1024},
                                                            {4 * 1024 * 1024, 4 * 1024 * 1024},
                                                            {8 * 1024 * 1024, 2 * 1024 * 1024}}));
    ASSERT_EQ(pass->lines.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(text(pass->lines[i]).substr(0, std::to_string(i).size()), std::to_string(i));
    EXPECT_EQ(pass->cursor.byteOffset, contents.size());
    EXPECT_EQ(pass->cursor.partialLine.size(), contents.size() - contents.rfind('\n') - 1);
}

TEST_F(JSONLFileTest, HandsLinesOverAsTheyAreReadAndKeepsNone) {
    // Lines of 1000 bytes, so that read boundaries fall inside lines; the file starts with the
    // end of a line a previous pass carried.
    std::string contents = "\"tail\":1}\n";
    std::size_t count = 0;
    while (contents.size() < 9 * 1024 * 1024) {
        std::string numbered = std::to_string(count++);
        numbered.resize(999, 'x');
        contents += numbered + "\n";
    }
    contents += "{\"open\":";
    folder.write("log.jsonl", contents);
    auto first = file().read(std::nullopt);
    ASSERT_TRUE(first);
    // A cursor from a real pass matches the file's identity, so the pass still counts as a
    // continuation. Only the offset is set back to 0 and the carried text replaced, which leaves
    // the whole file to be read.
    IngestCursor carried = first->cursor;
    carried.byteOffset = 0;
    carried.partialLine = bytes::fromText("{\"head\":0,");
    fileSystem->takeReads();

    auto pass = file().start(carried);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->mode, Mode::append);
    // Starting reads nothing; lines come while the file is still being read.
    EXPECT_TRUE(fileSystem->takeReads().empty());
    std::vector<std::string> seen;
    std::vector<std::size_t> readsMadeBefore;
    // Uses another JSONLFile than the one that started the pass: the state of the reading lies in
    // the pass, and readLines brings its cursor up to date.
    file().readLines(*pass, [&](std::string_view line) {
        // Taking the reads also empties the log, so each entry counts the reads made since the
        // line before. The first entry being 1 shows that the first line came before the rest of
        // the file was read.
        readsMadeBefore.push_back(fileSystem->takeReads().size());
        seen.emplace_back(line.substr(0, std::min<std::size_t>(line.size(), 12)));
    });
    // The numbered lines and the one joined from the carried head and the tail in the file.
    ASSERT_EQ(seen.size(), count + 1);
    // The 10 carried bytes and the first 2 from the file, cut at the 12 that are kept of each
    // line.
    EXPECT_EQ(seen.front(), "{\"head\":0,\"t");
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(seen[i + 1].substr(0, std::to_string(i).size()), std::to_string(i));
    EXPECT_EQ(readsMadeBefore.front(), 1u);
    // Lines given to the callback are not collected in the pass as well, so a large file need not
    // be held in memory.
    EXPECT_TRUE(pass->lines.empty());
    EXPECT_EQ(pass->cursor.byteOffset, contents.size());
    EXPECT_EQ(text(pass->cursor.partialLine), "{\"open\":");
}

// Passes of a limited length, each going on from the last one's cursor, hand over exactly the
// lines of one whole pass, also where a part ends in the middle of a line or is shorter than a
// line; every part but the last is cut, and a cut one hands over at least one line.
TEST_F(JSONLFileTest, PartsOfAFileHandOverTheLinesOfOneWholePass) {
    // With its newline this line has 53 bytes, more than the part lengths 1, 7 and 13. Such a part
    // has to read beyond its length until a line is complete, or the reading would never get on.
    std::string contents = "{\"first\":\"" + std::string(40, 'h') + "\"}\n";
    // The changing number of spaces varies the line lengths, so that parts end at different places
    // within lines.
    for (int i = 0; i < 20; ++i)
        contents += "{\"n\":" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 5), ' ') +
                    "}\n";
    contents += "{\"open\":";
    folder.write("log.jsonl", contents);
    auto whole = file().read(std::nullopt);
    ASSERT_TRUE(whole);

    for (std::uint64_t length : {1, 7, 13, 64, 100000}) {
        JSONLFile parted = file();
        parted.partLength = length;
        Strings lines;
        std::optional<IngestCursor> cursor;
        int parts = 0;
        for (bool cut = true; cut; ++parts) {
            // Ends the test if the cursor stops moving. There are 21 complete lines and each cut
            // part hands over at least one, so 100 parts are far more than needed.
            ASSERT_LT(parts, 100) << length;
            auto pass = parted.read(cursor);
            ASSERT_TRUE(pass);
            // Only the first part, read without a cursor, replaces what was there; the others must
            // add to it, or the earlier parts would be lost.
            EXPECT_EQ(pass->mode, parts == 0 ? Mode::replaceAll : Mode::append);
            if (pass->isCut) {
                EXPECT_FALSE(pass->lines.empty()) << length << " part " << parts;
            }
            for (const auto &line : texts(pass->lines))
                lines.push_back(line);
            cursor = pass->cursor;
            cut = pass->isCut;
        }
        EXPECT_EQ(lines, texts(whole->lines)) << length;
        // The cursors must agree too, so that a later pass goes on in the same way whether or not
        // the file was read in parts.
        EXPECT_EQ(cursor, whole->cursor) << length;
        // The file has 271 bytes: a length of 64 needs several parts, 100000 takes it in one.
        EXPECT_EQ(parts > 1, length < contents.size()) << length;
    }
}

TEST_F(JSONLFileTest, DropsAnUnfinishedLineThatOutgrowsTheLimit) {
    JSONLFile limited = file();
    limited.maximumLineLength = 16;
    // The unfinished line already has 49 bytes, well over the limit of 16.
    folder.write("log.jsonl", "{\"a\":1}\n{\"long\":\"" + std::string(40, 'x'));

    auto first = limited.read(std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(texts(first->lines), (Strings{"{\"a\":1}"}));
    EXPECT_TRUE(first->cursor.partialLine.empty());
    // The dropped bytes still count as read. Otherwise each later pass would read the same long
    // line again.
    EXPECT_EQ(first->cursor.byteOffset, first->metadata.size);

    // The long line's rest arrives as a line that is no record; the reading goes on after it.
    folder.append("log.jsonl", "xx\"}\n{\"b\":2}\n");
    auto second = limited.read(first->cursor);
    ASSERT_TRUE(second);
    EXPECT_EQ(texts(second->lines), (Strings{"xx\"}", "{\"b\":2}"}));
    EXPECT_TRUE(second->cursor.partialLine.empty());

    // An unfinished line within the limit is still carried.
    folder.append("log.jsonl", "{\"c\":");
    auto third = limited.read(second->cursor);
    ASSERT_TRUE(third);
    EXPECT_EQ(text(third->cursor.partialLine), "{\"c\":");
}

TEST_F(JSONLFileTest, GoesOnAfterShortAnswersAndStopsAtAnEmptyOne) {
    folder.write("log.jsonl", "first\nsecond\nthird\n");

    fileSystem->answerAtMost = 4;
    // With 4 bytes to an answer, lines are spread over several reads: \"firs\", then \"t\", a
    // newline and \"se\". A short answer must not be taken for the end of the file.
    auto pass = file().read(std::nullopt);
    ASSERT_TRUE(pass);
    EXPECT_EQ(texts(pass->lines), (Strings{"first", "second", "third"}));
    EXPECT_EQ(pass->cursor.byteOffset, 19u);

    // An empty answer ends the pass with what was carved; the next pass goes on from there.
    fileSystem->answerEmptyAt = 8;
    auto stopped = file().read(std::nullopt);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(texts(stopped->lines), (Strings{"first"}));
    // The offset stays at what was really read, not at the file's size of 19, so the remaining
    // bytes are not skipped.
    EXPECT_EQ(stopped->cursor.byteOffset, 8u);
    EXPECT_EQ(text(stopped->cursor.partialLine), "se");

    fileSystem->answerEmptyAt.reset();
    // Answers are still short here; the carried \"se\" is completed by the \"cond\" that follows
    // at offset 8.
    auto rest = file().read(stopped->cursor);
    ASSERT_TRUE(rest);
    EXPECT_EQ(texts(rest->lines), (Strings{"second", "third"}));
    EXPECT_EQ(rest->mode, Mode::append);
}

TEST_F(JSONLFileTest, PassesOnTheFileSystemsErrors) {
    folder.write("log.jsonl", "a\nb\n");
    // A failure to look at the file must not pass for a missing file, which would give an empty
    // result instead of an exception.
    fileSystem->failMetadata = [](const std::filesystem::path &) { return true; };
    EXPECT_THROW(file().read(std::nullopt), std::runtime_error);

    fileSystem->failMetadata = nullptr;
    // Answers of 2 bytes make the 4-byte file take two reads. The second one fails after \"a\" was
    // already complete, and the caller gets the error, not half a pass.
    fileSystem->answerAtMost = 2;
    fileSystem->failReadAt = 2;
    EXPECT_THROW(file().read(std::nullopt), std::runtime_error);
}

// A record the way a provider reads one: a type and, for some types, a text.
struct Record {
    std::string type;
    std::optional<std::string> text;
    bool operator==(const Record &) const = default;
};

// Has no failure value to return, so a missing or mistyped field has to leave it as an exception,
// which decode turns into an empty result and one more failed line. The texts are copied, so the
// record does not depend on the parsed buffer.
Record readRecord(TolerantDecoder::Document &document) {
    Record record;
    auto object = document.get_object();
    record.type = std::string(std::string_view(object["type"]));
    // Only user records need a text, so a summary without one decodes while a user record without
    // one fails.
    if (record.type == "user")
        record.text = std::string(std::string_view(object["text"]));
    return record;
}

TEST(TolerantDecoderTest, CountsLinesThatDoNotDecodeAndGoesOn) {
    struct Case {
        std::string line;
        // Empty where the line must be refused and counted as one failure.
        std::optional<Record> record;
    };
    // Fields are found in any order, and faults count even in parts readRecord never asks for. The
    // \"deep\" case nests 511 arrays inside the object, 512 levels in all, and must still decode.
    std::vector<Case> cases{
        {R"({"type":"user","text":"hello \u00e9"})", Record{"user", "hello \xc3\xa9"}},
        {R"({"type":"summary","extra":[1,2,{"deep":null}]})", Record{"summary", std::nullopt}},
        {R"(  {"text":"x", "type":"user"}  )", Record{"user", "x"}},
        {R"({"type":"user","text":"cut)", std::nullopt},
        {"not json at all", std::nullopt},
        {"{\"type\":\"user\",\"text\":\"bad \xff byte\"}", std::nullopt},
        {R"({"type":"user","text":42})", std::nullopt},     // a field of the wrong type
        {R"({"type":"user"})", std::nullopt},               // a field the record needs
        {R"({"type":"assistant","x":tru})", std::nullopt},  // a fault where nobody looks
        {R"({"type":"assistant","x":"\q"})", std::nullopt}, // a bad escape nobody reads
        {R"({"type":"assistant"} {"type":"user"})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"", std::nullopt},
        {R"({"type":"deep","x":)" + std::string(511, '[') + std::string(511, ']') + "}",
         Record{"deep", std::nullopt}},
        {std::string(200000, '[') + std::string(200000, ']'), std::nullopt}, // too deep
    };
    // One decoder for all cases: a refused line must not disturb the next one, and the failure
    // count adds up across them.
    TolerantDecoder decoder;
    std::int64_t failures = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        auto record = decoder.decode(std::string_view(c.line), readRecord);
        EXPECT_EQ(record, c.record);
        failures += c.record ? 0 : 1;
        EXPECT_EQ(decoder.health.linesFailedToDecode, failures);
    }
    // Lines come as bytes from the file reader too.
    EXPECT_EQ(decoder.decode(bytes::fromText(R"({"type":"user","text":"again"})"), readRecord),
              (Record{"user", "again"}));
    EXPECT_EQ(decoder.health.linesFailedToDecode, failures);

    // Parsed where they lie, lines are followed by the next ones: nothing after a line, not even
    // what would finish it, changes how it reads.
    const std::string after =
        "\"}]}\"}\n{\"type\":\"user\",\"text\":\"next\"}" + std::string(80, ']');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // For the line that breaks off after \"cut\", the first two bytes of what follows would
        // close the string and the object. It must still fail, because the view passed on ends
        // with the line.
        std::string buffer = c.line + after;
        // The count goes on from the first loop, so each case is checked by its difference.
        const auto failed = decoder.health.linesFailedToDecode;
        auto record =
            decoder.decodeInPlace(std::string_view(buffer.data(), c.line.size()), readRecord);
        EXPECT_EQ(record, c.record);
        EXPECT_EQ(decoder.health.linesFailedToDecode, failed + (c.record ? 0 : 1));
    }
}

// readRecord asks a summary for its type only, so these numbers are seen by nothing but the check
// of the whole line. Size does not matter to it, as no value is made; a malformed number makes the
// line fail.
TEST(TolerantDecoderTest, ChecksTheFormOfNumbersNobodyReadsWithoutConvertingThem) {
    struct Case {
        const char *number;
        bool valid;
    };
    const Case cases[] = {
        {"0", true},
        {"-12", true},
        {"3.25", true},
        {"1e-7", true},
        {"-0.5E+3", true},
        {"123456789012345678901234567890", true}, // beyond 64 bits
        {"-98765432109876543210987654321", true},
        {"1e400", true}, // beyond a double
        {"01", false},
        {"1.", false},
        {".5", false},
        {"-", false},
        {"+1", false},
        {"1e", false},
        {"1e+", false},
        {"0x1F", false},
        {"12abc", false},
        {"NaN", false},
        {"Infinity", false},
    };
    TolerantDecoder decoder;
    for (const Case &c : cases) {
        // Tries each number as a plain member, ended by the brace, and deeper in an array, ended
        // by a space.
        for (const std::string &line :
             {std::string(R"({"type":"summary","size":)") + c.number + "}",
              std::string(R"({"type":"summary","usage":{"counts":[1, )") + c.number + " ]}}"}) {
            SCOPED_TRACE(line);
            auto record = decoder.decode(std::string_view(line), readRecord);
            EXPECT_EQ(record.has_value(), c.valid);
        }
    }
}

TEST(TolerantDecoderTest, CountsSkippedRecordsByType) {
    TolerantDecoder decoder;
    decoder.skip("progress");
    decoder.skip("progress");
    // A record without a type is counted under a placeholder name, so it still shows up among the
    // skipped ones.
    decoder.skip(std::nullopt);
    EXPECT_EQ(decoder.health.recordsSkippedByType,
              (std::map<std::string, std::int64_t>{{"progress", 2}, {"«no type»", 1}}));
    // Skipping is a choice, not a fault, and leaves the failure count alone.
    EXPECT_EQ(decoder.health.linesFailedToDecode, 0);
}

} // namespace
