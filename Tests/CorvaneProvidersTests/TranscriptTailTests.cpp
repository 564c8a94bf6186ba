/*
 * Tests a reader that goes through a transcript from its end to its start in windows and gives the
 * newest turns first, and with it the trimming of turn texts and the replacement of paste markers.
 * The transcript cases write a file into a temporary folder, read it through the recording file
 * system and check the result, and some also check the byte ranges asked for. Taking the record
 * empties it, so one test can check several scans in turn.
 */
#include "CorvaneProviders/Support/QueryRules.h"
#include "CorvaneProviders/Support/TranscriptTail.h"
#include "CorvaneProviders/Support/TurnText.h"

#include "ToolkitFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace corvane;
using namespace corvane::providers;
using namespace corvane::providers::testing;
using Role = ConversationTurn::Role;
using RangedRead = RecordingFileSystem::RangedRead;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

// Lines "U|text" and "A|text" are turns; every other line is some other record.
std::optional<TranscriptTail::DecodedTurn> decodeTurn(std::string_view line) {
    // The length check comes first because it guards both index reads. A line of just "U|" passes
    // and gives an empty text.
    if (line.size() < 2 || line[1] != '|' || (line[0] != 'U' && line[0] != 'A'))
        return std::nullopt;
    return TranscriptTail::DecodedTurn{line[0] == 'U' ? Role::user : Role::assistant,
                                       std::string(line.substr(2)), std::nullopt};
}

std::vector<std::string> textsOf(const ConversationTurns &turns) {
    std::vector<std::string> result;
    for (const ConversationTurn &turn : turns.turns)
        result.push_back(turn.text);
    return result;
}

class TranscriptTailTest : public ::testing::Test {
protected:
    // Takes the path that looks up the file's size itself, whereas the tests that call
    // scanBackward hand in a size.
    ConversationTurns turns(std::optional<std::int64_t> limit,
                            const std::string &name = "t.jsonl") {
        return TranscriptTail::turns(folder / name, *fileSystem, limit, decodeTurn);
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingFileSystem> fileSystem = std::make_shared<RecordingFileSystem>();
};

TEST_F(TranscriptTailTest, GivesTheNewestTurnsFirstAndTakesAnUnendedLastLine) {
    // The blank line and the two lines without a turn prefix must yield nothing.
    folder.write("t.jsonl", "meta\nU|first\nA|  second  \n\nprogress\nU|third");
    ConversationTurns all = turns(std::nullopt);
    EXPECT_TRUE(all.isComplete);
    ASSERT_EQ(all.turns.size(), 3u);
    // The first field counts from the newest turn, so 0 is the last line of the file.
    EXPECT_EQ(all.turns[0], (ConversationTurn{0, Role::user, "third", std::nullopt, 0}));
    EXPECT_EQ(all.turns[1], (ConversationTurn{1, Role::assistant, "second", std::nullopt, 0}));
    EXPECT_EQ(all.turns[2], (ConversationTurn{2, Role::user, "first", std::nullopt, 0}));
}

TEST_F(TranscriptTailTest, StopsAtTheLimitAndSaysWhetherItSawEverything) {
    folder.write("two.jsonl", "U|a\nA|b\n");
    folder.write("three.jsonl", "U|a\nA|b\nU|c\n");
    folder.write("empty.jsonl", "");
    struct Case {
        const char *file;
        std::optional<std::int64_t> limit;
        std::vector<std::string> texts;
        bool complete;
    };
    // With three turns and a limit of 3 the result is not complete although nothing older exists:
    // the reader stops on reaching the limit and does not look further. Two turns under the same
    // limit never reach it, so the start of the file is seen.
    for (const Case &c : std::vector<Case>{
             {"two.jsonl", 3, {"b", "a"}, true},
             {"three.jsonl", 3, {"c", "b", "a"}, false},
             {"three.jsonl", 1, {"c"}, false},
             {"three.jsonl", 0, {}, false},
             {"three.jsonl", -2, {}, false},
             {"missing.jsonl", 5, {}, true},
             {"empty.jsonl", std::nullopt, {}, true},
         }) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.limit ? std::to_string(*c.limit) : "all"));
        ConversationTurns result = turns(c.limit, c.file);
        EXPECT_EQ(textsOf(result), c.texts);
        // A missing or empty file counts as complete, while a limit of 0 or less gives no turns
        // and counts as incomplete.
        EXPECT_EQ(result.isComplete, c.complete);
    }
}

TEST_F(TranscriptTailTest, ShapesTurnTextsButKeepsOneOfOnlySpaces) {
    // The middle text is one character over the cut at 20000 and gets an ellipsis; the last one is
    // exactly 20000 long and stays whole.
    folder.write("t.jsonl",
                 "U|   \nA|" + std::string(20001, 'y') + "\nU|" + std::string(20000, 'z') + "\n");
    ConversationTurns result = turns(std::nullopt);
    ASSERT_EQ(result.turns.size(), 3u);
    EXPECT_EQ(result.turns[0].text, std::string(20000, 'z'));
    EXPECT_EQ(result.turns[1].text, std::string(20000, 'y') + "…");
    // Trimming would leave nothing of this text, so it is kept as written and the turn is not
    // lost.
    EXPECT_EQ(result.turns[2].text, "   ");
}

TEST_F(TranscriptTailTest, HandsOverEveryLineOnceWholeWhateverTheWindows) {
    // Doubled and tripled newlines, one long line and an unended last line make window edges fall
    // inside lines, on newlines and between them.
    std::string contents =
        "alpha\nbe\n\nthe-longest-line-of-all-of-them\nx\n\n\ngamma-delta\nomega";
    // Blank lines are missing here because the scan does not hand them over.
    std::vector<std::string> lines{"alpha", "be",          "the-longest-line-of-all-of-them",
                                   "x",     "gamma-delta", "omega"};
    std::reverse(lines.begin(), lines.end());
    auto file = folder.write("t.jsonl", contents);

    // The sizes run from 0, with which the scan must still move on, to one byte more than the file
    // holds.
    for (std::uint64_t first = 0; first <= contents.size() + 1; ++first) {
        SCOPED_TRACE("first window " + std::to_string(first));
        std::vector<std::string> seen;
        bool reachedStart = TranscriptTail::scanBackward(file, contents.size(), *fileSystem, first,
                                                         std::nullopt, [&](std::string_view line) {
                                                             seen.emplace_back(line);
                                                             return false;
                                                         });
        EXPECT_TRUE(reachedStart);
        EXPECT_EQ(seen, lines);

        // Back to back from the end to the start: no byte is read twice.
        std::uint64_t end = contents.size();
        for (const RangedRead &read : fileSystem->takeReads()) {
            EXPECT_EQ(read.offset + read.maxCount, end);
            end = read.offset;
        }
        // Ending at 0 shows that the reads also leave no gap at the start.
        EXPECT_EQ(end, 0u);
    }
}

TEST_F(TranscriptTailTest, StopsWhenTheVisitorHasEnough) {
    auto file = folder.write("t.jsonl", "a\nb\nc\nd\n");
    std::vector<std::string> seen;
    // Size 8 is the whole file, four lines of two bytes. Returning true at "c" ends the scan, and
    // the result is false because "a" and "b" were not reached.
    EXPECT_FALSE(TranscriptTail::scanBackward(file, 8, *fileSystem, 3, std::nullopt,
                                              [&](std::string_view line) {
                                                  seen.emplace_back(line);
                                                  return line == "c";
                                              }));
    EXPECT_EQ(seen, (std::vector<std::string>{"d", "c"}));
    // Only the first `size` bytes count, even when the file has grown since.
    seen.clear();
    // The first 4 bytes hold "a" and "b" with their newlines, so "c" and "d" play the part of
    // later growth.
    EXPECT_TRUE(TranscriptTail::scanBackward(file, 4, *fileSystem, 1 * MiB, std::nullopt,
                                             [&](std::string_view line) {
                                                 seen.emplace_back(line);
                                                 return false;
                                             }));
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TranscriptTailTest, LooksNoFurtherBackThanTheLastSixteenMebibytesForALimitedRequest) {
    // The turns lie in the first few bytes; 40 MiB of other records follow.
    std::string filler(1023, '.');
    std::string contents = "U|oldest\nA|old\n";
    // From 15 bytes, adding 1024 at a time, the loop ends 1009 bytes short of 40 MiB. The resize
    // and the last newline bring the size to exactly 40 MiB, which the offsets below rely on.
    while (contents.size() < 40 * MiB - 1024)
        contents += filler + "\n";
    contents.resize(40 * MiB - 1, '.');
    contents += "\n";
    folder.write("t.jsonl", contents);

    ConversationTurns limited = turns(10);
    EXPECT_TRUE(limited.turns.empty());
    EXPECT_FALSE(limited.isComplete);
    // The reads add up to 1 + 3 + 12 = 16 MiB, from the end at 40 down to 24, where the limited
    // request gives up without having met a turn.
    EXPECT_EQ(
        fileSystem->takeReads(),
        (std::vector<RangedRead>{{39 * MiB, 1 * MiB}, {36 * MiB, 3 * MiB}, {24 * MiB, 12 * MiB}}));

    // Windows of 1, 4, 16, 32 and 48 MiB: fourfold, then 16 MiB a step.
    ConversationTurns all = turns(std::nullopt);
    EXPECT_EQ(textsOf(all), (std::vector<std::string>{"old", "oldest"}));
    EXPECT_TRUE(all.isComplete);
    // Without a limit the scan goes on below 24 MiB. The last read is 8 MiB and not 16 because the
    // file starts there.
    EXPECT_EQ(fileSystem->takeReads(), (std::vector<RangedRead>{{39 * MiB, 1 * MiB},
                                                                {36 * MiB, 3 * MiB},
                                                                {24 * MiB, 12 * MiB},
                                                                {8 * MiB, 16 * MiB},
                                                                {0, 8 * MiB}}));
}

TEST_F(TranscriptTailTest, EndsWithCancelledOnceAStopIsRequested) {
    auto file = folder.write("t.jsonl", "U|a\nU|b\nU|c\n");

    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(
        TranscriptTail::turns(file, *fileSystem, std::nullopt, decodeTurn, before.get_token()),
        Cancelled);
    // A stop requested beforehand must end the call before it asks for a single range.
    EXPECT_TRUE(fileSystem->takeReads().empty());

    std::stop_source during;
    std::vector<std::string> seen;
    EXPECT_THROW(TranscriptTail::scanBackward(
                     file, 12, *fileSystem, 1 * MiB, std::nullopt,
                     [&](std::string_view line) {
                         seen.emplace_back(line);
                         // The visitor still asks for more, so it is the token that ends the scan.
                         // All 12 bytes fit into one window, which means the token has to be
                         // looked at between lines and not just between reads.
                         during.request_stop();
                         return false;
                     },
                     during.get_token()),
                 Cancelled);
    EXPECT_EQ(seen, (std::vector<std::string>{"U|c"}));
}

TEST_F(TranscriptTailTest, PassesOnTheFileSystemsErrors) {
    folder.write("t.jsonl", "U|a\n");
    fileSystem->failMetadata = [](const std::filesystem::path &) { return true; };
    EXPECT_THROW(turns(3), std::runtime_error);
    // With the metadata let through again, the next error can come from the first ranged read.
    fileSystem->failMetadata = nullptr;
    fileSystem->failReadAt = 1;
    EXPECT_THROW(turns(3), std::runtime_error);
}

TEST(TurnTextTest, TrimsAndCutsByUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::optional<std::string> expected;
    };
    // These 18 bytes must count as one character. Together with the three-byte letter before them
    // they just fit a limit of 2, so a cut that went by bytes would split a character.
    std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // Trimming comes before counting: "hello" fits a limit of 5 once its spaces are gone. A text
    // of nothing but white space gives no value instead of an empty string.
    for (const Case &c : std::vector<Case>{
             {"  hello \n", 5, "hello"},
             {"hello!", 5, "hello…"},
             {" \n\t\u3000 ", 5, std::nullopt},
             {"", 5, std::nullopt},
             {"e\xCC\x81" + family + "x", 2, "e\xCC\x81" + family + "…"},
             {"e\xCC\x81" + family, 2, "e\xCC\x81" + family},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(asTurnText(c.text, c.limit), c.expected);
    }
}

TEST(QueryRulesTest, PutsPastedTextsInPlaceOfTheirMarkers) {
    std::map<std::int64_t, std::string> one{{1, "ONE"}};
    std::map<std::int64_t, std::string> two{{2, "TWO"}};
    struct Case {
        std::string text;
        std::map<std::int64_t, std::string> pastes;
        std::string expected;
    };
    // A marker is replaced when it has a closing bracket and a number with a paste to its name;
    // otherwise it stays as written and the search goes on behind it, as with the number too large
    // for 64 bits. Whatever stands between the number and the first closing bracket goes with the
    // marker, even a newline, so the last case keeps just its outer brackets.
    for (const Case &c : std::vector<Case>{
             {"see [Pasted text #2 +12 lines] now", two, "see TWO now"},
             {"see [Pasted text #2 +12 lines] now", one, "see [Pasted text #2 +12 lines] now"},
             {"see [Pasted text #2 +12 lines] now", {}, "see [Pasted text #2 +12 lines] now"},
             {"[Pasted text #2][Pasted text #2]", two, "TWOTWO"},
             {"[Pasted text #2 ", two, "[Pasted text #2 "},
             {"[Pasted text #] [Pasted text #2]", two, "[Pasted text #] TWO"},
             {"[Pasted text #x2]", two, "[Pasted text #x2]"},
             {"[Pasted text #99999999999999999999] [Pasted text #1]", one,
              "[Pasted text #99999999999999999999] ONE"},
             {"[[Pasted text #1\nmore]]", one, "[ONE]"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QueryRules::expandingPastes(c.text, c.pastes), c.expected);
    }
}

} // namespace
