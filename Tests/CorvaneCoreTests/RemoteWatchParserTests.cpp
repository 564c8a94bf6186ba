/*
 * Feeds text to the record parser in pieces and checks the ticks that come out. The parser skips
 * everything up to its start mark, then gathers records line by line until a #tick summary closes
 * them into one tick. A line it cannot read is counted and dropped, a bad summary costs the whole
 * tick, and a record over the length limit throws. Partial lines and gathered records stay in the
 * parser between feeds, so the order and the splitting of the input matter.
 */
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "MirrorTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using Section = RemoteWatchSection;
using testing::watchMark;

// Returns only the ticks that this piece of text completed, so an empty result may still mean that
// records are being held.
std::vector<RemoteWatchTick> feedText(RemoteWatchRecordParser &parser, const std::string &text) {
    return parser.feed(bytes::fromText(text));
}

// Gives a parser that is already past its mark, so that every line a test feeds afterwards counts
// as a record.
RemoteWatchRecordParser started() {
    RemoteWatchRecordParser parser(watchMark);
    feedText(parser, watchMark + "\n");
    return parser;
}

TEST(RemoteWatchRecordParser, FindsASplitMarkAfterNoiseAndHoldsPartialLines) {
    RemoteWatchRecordParser parser(watchMark);
    // The mark is cut after 20 characters and preceded by a long line without meaning, as a login
    // banner might be. Nothing before the mark may count as malformed.
    EXPECT_TRUE(
        feedText(parser, std::string(5000, 'b') + "\nWelcome\n" + watchMark.substr(0, 20)).empty());
    EXPECT_FALSE(parser.hasStarted());
    // The value stops in the middle of a number: "17" here and "00" in the next piece must join to
    // 1700, not be read as 17.
    EXPECT_TRUE(feedText(parser, watchMark.substr(20) + "\n+file\t/h/a.jsonl\t12 40 17").empty());
    EXPECT_TRUE(parser.hasStarted());
    EXPECT_TRUE(feedText(parser, "00\n#tick\t1\tfull=1\tcomplete=1\tdrop").empty());
    const auto ticks = feedText(parser, "ped=0\tfailed=\n");
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].number, 1);
    EXPECT_TRUE(ticks[0].isFull);
    EXPECT_TRUE(ticks[0].isComplete);
    EXPECT_EQ(ticks[0].changes,
              (std::vector{RemoteWatchChange::set(Section::file, "/h/a.jsonl", "12 40 1700")}));
    // The summary has no dirs= and files= fields, so the tick has no watched part at all, which
    // differs from an empty one.
    EXPECT_FALSE(ticks[0].watched.has_value());
    EXPECT_EQ(parser.malformedLines(), 0);
}

TEST(RemoteWatchRecordParser, GathersEveryRecordKindIntoItsTick) {
    RemoteWatchRecordParser parser = started();
    // #denied has two meanings: with a path alone it goes to the tick's own list, and with a third
    // field of dir or files it goes to the watched part. An empty value after the last tab, as in
    // the agent record, is valid.
    const auto ticks =
        feedText(parser, "+dir\t/w/a\tf 5 10 1700000000.25\n"
                         "#denied\t/h/.codex\n"
                         "#folder\t/h/.claude/projects\n"
                         "#resolved\t/h/.claude\t/data/claude\n"
                         "-dir\t/w/gone\n"
                         "#dirbase\t/w\t3\n"
                         "#dircount\t/w\t4\n"
                         "#dirmissing\t/x\n"
                         "#unwatched\t/y\tdir\n"
                         "#unwatched\t/y/f\tfiles\n"
                         "#denied\t/z\tdir\n"
                         "#denied\t/z/f\tfiles\n"
                         "+agent\t42 chain\t\n"
                         "-pane\t%3\n"
                         "#tick\t7\tfull=0\tcomplete=0\tdropped=2\tfailed=small,,pid\t"
                         "dirs=5\tfiles=6\n");
    ASSERT_EQ(ticks.size(), 1u);
    const RemoteWatchTick &tick = ticks[0];
    // The empty name between the two commas is skipped and does not spoil the list.
    EXPECT_EQ(tick.failed, (std::set{Section::small, Section::pid}));
    EXPECT_FALSE(tick.isComplete);
    EXPECT_FALSE(tick.processesAreComplete());
    EXPECT_FALSE(tick.registerIsComplete());
    // Neither failed section belongs to the file listing, so the listing stays usable although the
    // tick as a whole is incomplete.
    EXPECT_TRUE(tick.listingIsComplete());
    EXPECT_EQ(tick.dropped, 2);
    EXPECT_EQ(tick.denied, std::vector<std::string>{"/h/.codex"});
    EXPECT_EQ(tick.folders, std::vector<std::string>{"/h/.claude/projects"});
    EXPECT_EQ(tick.resolved.at("/h/.claude"), "/data/claude");
    // Changes keep the order in which their lines arrived, with removals in their place among the
    // rest.
    EXPECT_EQ(tick.changes,
              (std::vector{
                  RemoteWatchChange::set(Section::dir, "/w/a", "f 5 10 1700000000.25"),
                  RemoteWatchChange::removed(Section::dir, "/w/gone"),
                  RemoteWatchChange::set(Section::agent, "42 chain", ""),
                  RemoteWatchChange::removed(Section::pane, "%3"),
              }));
    ASSERT_TRUE(tick.watched.has_value());
    RemoteWatchedTick watched;
    watched.dirsGeneration = 5;
    watched.filesGeneration = 6;
    watched.baselines = {{"/w", 3}};
    watched.counts = {{"/w", 4}};
    watched.missing = {"/x"};
    watched.unwatchedFolders = {"/y"};
    watched.unwatchedFiles = {"/y/f"};
    watched.deniedFolders = {"/z"};
    watched.deniedFiles = {"/z/f"};
    EXPECT_EQ(*tick.watched, watched);
    EXPECT_EQ(parser.malformedLines(), 0);
}

TEST(RemoteWatchRecordParser, CountsLinesThatDoNotReadAndKeepsTheRest) {
    // Each line is off by one detail: no value field, an unknown section, a removal with an extra
    // field, a negative or non-numeric count, an empty path or target, "file" where "files" is the
    // word, or no leading sign.
    const std::vector<std::string> malformed = {
        "",
        "+agent\t42 chain",
        "+nosuch\tk\tv",
        "-file\t/a\textra",
        "#dirbase\t/w\t-1",
        "#dirbase\t/w\tx",
        "#denied\t\t",
        "#denied\t/a\tfile",
        "#resolved\t/a\t",
        "hello",
    };
    for (const std::string &line : malformed) {
        RemoteWatchRecordParser parser = started();
        // The bad line stands between a good record and the summary, to show that it harms
        // neither.
        const auto ticks = feedText(parser, "+pid\tE1\t77\n" + line +
                                                "\n#tick\t1\tfull=0\tcomplete=1\tdropped=0\n");
        EXPECT_EQ(parser.malformedLines(), 1) << line;
        ASSERT_EQ(ticks.size(), 1u) << line;
        EXPECT_EQ(ticks[0].changes, (std::vector{RemoteWatchChange::set(Section::pid, "E1", "77")}))
            << line;
    }
}

// A remote that prints an endless line would otherwise grow this computer's memory without end.
TEST(RemoteWatchRecordParser, ARecordLongerThanTheLongestBreaksTheChannel) {
    // The record never gets its newline, so the limit has to act on text still being held and not
    // only on finished lines. No limit is passed here, which tests the default.
    RemoteWatchRecordParser endless = started();
    feedText(endless, "+small\t/h/.claude/x.json\t");
    const std::string megabyte(1024 * 1024, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 32; ++i)
                feedText(endless, megabyte);
        },
        RemoteError);

    struct Case {
        std::string text;
        bool breaks;
    };
    const std::string tick = "#tick\t1\tfull=0\tcomplete=1\tdropped=0\n";
    // The prefix "+pid", tab, "E1", tab is 8 bytes. With 56 digits the line is exactly the limit
    // of 64 and passes; with 57 it is 65 and throws, whether or not its newline has come.
    for (const Case &c : std::vector<Case>{
             {"+pid\tE1\t" + std::string(56, '7') + "\n" + tick, false},
             {"+pid\tE1\t" + std::string(57, '7') + "\n" + tick, true},
             {"+pid\tE1\t" + std::string(57, '7'), true},
             {"+pid\tE1\t" + std::string(56, '7'), false},
         }) {
        RemoteWatchRecordParser parser(watchMark, 64);
        feedText(parser, watchMark + "\n");
        if (c.breaks) {
            EXPECT_THROW(feedText(parser, c.text), RemoteError) << c.text.size();
        } else {
            EXPECT_NO_THROW(feedText(parser, c.text)) << c.text.size();
        }
    }
}

TEST(RemoteWatchRecordParser, ABadSummaryLosesItsTickAndTheNextStartsClean) {
    // The first two contradict themselves: complete with a failed section, and incomplete with an
    // empty failed list. The others have an unknown section, a number that does not read, a
    // missing dropped field and an empty files generation.
    const std::vector<std::string> summaries = {
        "#tick\t1\tfull=0\tcomplete=1\tdropped=0\tfailed=pane",
        "#tick\t1\tfull=0\tcomplete=0\tdropped=0\tfailed=",
        "#tick\t1\tfull=0\tcomplete=0\tdropped=0\tfailed=pane,bogus",
        "#tick\tx\tfull=0\tcomplete=1\tdropped=0",
        "#tick\t1\tfull=0\tcomplete=1",
        "#tick\t1\tfull=0\tcomplete=1\tdropped=0\tfailed=\tdirs=1\tfiles=",
    };
    for (const std::string &summary : summaries) {
        RemoteWatchRecordParser parser = started();
        auto ticks = feedText(parser, "+pid\tE1\t77\n" + summary + "\n");
        EXPECT_TRUE(ticks.empty()) << summary;
        EXPECT_EQ(parser.malformedLines(), 1) << summary;
        ticks = feedText(parser, "#tick\t2\tfull=0\tcomplete=0\tdropped=0\n");
        ASSERT_EQ(ticks.size(), 1u);
        // The pid record fed before the bad summary must not slip into the next tick, which would
        // report it under the wrong number.
        EXPECT_TRUE(ticks[0].changes.empty()) << summary;
        EXPECT_EQ(ticks[0].failed.size(), 8u) << "a tick without a failed list failed whole";
    }
}

TEST(RemoteWatchRecordParser, EntryNamesThatAreNotUtf8MarkTheirFolderOnce) {
    RemoteWatchRecordParser parser = started();
    // Kept as a string of its own because a digit written straight after \xfe in the literal would
    // be read as part of the escape.
    const std::string bad = "\xff\xfe";
    const auto ticks = feedText(
        parser, "+dir\t/w/" + bad + "1\tf 1 1 1.0\n-dir\t/w/" + bad +
                    "2\n+dir\t/w/ok\tf 1 1 1.0\n" +
                    "#tick\t1\tfull=0\tcomplete=1\tdropped=0\tfailed=\tdirs=1\tfiles=1\n" +
                    "+dir\t/w/x\tf 1 1 1.0\n#tick\t2\tfull=0\tcomplete=1\tdropped=0\tfailed=\n");
    ASSERT_EQ(ticks.size(), 2u);
    ASSERT_TRUE(ticks[0].watched.has_value());
    // Two unreadable names under /w, one added and one removed, give a single entry. The names are
    // lost, but the folder is known to have them, and they do not count as malformed.
    EXPECT_EQ(ticks[0].watched->unframed, std::vector<std::string>{"/w"});
    EXPECT_EQ(ticks[0].changes.size(), 1u);
    EXPECT_FALSE(ticks[1].watched.has_value()) << "a tick of six fields carries no watched part";
    EXPECT_EQ(parser.malformedLines(), 0);
}

} // namespace
} // namespace corvane::core
