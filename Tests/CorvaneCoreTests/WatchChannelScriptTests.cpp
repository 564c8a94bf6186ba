/*
 * Checks the shell text that WatchChannelScript generates: which inputs it refuses, how values are
 * quoted into assignments, how folder patterns become find commands and what changes for BSD
 * tools. The helpers build parameters and turn a refusal into a string that a table can compare.
 * Most tests look for fragments of the text, so they pin exact quoting and spacing. The last one
 * runs the generated listing in a local shell over a real folder tree.
 */
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"
#include "FilesFixture.h"
#include "MirrorTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Kind = RemoteWatchPattern::Kind;
using Parameters = WatchChannelScript::Parameters;

using testing::watchMark;

// Depth counts levels below root and folder: with the folder projects, depth 2 takes
// projects/p1/s1.jsonl but not projects/s0.jsonl.
RemoteWatchPattern pattern(std::string root, std::string folder, std::int64_t depth,
                           std::string name, Kind kind = Kind::appendOnly) {
    return {std::move(root), std::move(folder), depth, std::move(name), kind};
}

Parameters withPatterns(std::vector<RemoteWatchPattern> patterns) {
    Parameters parameters;
    parameters.patterns = std::move(patterns);
    return parameters;
}

// An empty result means that the constructor accepted the input. Only a Refusal is caught, so
// another exception type still fails the calling test.
std::string refusalOf(const Parameters &parameters, const std::string &startMark = watchMark) {
    try {
        WatchChannelScript(parameters, false, startMark, {});
        return "";
    } catch (const WatchChannelScript::Refusal &refusal) {
        return refusal.what();
    }
}

TEST(WatchChannelScript, RefusesParametersAndMarksItCannotRun) {
    Parameters noGNUFind;
    noGNUFind.findIsGNU = false;
    Parameters unknownStat;
    unknownStat.stat = RemoteConnectReport::StatDialect::unknown;
    Parameters stopped;
    stopped.interval = 0;
    Parameters noTicks;
    noTicks.interval = std::nan("");
    Parameters shallow;
    shallow.transcriptDepth = 0;
    const struct {
        Parameters parameters;
        std::string startMark;
        std::string refusal;
    } cases[] = {
        {Parameters{}, watchMark, ""},
        {noGNUFind, watchMark, "on Linux the watch channel needs GNU find"},
        {unknownStat, watchMark, "the computer's stat is neither GNU's nor BSD's"},
        {stopped, watchMark, "the tick must be a positive number of seconds"},
        {noTicks, watchMark, "the tick must be a positive number of seconds"},
        {shallow, watchMark, "a transcript sits one level or more below its folder"},
        {withPatterns({pattern("/h", "p", 0, "*.jsonl")}), watchMark,
         "/h/p: a pattern needs a depth of 1 or more and a name without /"},
        {withPatterns({pattern("h", ".", 1, "*.jsonl")}), watchMark,
         "h: a pattern needs a depth of 1 or more and a name without /"},
        {withPatterns({pattern("/h", "", 1, "a/b")}), watchMark,
         "/h: a pattern needs a depth of 1 or more and a name without /"},
        {withPatterns({pattern("/h", "s", 2, "*.json", Kind::small)}), watchMark,
         "/h/s: a small pattern is read from its folder alone"},
        // The mark stands inside an awk pattern on the machine.
        {Parameters{}, "CORVANE_WATCH_.*",
         "the watch channel's start mark may hold only letters, "
         "digits and _"},
        {Parameters{}, "CORVANE_WATCH_a/b",
         "the watch channel's start mark may hold only "
         "letters, digits and _"},
        {Parameters{}, "", "the watch channel's start mark may hold only letters, digits and _"},
    };
    for (const auto &item : cases) {
        EXPECT_EQ(refusalOf(item.parameters, item.startMark), item.refusal) << item.startMark;
    }
}

TEST(WatchChannelScript, WritesItsParametersAsQuotedAssignments) {
    Parameters parameters;
    parameters.interval = 0.5;
    // A single quote cannot stand inside a single-quoted shell string, so the string is closed, an
    // escaped quote is added and the string is opened again: '/run/it'\''s here'.
    parameters.runtimeFolder = "/run/it's here";
    parameters.codexLocks = "/h/.codex/thread-writer-locks//";
    // The first text holds the word CV_STAT_WATCHED, which the constructor must replace by the
    // stat command of the chosen dialect; the second arrives in CV_DIFF.
    const WatchChannelScript once(parameters, true, watchMark,
                                  {"cv_st=$(exec CV_STAT_WATCHED 2>/dev/null)", "{ print }", ""});
    const std::string &body = once.script.body;
    EXPECT_TRUE(once.isOnce);
    EXPECT_TRUE(
        body.starts_with("CV_MARK='" + watchMark + "'\nCV_OS='linux'\nCV_INTERVAL='0.5'\n"));
    EXPECT_THAT(body, HasSubstr("CV_ONCE='1'\n"));
    EXPECT_THAT(body, HasSubstr("CV_RUNTIME='/run/it'\\''s here'\n"));
    EXPECT_THAT(body, HasSubstr("CV_CODEX_LOCKS='/h/.codex/thread-writer-locks'\n"));
    EXPECT_THAT(body, HasSubstr("CV_CODEX_SESSIONS='/nonexistent/corvane-no-codex'\n"));
    EXPECT_THAT(body, HasSubstr("CV_DIFF='{ print }'\n"));
    EXPECT_THAT(body, HasSubstr("cv_st=$(exec find -H \"$@\" -maxdepth 0 -printf "));
    EXPECT_THAT(body, Not(HasSubstr("CV_STAT_WATCHED")));

    // A whole number is written without a fraction, 2.0 as 2, while 0.5 above keeps its own. The
    // 30 is the default of fullListingEvery, which this test leaves alone.
    parameters.interval = 2.0;
    EXPECT_THAT(WatchChannelScript(parameters, false, watchMark, {}).script.body,
                HasSubstr("CV_INTERVAL='2'\nCV_FULL_EVERY='30'\nCV_ONCE='0'\n"));
}

TEST(WatchChannelScript, ListsNestedPatternFoldersWithOneFindOnlyWhenTheyCannotOverlap) {
    // The colon is a command that does nothing; a shell function needs at least one command in its
    // body.
    EXPECT_EQ(WatchChannelScript::fullListing(Parameters{}), "cv_full_patterns() {\n  :\n}");

    const auto apart = WatchChannelScript::fullListing(
        withPatterns({pattern("/r", "a", 1, "*.jsonl"), pattern("/r", "a/b", 1, "*.json")}));
    EXPECT_THAT(apart, HasSubstr("  find -H \"$@\" -mindepth 1 -maxdepth 1 "));
    EXPECT_THAT(apart, HasSubstr("\\( -path '/r/a/*' ! -path '/r/a/b/*' "));

    // Depth 2 below a reaches /r/a/b/x, which is depth 1 below a/b. The two overlap, so each gets
    // its own find behind a cv_dir check.
    const auto overlapping = WatchChannelScript::fullListing(
        withPatterns({pattern("/r", "a", 2, "*.jsonl"), pattern("/r", "a/b", 1, "*.json")}));
    EXPECT_THAT(overlapping, HasSubstr("  if cv_dir '/r/a'; then\n    find -H '/r/a' "));
    EXPECT_THAT(overlapping, HasSubstr("  if cv_dir '/r/a/b'; then\n"));
    EXPECT_THAT(overlapping, Not(HasSubstr("! -path '/r/a/b/*'")));

    const auto mixedDepths = WatchChannelScript::fullListing(
        withPatterns({pattern("/r", "", 1, "*.a"), pattern("/r", ".", 2, "*.b")}));
    EXPECT_THAT(mixedDepths, HasSubstr("-path '/r/*' ! -path '/r/*/*' \\)"));
    EXPECT_THAT(mixedDepths, HasSubstr("-path '/r/*/*' ! -path '/r/*/*/*' \\)"));

    // A root of / must not give a doubled slash, and the characters [, ] and * in a folder's name
    // are escaped so that find takes them literally.
    const auto awkwardRoot = WatchChannelScript::fullListing(
        withPatterns({pattern("/", "", 2, "*.x"), pattern("/r[1]*", "", 1, "*.y")}));
    EXPECT_THAT(awkwardRoot, HasSubstr("\\( -name '*.x' -path '/*/*' \\)"));
    EXPECT_THAT(awkwardRoot, HasSubstr("-path '/r\\[1\\]\\*/*'"));
}

TEST(WatchChannelScript, BuildsTheBsdDialectWithStat) {
    Parameters parameters = withPatterns({pattern("/Users/u/.claude", "projects", 2, "*.jsonl")});
    parameters.processes = WatchChannelScript::ProcessDialect::darwin;
    parameters.findIsGNU = false;
    parameters.stat = RemoteConnectReport::StatDialect::bsd;
    const std::string body =
        WatchChannelScript(parameters, false, watchMark,
                           {"cv_st=$(exec CV_STAT_WATCHED 2>/dev/null)", "", ""})
            .script.body;
    EXPECT_THAT(body, HasSubstr("CV_OS='darwin'\n"));
    EXPECT_THAT(body,
                HasSubstr("-prune -false \\) -o \\( -type f \\( \\( -name '*.jsonl' -path "
                          "'/Users/u/.claude/projects/*/*' \\) \\) \\) \\) \\) \\) -exec stat "
                          "-f '%i %z %m %N' {} + 2>/dev/null || cv_ok=failed\n"));
    EXPECT_THAT(body, HasSubstr("cv_list_files() {\n  stat -f '%i %z %m %N' \"$@\"\n}"));
    // %Sp prints the permission string, whose first letter tells the file type, and %Fm the
    // modification time with its fraction, where %m above gives whole seconds.
    EXPECT_THAT(body, HasSubstr("-exec stat -f '%N%t%Sp %i %z %Fm' {} +\n}"));
    EXPECT_THAT(body, HasSubstr("cv_st=$(exec stat -L -f '%N%t%Sp %i %z %Fm' \"$@\" 2>/dev/null)"));
}

class WatchListingRun : public testing::FilesTest {};

// The generated listing runs for real with this machine's shell and find; the body's folder
// test is stood in for by a plain one.
TEST_F(WatchListingRun, ListsExactlyTheMatchingFilesAndSaysWhichFoldersAreDenied) {
    // Of these files, s1.txt has the wrong name, s0.jsonl lies one level too high, and s2.jsonl
    // and no.json lie one level too deep. The path with quotes and a space must come through
    // whole.
    write("claude/projects/p1/s1.jsonl", "a");
    write("claude/projects/p1/s1.txt", "a");
    write("claude/projects/s0.jsonl", "a");
    write("claude/projects/p1/deeper/s2.jsonl", "a");
    write("claude/projects/p 'two'/s3.jsonl", "abc");
    write("claude/sessions/live.json", "{}");
    write("claude/sessions/nested/no.json", "{}");
    write("claude/projects/locked/s4.jsonl", "a");
    ::chmod(at("claude/projects/locked").c_str(), 0);
    const Parameters parameters =
        withPatterns({pattern(at("claude"), "projects", 2, "*.jsonl"),
                      pattern(at("claude"), "sessions", 1, "*.json", Kind::small)});
    // fullListing only defines cv_full_patterns. The mark, cv_ok and cv_dir that it uses belong to
    // the surrounding body, so they are set first here, and the last line makes the call.
    const std::string script = "CV_MARK='" + watchMark +
                               "'\ncv_ok=ok\ncv_dir() { [ -d \"$1\" ]; }\n" +
                               WatchChannelScript::fullListing(parameters) + "\ncv_full_patterns\n";
    const std::string output = bytes::toText(testing::runLocally(script, root));

    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.starts_with(watchMark + " denied ")) {
            // The 8 is the length of " denied " with both its spaces, so what remains is the
            // folder.
            paths.push_back("denied " + line.substr(watchMark.size() + 8));
            continue;
        }
        // inode, size, time, path
        std::size_t at = 0;
        // Moves past three spaces and no further, so the path keeps its own: in "7 3 1700000000
        // /h/p 'two'/s3.jsonl" it starts at /h and runs to the end.
        for (int field = 0; field < 3; ++field) {
            at = line.find(' ', at) + 1;
        }
        paths.push_back(line.substr(at));
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = {
        at("claude/projects/p 'two'/s3.jsonl"),
        at("claude/projects/p1/s1.jsonl"),
        at("claude/sessions/live.json"),
    };
    // Root reads folders whatever their mode, so there the locked file is listed and no denial is
    // printed.
    if (::geteuid() != 0) {
        expected.push_back("denied " + at("claude/projects/locked"));
    } else {
        expected.push_back(at("claude/projects/locked/s4.jsonl"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected) << output;
}

} // namespace
} // namespace corvane::core
