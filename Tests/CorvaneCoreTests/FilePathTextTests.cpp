/*
 * Checks the text rules for paths and the operations that a project file system builds on them.
 * The first half calls FilePathText directly. The second half runs the shared operations on fakes:
 * PathRules sets case sensitivity, home and protected roots, and a local type records the moves it
 * is asked for. Together they fix how paths are compared by whole components, what is refused and
 * with which words, and which folders are watched.
 */
#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "Support/FakeProjectFileSystem.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;

namespace {

TEST(FilePathTextTest, TrimsJoinsAndSplitsPaths) {
    struct Case {
        std::string path, trimmed, parent, name;
    };
    // Parent and name are taken after trimming: "/a/b//" gives "/a" and "b". The root is its own
    // parent and has an empty name, and a path without a slash has "." as its parent.
    for (const Case &c : std::vector<Case>{
             {"/", "/", "/", ""},
             {"//", "/", "/", ""},
             {"", "", ".", ""},
             {"/a/b//", "/a/b", "/a", "b"},
             {"/a", "/a", "/", "a"},
             {"name", "name", ".", "name"},
             {"/a/b/", "/a/b", "/a", "b"},
         }) {
        EXPECT_EQ(FilePathText::trimmed(c.path), c.trimmed) << c.path;
        EXPECT_EQ(FilePathText::parent(c.path), c.parent) << c.path;
        EXPECT_EQ(FilePathText::name(c.path), c.name) << c.path;
    }
    // One slash joins the two parts, whether or not the folder already ends in one.
    EXPECT_EQ(FilePathText::joined("/", "x"), "/x");
    EXPECT_EQ(FilePathText::joined("/a/", "x"), "/a/x");
    EXPECT_EQ(FilePathText::joined("/a", "x"), "/a/x");
}

TEST(FilePathTextTest, TellsPlainNames) {
    // The length keeps the NUL inside the last name; without it the string would end at "a", which
    // is a plain name.
    for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                            std::string("a\0b", 3)})
        EXPECT_FALSE(FilePathText::isPlainName(bad)) << FilePathText::quoted(bad);
    // "..." is an ordinary name: just one or two dots have a special meaning.
    for (std::string good : {"...", ".env", "with space", "ünï"})
        EXPECT_TRUE(FilePathText::isPlainName(good)) << good;
}

TEST(FilePathTextTest, RelativePathsCompareExactly) {
    EXPECT_EQ(FilePathText::relative("/a/b", "/a"), "b");
    // The same path gives an empty string, which differs from no result at all for a path outside
    // the folder.
    EXPECT_EQ(FilePathText::relative("/a", "/a/"), "");
    EXPECT_EQ(FilePathText::relative("/x/y", "/"), "x/y");
    EXPECT_EQ(FilePathText::relative("/ab", "/a"), std::nullopt);
    // Case counts here, whatever the file system; rebased below goes by the match key instead.
    EXPECT_EQ(FilePathText::relative("/A/b", "/a"), std::nullopt);
}

TEST(FilePathTextTest, QuotesLikeADebugForm) {
    // The quote, the backslash and the newline are escaped, so a strange name stays on one line in
    // a message.
    EXPECT_EQ(FilePathText::quoted("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}

// The contract's own operations over a file system that holds nothing.
class PathRules final : public corvane::testing::FakeProjectFileSystem {
public:
    PathRules(bool caseSensitive, std::string home, std::vector<std::string> protectedRoots)
        : FakeProjectFileSystem(std::nullopt, std::move(home)) {
        // The parameter hides the member of the same name, hence this.
        this->caseSensitive = caseSensitive;
        roots = std::move(protectedRoots);
    }
};

TEST(ProjectFileSystemTest, RebasesByMatchKey) {
    PathRules insensitive(false, "/Users/me", {});
    PathRules sensitive(true, "/Users/me", {});
    // The match ignores case, and what follows the old folder is carried over to the new one.
    EXPECT_EQ(insensitive.rebased("/Proj/Src/x.txt", "/proj/src", "/new"), "/new/x.txt");
    EXPECT_EQ(insensitive.rebased("/proj", "/PROJ", "/b"), "/b");
    EXPECT_EQ(sensitive.rebased("/Proj/Src/x.txt", "/proj/src", "/new"), std::nullopt);
    EXPECT_EQ(sensitive.rebased("/proj", "/PROJ", "/b"), std::nullopt);
    // The root already ends in its slash. Moving from it or to it must neither lose a component
    // nor double the slash.
    EXPECT_EQ(sensitive.rebased("/x", "/", "/y"), "/y/x");
    EXPECT_EQ(sensitive.rebased("/a/b", "/a", "/"), "/b");
    // "/ab" only shares letters with "/a" and is not inside it.
    EXPECT_EQ(sensitive.rebased("/ab", "/a", "/b"), std::nullopt);
    EXPECT_TRUE(sensitive.isAtOrUnder("/a/b/", "/a"));
    EXPECT_FALSE(sensitive.isAtOrUnder("/a", "/a/b"));
    // The slash at the end goes in both cases; letters are folded only where case doesn't matter.
    EXPECT_EQ(insensitive.matchKey("/A/B/"), "/a/b");
    EXPECT_EQ(sensitive.matchKey("/A/B/"), "/A/B");
}

TEST(ProjectFileSystemTest, GuardsProtectedRootsAndTheHomeFolder) {
    PathRules files(true, "/Users/me", {"/Users/me/.agent"});
    EXPECT_TRUE(files.isUnderProtectedRoot("/Users/me/.agent/x"));
    // The protected root counts as being under itself.
    EXPECT_TRUE(files.isUnderProtectedRoot("/Users/me/.agent"));
    EXPECT_FALSE(files.isUnderProtectedRoot("/Users/me/.agentx"));
    // Looks the other way: a folder above a protected root holds it, so acting on the whole folder
    // would reach the root too.
    EXPECT_TRUE(files.holdsProtected("/Users/me"));
    EXPECT_TRUE(files.holdsProtected("/"));
    EXPECT_FALSE(files.holdsProtected("/Users/me/src"));
    EXPECT_TRUE(files.isProtected("/Users/me/.agent/a"));
    EXPECT_FALSE(files.isProtected("/Users/me/.agentx"));
    EXPECT_TRUE(files.isHomeOrAbove("/Users"));
    EXPECT_TRUE(files.isHomeOrAbove("/"));
    // "/Users/m" is the start of the home path as text, but no folder above it.
    EXPECT_FALSE(files.isHomeOrAbove("/Users/m"));
    // With no protected roots nothing is protected, even if home is "/"; with "/" as a root,
    // everything below it is.
    EXPECT_FALSE(PathRules(true, "/", {}).isUnderProtectedRoot("/a"));
    EXPECT_TRUE(PathRules(true, "/h", {"/"}).isUnderProtectedRoot("/a"));
}

TEST(ProjectFileSystemTest, AbbreviatesTheHomeFolder) {
    // The slash at the end of home must not spoil the comparison or show up in the short form.
    PathRules files(true, "/Users/me/", {});
    EXPECT_EQ(files.abbreviated("/Users/me"), "~");
    EXPECT_EQ(files.abbreviated("/Users/me/a"), "~/a");
    EXPECT_EQ(files.abbreviated("/Users/meg/a"), "/Users/meg/a");
}

TEST(ProjectFileSystemTest, DefaultsRefuseWithTheirClauses) {
    PathRules files(true, "/h", {});
    auto clause = [](auto operation) {
        try {
            operation();
        } catch (const ProjectFileError &error) {
            return error.text().value_or("");
        }
        // Written as a std::string because the lambda's returns must all have the same type.
        return std::string("no error");
    };
    // PathRules overrides none of these operations, so the refusals come from the defaults it
    // inherits.
    EXPECT_EQ(clause([&] { files.createFolder("/a"); }), "folders can't be made here");
    EXPECT_EQ(clause([&] { files.moveEntry("/a", "/b"); }), "nothing can be moved here");
    EXPECT_EQ(clause([&] { files.removeEntry("/a"); }), "nothing can be removed here");
    EXPECT_EQ(clause([&] { files.copyIn(std::nullopt, "/a", "/b", false, nullptr); }),
              "nothing can be copied here");
    EXPECT_EQ(clause([&] { files.moveEntry("/d/a", "/d/b"); }), "nothing can be moved here");
    // This default answers with nothing instead of throwing.
    EXPECT_EQ(files.folderOfProcess(1), std::nullopt);
}

// A rename is a move within the entry's folder; a name that can't be one path component is
// refused, in its quoted form, before the file system is asked anything.
TEST(ProjectFileSystemTest, RenamesWithinTheEntrysFolderThroughAMove) {
    struct Moves final : corvane::testing::FakeProjectFileSystem {
        Moves() : FakeProjectFileSystem(std::nullopt, "/h") {}
        // Records the request and reports success without moving anything, so the test sees the
        // exact paths that a rename asks for.
        FileMove moveEntry(const std::string &from, const std::string &to) override {
            asked.emplace_back(from, to);
            return FileMove{from, to};
        }
        std::vector<std::pair<std::string, std::string>> asked;
    };
    const struct {
        const char *path;
        const char *name;
        const char *destination;
    } renames[] = {{"/d/a", "b", "/d/b"},
                   {"/d/a/", "b", "/d/b"},
                   {"/a", "b", "/b"},
                   {"a", "b", "./b"},
                   {"/d/a", "...", "/d/..."}};
    for (const auto &c : renames) {
        Moves files;
        // The source path is passed on as it was given, slash included, while the destination is
        // built from the trimmed parent: "/d/a/" becomes "/d/b", and a bare "a" becomes "./b".
        EXPECT_EQ(files.renameEntry(c.path, c.name), (FileMove{c.path, c.destination})) << c.path;
    }
    const struct {
        std::string name;
        std::string clause;
    } refused[] = {{"x/y", "\"x/y\" can't be used as a name"},
                   {"", "\"\" can't be used as a name"},
                   {"..", "\"..\" can't be used as a name"},
                   {"a/\"b\"\n", "\"a/\\\"b\\\"\\n\" can't be used as a name"}};
    for (const auto &c : refused) {
        // A new object for each case, so that its list of requests starts empty.
        Moves files;
        try {
            files.renameEntry("/d/a", c.name);
            // Reached only if the name was accepted.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const ProjectFileError &error) {
            EXPECT_EQ(error, ProjectFileError::failed(c.clause)) << c.name;
        }
        // No move was requested, which shows that the name is checked first.
        EXPECT_TRUE(files.asked.empty()) << c.name;
    }
    PathRules immovable(true, "/h", {});
    // The name is valid, so the refusal comes from the inherited move.
    EXPECT_THROW(immovable.renameEntry("/d/a", "b"), ProjectFileError) << "nothing can be moved";
}

TEST(ProjectFileSystemTest, WatchesTheFoldersOfFilesOnce) {
    PathRules files(true, "/h", {});
    auto stream = files.eventsForFiles({"/a/x", "/a/y", "/b/z", "n"});
    ASSERT_EQ(files.watches.size(), 1u);
    // Four files lie in three folders: "/a" is listed once, the order is that of first appearance,
    // and a bare name is watched through ".".
    EXPECT_EQ(files.watches.front(), (std::vector<std::string>{"/a", "/b", "."}));
    EXPECT_EQ(stream.next(), std::nullopt);
}

TEST(ProjectFileSystemTest, KeysAndTimes) {
    PathRules files(true, "/h", {});
    // Nothing is known about an entry at this path, so the key rests on the path alone.
    EXPECT_EQ(files.keyForResolved("/p"), (FileKey{std::nullopt, "/p"}));
    EXPECT_EQ(files.location("/p"), (FileLocation{std::nullopt, "/p"}));
    // Half a billion nanoseconds are 0.5 seconds, and 10.5 has an exact binary form, so an exact
    // comparison works.
    EXPECT_EQ(date::secondsSince1970(dateOf(FileTime{10, 500000000})), 10.5);
}

} // namespace
