/*
 * Checks the rules that decide which remote paths are mirrored, how folders are derived from file
 * entries, and which date a copy gets. Layout and table both work from MirrorState roots, whose
 * patterns give a folder, a depth, a name pattern and a kind. The tests touch neither a remote
 * machine nor the disk; "/tmp/mirror" serves only to compute paths.
 */
#include "CorvaneCore/Remote/Mirror/MirrorCopyDate.h"
#include "CorvaneCore/Remote/Mirror/MirrorLayout.h"
#include "CorvaneCore/Remote/Mirror/MirrorTable.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

const MirrorState::Root claude{"claude", "/h/.claude", {{"projects", 2, "*.jsonl", "appendOnly"}}};

TEST(MirrorLayout, MatchesFilesAtTheirPatternsDepthOnly) {
    const MirrorState::Root other{"codex", "/h", {{"sessions", 1, "*", "whole"}}};
    // Shares its path with the claude root, so a file that the first root's pattern refuses, such
    // as "s.txt", must still be tried against this one.
    const MirrorState::Root shadow{"codex", "/h/.claude", {{"projects/p", 1, "*.txt", "whole"}}};
    const MirrorLayout layout{{claude, shadow, other}};
    // Depth counts the names below the pattern's folder: "projects/p/s.jsonl" is at 2 and matches,
    // while "s.jsonl" directly in "projects" is at 1 and "p/q/s.jsonl" at 3. "*" also takes names
    // that begin with a dot.
    const struct {
        std::string path;
        std::optional<std::string> provider;
    } cases[] = {
        {"/h/.claude/projects/p/s.jsonl", "claude"},
        {"/h/.claude/projects/s.jsonl", std::nullopt},
        {"/h/.claude/projects/p/q/s.jsonl", std::nullopt},
        {"/h/.claude/projects/p/s.txt", "codex"},
        {"/h/.claude", std::nullopt},
        {"/h/sessions/.hidden", "codex"},
    };
    for (const auto &item : cases) {
        const auto match = layout.match(item.path);
        EXPECT_EQ(match ? std::optional(match->root.provider) : std::nullopt, item.provider)
            << item.path;
    }
    // A file is at least one name below its folder, so depth 0 matches nothing.
    const MirrorLayout depthZero{{{"claude", "/h", {{"", 0, "*", "whole"}}}}};
    EXPECT_FALSE(depthZero.match("/h/a").has_value());
}

TEST(MirrorLayout, MayContainOnlyFoldersOnTheWayToPatternFiles) {
    const MirrorLayout layout{{claude}};
    // Files sit at depth 2, so "projects/p" is the last folder that can hold one; "q" could hold
    // only files at depth 3.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/h/.claude", true},
        {"/h/.claude/projects", true},
        {"/h/.claude/projects/p", true},
        {"/h/.claude/other", false},
        {"/h/.claude/projects/p/q", false},
        {"/h", false},
    };
    for (const auto &[folder, expected] : cases) {
        EXPECT_EQ(layout.mayContain(folder), expected) << folder;
    }
}

TEST(MirrorTable, BuildsItsFolderMapAgainAfterEveryChange) {
    MirrorState state = MirrorState::fresh("m");
    state.roots = {{"claude", "/r", {{"", 3, "*.jsonl", "appendOnly"}}}};
    state.files["/r/a/b/c.jsonl"] = {};
    state.existingFolders = {"/r/e"};
    MirrorTable table("/tmp/mirror", state);
    using Children = MirrorTable::Children;
    // "a" is known only through the path of c.jsonl, "e" only through the existing folders. The
    // flag is true for a folder.
    EXPECT_EQ(table.children("/r"), (Children{{"a", true}, {"e", true}}));
    EXPECT_EQ(table.children("/r/a"), (Children{{"b", true}}));
    EXPECT_EQ(table.children("/r/a/b"), (Children{{"c.jsonl", false}}));
    EXPECT_EQ(table.children("/r/a/b/c.jsonl"), std::nullopt);
    // A folder without known children gives nullopt, just like a file, even though it is recorded
    // as existing.
    EXPECT_EQ(table.children("/r/e"), std::nullopt);

    table.mutate([](MirrorState &s) { s.files["/r/a/d.jsonl"] = {}; });
    EXPECT_EQ(table.changes(), 1u);
    EXPECT_EQ(table.children("/r/a"), (Children{{"b", true}, {"d.jsonl", false}}));
    // A copy lies two levels below the mirror's folder: one folder name, then the file name.
    EXPECT_EQ(table.copyFile("/r/a/d.jsonl").parent_path().parent_path(), "/tmp/mirror");
}

TEST(MirrorCopyDate, StaysNearTheRemoteDateAndAfterEveryEarlierCopy) {
    const struct {
        double listed;
        std::optional<double> copy;
        double latest;
        double expected;
    } cases[] = {
        {100, std::nullopt, 50, 100},      // the remote date when nothing later was given
        {100, std::nullopt, 100, 100.001}, // never equal to an earlier copy's date
        {100, 100.5, 50, 100.501},         // a copy within the second moves on a little
        {100, 100.9995, 50, 100.9995},     // but never past the second
        {100, 102, 50, 100},               // a copy far off takes the remote date
        {100, std::nullopt, 200, 200.001}, // after the latest date given
    };
    for (const auto &item : cases) {
        // Compares with a tolerance for rounding, since steps such as 0.001 have no exact binary
        // form.
        EXPECT_DOUBLE_EQ(MirrorCopyDate::next(item.listed, item.copy, item.latest), item.expected)
            << item.listed << " " << item.latest;
    }
    // Without an earlier copy the remote date stands, although 200 was already given; with one,
    // the new date must pass the latest, giving 200.001.
    EXPECT_DOUBLE_EQ(MirrorCopyDate::nextForNewCopy(100, std::nullopt, 200, true), 100);
    EXPECT_DOUBLE_EQ(MirrorCopyDate::nextForNewCopy(100, 100.2, 200, true), 200.001);
}

} // namespace
} // namespace corvane::core
