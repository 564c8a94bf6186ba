/*
 * Checks how paths become comparable keys and how links are resolved, with and without automount
 * points to avoid. FilePaths follows links as far as entries exist and keeps the missing rest.
 * Automounts takes its points from mount information text and gives up on a path that is missing
 * or would enter one of them. The tests with links build them in the fixture's folder.
 */
#include "CorvaneCore/Files/Automounts.h"
#include "CorvaneCore/Files/FilePaths.h"
#include "FilesFixture.h"
#include "model/StringWarnings.h"

using namespace corvane::core;
using FilePathsTest = corvane::core::testing::FilesTest;

namespace {

TEST(FilePathKeyTest, DropsTrailingSlashesButKeepsTheRoot) {
    EXPECT_EQ(FilePaths::key("/"), "/");
    EXPECT_EQ(FilePaths::key("/a/b/"), "/a/b");
    // Several slashes at the end go at once, and the blank inside the name stays.
    EXPECT_EQ(FilePaths::key("/a b//"), "/a b");
    EXPECT_EQ(FilePaths::matchKey("/A/B/"), "/a/b");
}

TEST(FilePathKeyTest, TellsTheHomeFolderAndItsAncestors) {
    struct Case {
        const char *path;
        bool expected;
    };
    // "/home/an" is only the beginning of the text and "/HOME/ANN" differs in case, so neither
    // counts.
    for (const Case &c :
         {Case{"/", true}, Case{"/home", true}, Case{"/home/ann", true}, Case{"/home/ann/", true},
          Case{"/home/an", false}, Case{"/home/ann/src", false}, Case{"/HOME/ANN", false}})
        EXPECT_EQ(FilePaths::isHomeOrAbove(c.path, "/home/ann"), c.expected) << c.path;
}

TEST_F(FilePathsTest, ResolvesWhereAWriteWouldLand) {
    folder("real/sub");
    link("linked", at("real"));
    // new.txt doesn't exist: its folder is resolved through the link and the name is added.
    EXPECT_EQ(FilePaths::key(FilePaths::resolved(at("linked/sub/new.txt"))),
              at("real/sub/new.txt"));
    // A dangling link resolves to the place its target names, through linked folders too.
    link("dangling", "linked/sub/later.txt");
    EXPECT_EQ(FilePaths::key(FilePaths::resolved(at("dangling"))), at("real/sub/later.txt"));
    // Two missing components in a row are kept as well.
    EXPECT_EQ(FilePaths::key(FilePaths::canonicalAsFarAsItExists(at("linked/new/deeper"))),
              at("real/new/deeper"));
    EXPECT_EQ(FilePaths::key(FilePaths::canonicalDirectory(at("linked"))), at("real"));
    // A missing folder comes back unchanged.
    EXPECT_EQ(FilePaths::canonicalDirectory(at("nothing")), at("nothing"));
}

TEST_F(FilePathsTest, ALinkCycleEndsAtTheHopLimit) {
    link("a", at("b"));
    link("b", at("a"));
    std::string reached = FilePaths::key(FilePaths::resolved(at("a")));
    // Which of the two links is reached depends on whether the number of hops is odd or even, so
    // either will do. What matters is that the call returns.
    EXPECT_TRUE(reached == at("a") || reached == at("b")) << reached;
}

TEST(AutomountsTest, ReadsAutofsPointsFromMountInfo) {
    // The type follows the " - " separator, because optional fields such as "shared:12" may stand
    // before it. \040 is the octal form of a blank, and a line that can't be read is passed over.
    std::string mountInfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "30 22 0:27 / /proc/sys/fs/binfmt_misc rw,relatime shared:12 - autofs systemd-1 rw,fd=29\n"
        "41 1 0:35 / /net rw - autofs /etc/auto.net rw\n"
        "42 1 0:36 / /mnt/with\\040space rw - autofs auto.x rw\n"
        "43 41 0:50 / /net/host rw - nfs host:/ rw\n"
        "broken line\n";
    // The points come back sorted, not in the order of the text.
    EXPECT_EQ(Automounts::pointsFromMountInfo(mountInfo),
              (std::vector<std::string>{"/mnt/with space", "/net", "/proc/sys/fs/binfmt_misc"}));
    // No built-in points: every home lies under /home, which must stay reachable.
    EXPECT_EQ(Automounts::pointsFromMountInfo(""), std::vector<std::string>{});
}

TEST(AutomountsTest, MatchesPointsByWholeComponents) {
    std::vector<std::string> points{"/net"};
    EXPECT_TRUE(Automounts::isAutomounted("/net", points));
    EXPECT_TRUE(Automounts::isAutomounted("/net/host/x", points));
    // The match must end at a slash or at the end of the path.
    EXPECT_FALSE(Automounts::isAutomounted("/netx", points));
    EXPECT_FALSE(Automounts::isAutomounted("/home", points));
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(FilePathsTest, ResolvesByHandWithoutTouchingAutomounts) {
    folder("a");
    folder("b");
    folder("auto/inside");
    link("toauto", at("auto/inside"));
    link("rel", "b");
    // This is an ordinary folder that exists, so refusals below it come from the list of points,
    // not from a missing entry.
    std::vector<std::string> points{at("auto")};
    EXPECT_EQ(Automounts::resolved("relative/path", points), std::nullopt);
    EXPECT_EQ(Automounts::resolved("/", points), "/");
    EXPECT_EQ(Automounts::resolved(at("a/../b"), points), at("b"));
    EXPECT_EQ(Automounts::resolved(at("rel"), points), at("b"));
    EXPECT_EQ(Automounts::resolved(at("missing/x"), points), std::nullopt);
    // The path itself lies outside the point, but its link leads into it, so targets are checked
    // too.
    EXPECT_EQ(Automounts::resolved(at("toauto"), points), std::nullopt);
    EXPECT_EQ(Automounts::resolved(at("auto"), points), std::nullopt);
    // 33 links in a row are too deep; 32 are followed.
    std::string previous = at("b");
    // l0 points to b and each later link to the one before, so l31 passes through 32 links and l32
    // through 33.
    for (int i = 0; i < 33; ++i)
        previous = link("l" + std::to_string(i), previous);
    EXPECT_EQ(Automounts::resolved(at("l31"), points), at("b"));
    EXPECT_EQ(Automounts::resolved(at("l32"), points), std::nullopt);
}
CORVANE_STRING_WARNINGS_ON

} // namespace
