/*
 * Checks which files a StoragePattern claims from a folder, a depth and a name with wildcards,
 * first on relative paths and then on full paths under a data folder. Full paths are made relative
 * to the root as text, so none of the files here has to exist. The last tests cover picking a
 * pattern from a layout and reading a kind from its text.
 */
#include "model/StoragePattern.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using Kind = StoragePattern::Kind;

TEST(StoragePatternTest, MatchesRelativePaths) {
    struct Case {
        const char *folder;
        int depth;
        const char *name;
        const char *path;
        bool matches;
    };
    // The depth counts the parts below the folder, file name included: logs with depth 2 takes
    // logs/jan/a.txt but not logs/a.txt. Doubled and trailing slashes do not count as parts,
    // letter case matters, and a star also takes a leading dot.
    const Case cases[] = {
        {".", 1, "*.log", "a.log", true},
        {"", 1, "*.log", "a.log", true},
        {".", 1, "*.log", "x/a.log", false},
        // In a relative path "." is an ordinary part, so this is one level too deep.
        {".", 1, "*.log", "./a.log", false},
        {"logs", 2, "*.txt", "logs/jan/a.txt", true},
        {"logs", 2, "*.txt", "logs//jan/a.txt/", true},
        {"logs", 2, "*.txt", "logs/a.txt", false},
        {"logs", 2, "*.txt", "Logs/jan/a.txt", false},
        {"logs", 2, "*.txt", "logs/jan/a.TXT", false},
        {"logs", 2, "*.txt", "other/jan/a.txt", false},
        {"./logs", 2, "*.txt", "logs/jan/a.txt", true},
        {"logs/", 2, "*.txt", "logs/jan/a.txt", true},
        {"a/../b", 1, "*", "a/../b/f", true},
        {".", 1, "*", ".hidden", true},
        {".", 1, "[ab].txt", "a.txt", true},
        {".", 1, "[ab].txt", "b.txt", true},
        {".", 1, "[ab].txt", "c.txt", false},
        {".", 1, "?.txt", "ab.txt", false},
        {".", 1, "\\*.txt", "*.txt", true},
        {".", 1, "\\*.txt", "a.txt", false},
        {".", 1, "*", "", false},
    };
    for (const auto &c : cases) {
        StoragePattern pattern(c.folder, c.depth, c.name, Kind::appendOnly);
        EXPECT_EQ(pattern.matches(std::string_view(c.path)), c.matches)
            << c.folder << " " << c.depth << " " << c.name << " " << c.path;
    }
}

TEST(StoragePatternTest, RefusesADepthBelowOne) {
    EXPECT_THROW(StoragePattern(".", 0, "*", Kind::small), std::invalid_argument);
    EXPECT_THROW(StoragePattern(".", -1, "*", Kind::small), std::invalid_argument);
}

TEST(StoragePatternTest, RelativePathResolvesDotsTextually) {
    EXPECT_EQ(StoragePattern::relativePath("/r/a/../b/c", "/r"), "b/c");
    // Both arguments are resolved before they are compared: /r/x/.. becomes /r and /r/./b//c/
    // becomes /r/b/c, which leaves b/c.
    EXPECT_EQ(StoragePattern::relativePath("/r/./b//c/", "/r/x/.."), "b/c");
    EXPECT_EQ(StoragePattern::relativePath("/r/my notes/a b.txt", "/r"), "my notes/a b.txt");
    // A .. at the top stays at the top, so this path is /r/a.
    EXPECT_EQ(StoragePattern::relativePath("/../r/a", "/r"), "a");
    // The root does not lie under itself, /rx/a shares only letters with it and not a whole part,
    // and /R/a differs in case.
    for (const char *outside : {"/r", "/r/", "/rx/a", "/", "/R/a"}) {
        EXPECT_FALSE(StoragePattern::relativePath(outside, "/r")) << outside;
    }
}

TEST(StoragePatternTest, MatchesFilesUnderTheDataFolder) {
    const std::filesystem::path root = "/home/me/.agent";
    StoragePattern sessions("sessions", 4, "rollout-*.jsonl", Kind::appendOnly);
    // The depth of 4 is used up by the year, the month, the day and the file name.
    EXPECT_TRUE(sessions.matches(root / "sessions/2025/01/02/rollout-1.jsonl", root));
    EXPECT_FALSE(sessions.matches("/elsewhere/sessions/2025/01/02/rollout-1.jsonl", root));
    EXPECT_FALSE(sessions.matches(root, root));
}

TEST(StoragePatternTest, LayoutAnswersItsFirstMatchingPattern) {
    const std::filesystem::path root = "/data";
    const std::vector<StoragePattern> layout{
        {"projects", 2, "*.jsonl", Kind::appendOnly},
        {"projects", 2, "*", Kind::whole},
        {".", 1, "history.jsonl", Kind::appendOnly},
    };
    // s.jsonl fits both of the first two patterns and the earlier one is answered, so a narrow
    // pattern has to stand before a wider one for the same folder.
    EXPECT_EQ(pattern(layout, "/data/projects/p/s.jsonl", root), layout[0]);
    EXPECT_EQ(pattern(layout, "/data/projects/p/notes.md", root), layout[1]);
    EXPECT_EQ(pattern(layout, "/data/history.jsonl", root), layout[2]);
    EXPECT_FALSE(pattern(layout, "/data/settings.json", root));
    EXPECT_FALSE(pattern(layout, "/other/history.jsonl", root));
    EXPECT_FALSE(pattern({}, "/data/history.jsonl", root));
}

TEST(StoragePatternTest, KindReadsOnlyItsExactRawTexts) {
    EXPECT_EQ(fromRawValue<Kind>("appendOnly"), Kind::appendOnly);
    EXPECT_FALSE(fromRawValue<Kind>("AppendOnly"));
    EXPECT_FALSE(fromRawValue<Kind>("Whole"));
    EXPECT_EQ(allCases<Kind>(), (std::array{Kind::appendOnly, Kind::small, Kind::whole}));
}
