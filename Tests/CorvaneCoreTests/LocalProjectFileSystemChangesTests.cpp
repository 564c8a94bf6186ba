/*
 * Tests how LocalProjectFileSystem changes the disk: creating, moving, removing to a trash,
 * copying in, and refusing to touch protected data. The tests work on real entries below the
 * fixture's root and read the outcome back from the disk. By default the trash is a function that
 * moves entries into a folder of the test's own, where their old contents can be checked. refusal
 * turns a thrown error into text, so a refused operation can be compared in one line.
 */
#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "FilesFixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace corvane;
using namespace corvane::core;

namespace {

class LocalChangesTest : public corvane::core::testing::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        home = folder("home");
        agentData = folder("home/.agent");
        trashFolder = folder("trash");
    }

    // The default trash refers to this fixture, so the file system returned must not outlive the
    // test.
    LocalProjectFileSystem files(LocalProjectFileSystem::Trash trash = nullptr) {
        if (!trash)
            trash = [this](const std::filesystem::path &path) {
                // Recorded before the rename so that the count gives the new name: the first entry
                // becomes "1" in the trash folder, and entries with equal names don't collide
                // there.
                trashed.push_back(path.string());
                std::filesystem::rename(path, trashFolder + "/" + std::to_string(trashed.size()));
            };
        return LocalProjectFileSystem(nullptr, nullptr, {agentData}, home, true, trash);
    }

    // The clause of the ProjectFileError an operation throws, or its kind's name.
    template <typename Operation> static std::string refusal(Operation operation) {
        // Only a ProjectFileError becomes text; another exception passes through and fails the
        // test. An operation that succeeds gives "no error", so a missing refusal shows in the
        // comparison.
        try {
            operation();
        } catch (const ProjectFileError &error) {
            // The prefix for denied keeps it apart from other kinds that carry a text, which come
            // back as the bare text.
            switch (error.kind()) {
            case ProjectFileError::Kind::exists:
                return "exists";
            case ProjectFileError::Kind::protected_:
                return "protected";
            case ProjectFileError::Kind::denied:
                return "denied: " + error.text().value_or("");
            default:
                return error.text().value_or("?");
            }
        }
        return "no error";
    }

    std::string home;
    std::string agentData;
    std::string trashFolder;
    std::vector<std::string> trashed;
};

TEST_F(LocalChangesTest, NeverChangesProtectedData) {
    write("home/.agent/state.json", "{}");
    link("home/state-link", agentData + "/state.json");
    auto fs = files();
    // Matches what the file holds, so the save can't be refused for changed contents and
    // protection is the reason left. The path lies outside the protected folder, but its link
    // leads into it.
    auto expectation = SaveExpectation::contents(bytes::fromText("{}"));
    EXPECT_EQ(refusal([&] {
                  fs.save(bytes::fromText("x"), home + "/state-link", expectation, false, false);
              }),
              "protected");
    EXPECT_EQ(refusal([&] { fs.createEmpty(agentData + "/new"); }), "protected");
    EXPECT_EQ(refusal([&] { fs.createFolder(agentData + "/sub"); }), "protected");
    EXPECT_EQ(refusal([&] { fs.removeEntry(agentData + "/state.json"); }), "protected");
    // home is not the protected folder but contains it, and moving it would take the data along.
    // The same goes for root in the next check.
    EXPECT_EQ(refusal([&] { fs.moveEntry(home, at("elsewhere")); }), "protected");
    EXPECT_EQ(refusal([&] { fs.removeEntry(root); }), "protected");
    // The destination counts as well as the source: nothing may be put into the protected folder
    // either.
    EXPECT_EQ(refusal([&] { fs.moveEntry(write("x"), agentData + "/x"); }), "protected");
    EXPECT_EQ(contents(agentData + "/state.json"), "{}");
    EXPECT_TRUE(trashed.empty());
}

TEST_F(LocalChangesTest, CreatesOnlyWhereNothingIsThere) {
    auto fs = files();
    // A check that follows links would find nothing here, and creating through the link would make
    // "nowhere". The link itself must count as an entry.
    link("dangling", "nowhere");
    EXPECT_EQ(refusal([&] { fs.createEmpty(at("dangling")); }), "exists");
    EXPECT_EQ(refusal([&] { fs.createFolder(at("dangling")); }), "exists");
    EXPECT_FALSE(std::filesystem::exists(at("nowhere")));

    // The folders "new" and "new/deep" don't exist yet and are made on the way.
    FileStat file = fs.createEmpty(at("new/deep/file.txt"));
    EXPECT_EQ(file.kind, FileStat::Kind::regular);
    EXPECT_EQ(file.size, 0);
    FileStat made = fs.createFolder(at("a/b/c"));
    EXPECT_EQ(made.kind, FileStat::Kind::folder);
    EXPECT_TRUE(std::filesystem::is_directory(at("a/b")));
}

TEST_F(LocalChangesTest, MovesWithoutEverReplacing) {
    auto fs = files();
    std::string project = folder("project");
    write("project/inner/file", "keep");
    write("taken", "other");
    struct Case {
        std::string from, to, outcome;
    };
    // The first case would cut the folder off from its own parent. The last two concern the names
    // as written: ".." as the new name and "." as the entry to move are refused instead of being
    // resolved to some other folder.
    for (const Case &c : std::vector<Case>{
             {project, project + "/inner/project", "a folder can't be moved into itself"},
             {project, at("missing/project"), "the folder it would go into is not there"},
             {project, at("taken"), "exists"},
             {at("gone"), at("elsewhere"), "it is no longer there"},
             {project, at("bad") + "/..", "\"..\" can't be used as a name"},
             {at("."), at("x"), "\"" + root + "/.\" is not an entry of a folder"},
         })
        EXPECT_EQ(refusal([&] { fs.moveEntry(c.from, c.to); }), c.outcome) << c.to;
    EXPECT_EQ(contents(at("taken")), "other");

    // With the slash at the end this is the same place, so the move succeeds and changes nothing;
    // it is neither "exists" nor a move into itself.
    EXPECT_EQ(fs.moveEntry(project, project + "/"), (FileMove{project, project}));
    // "project-two" begins with the text "project" but is not inside it. A check by plain text
    // prefix would wrongly refuse this move.
    FileMove sibling = fs.moveEntry(project, at("project-two"));
    EXPECT_EQ(sibling, (FileMove{project, at("project-two")}));
    EXPECT_EQ(contents(at("project-two/inner/file")), "keep");
}

TEST_F(LocalChangesTest, LettersCaseNamesDifferentEntriesHere) {
    auto fs = files();
    write("Readme", "mine");
    write("README", "theirs");
    // Both files were just written side by side, so the two names are two entries and the move
    // would replace one. "readme" is free, so the rename after it goes through.
    EXPECT_EQ(refusal([&] { fs.moveEntry(at("Readme"), at("README")); }), "exists");
    EXPECT_EQ(fs.moveEntry(at("Readme"), at("readme")), (FileMove{at("Readme"), at("readme")}));
}

TEST_F(LocalChangesTest, MovesAndTrashesLinksAsLinks) {
    auto fs = files();
    std::string target = write("target", "t");
    folder("sub");
    link("link", target);
    // The link itself moves, not what it points to, so the target's contents stay where they were.
    fs.moveEntry(at("link"), at("sub/link"));
    EXPECT_TRUE(std::filesystem::is_symlink(at("sub/link")));
    EXPECT_EQ(contents(target), "t");

    FileRemoval removal = fs.removeEntry(at("sub/link"));
    // The removal names the place the entry was taken from, not the name it got in the trash.
    EXPECT_EQ(removal, (FileRemoval{FileRemoval::Kind::trashed, at("sub/link")}));
    EXPECT_EQ(trashed, std::vector<std::string>{at("sub/link")});
    EXPECT_EQ(contents(target), "t");
    EXPECT_EQ(refusal([&] { fs.removeEntry(at("sub/link")); }), "it is no longer there");
}

TEST_F(LocalChangesTest, WithoutATrashNothingIsDeleted) {
    std::string file = write("file", "precious");
    // No trash function is given here. Removal must then be refused, because deleting for good is
    // no substitute.
    auto fs = LocalProjectFileSystem(nullptr, nullptr, {}, home, true);
    EXPECT_EQ(refusal([&] { fs.removeEntry(file); }), "denied: there is no trash to move it to");
    auto refusing = files(
        [](const std::filesystem::path &) { throw ProjectFileError::denied("the trash is full"); });
    // The trash's own error reaches the caller unchanged, and the file is still there afterwards.
    EXPECT_EQ(refusal([&] { refusing.removeEntry(file); }), "denied: the trash is full");
    EXPECT_EQ(contents(file), "precious");
}

TEST_F(LocalChangesTest, CopiesInWithoutReplacingUnlessAllowed) {
    auto fs = files();
    std::string source = write("source.txt", "12345");
    std::string destinationFolder = folder("dest");
    write("dest/source.txt", "old");
    std::vector<FileCopyProgress> progress;
    auto record = [&](FileCopyProgress step) { progress.push_back(step); };
    EXPECT_EQ(refusal([&] { fs.copyIn(source, destinationFolder + "/source.txt", false, record); }),
              "exists");
    // Replacing is allowed here, yet trashing what stands at the destination would take away the
    // very source to copy.
    EXPECT_EQ(refusal([&] { fs.copyIn(source, source, true, record); }),
              "it is inside the item it would replace");
    // Both refusals come before any copying, so no progress was told.
    EXPECT_TRUE(progress.empty());

    FileCopy copy = fs.copyIn(source, destinationFolder + "/source.txt", true, record);
    EXPECT_EQ(copy.to, destinationFolder + "/source.txt");
    EXPECT_EQ(copy.replaced,
              (FileRemoval{FileRemoval::Kind::trashed, destinationFolder + "/source.txt"}));
    EXPECT_EQ(contents(destinationFolder + "/source.txt"), "12345");
    EXPECT_EQ(contents(trashFolder + "/1"), "old");
    // One step for a small file: 5 bytes done of 5, the length of "12345".
    EXPECT_EQ(progress, (std::vector<FileCopyProgress>{{5, 5}}));
}

TEST_F(LocalChangesTest, CopiesFoldersWholeBeforeTrashingTheOldOne) {
    auto fs = files();
    write("src/a.txt", "a");
    write("src/lib/b.c", "b");
    link("src/link", "a.txt");
    write("dest/src/stale", "s");
    std::vector<FileCopyProgress> progress;
    // Copying a folder into its own subfolder would go on meeting its own copy.
    EXPECT_EQ(refusal([&] { fs.copyIn(at("src"), at("src/lib/src"), false, nullptr); }),
              "a folder can't be copied into itself");
    FileCopy copy = fs.copyIn(at("src"), at("dest/src"), true,
                              [&](FileCopyProgress step) { progress.push_back(step); });
    EXPECT_EQ(copy.replaced, (FileRemoval{FileRemoval::Kind::trashed, at("dest/src")}));
    EXPECT_EQ(contents(at("dest/src/lib/b.c")), "b");
    EXPECT_EQ(std::filesystem::read_symlink(at("dest/src/link")), "a.txt");
    // The old folder is replaced, not merged into: what only it held is found in the trash and not
    // beside the new files.
    EXPECT_FALSE(std::filesystem::exists(at("dest/src/stale")));
    EXPECT_EQ(contents(trashFolder + "/1/stale"), "s");
    // For a folder the one step has no byte counts, though its files do hold bytes.
    EXPECT_EQ(progress, (std::vector<FileCopyProgress>{{0, 0}}));
    // A copy built under another name in "dest" must not be left there, so "src" is the single
    // entry allowed.
    for (const auto &entry : std::filesystem::directory_iterator(at("dest")))
        EXPECT_EQ(entry.path().filename(), "src");
}

TEST_F(LocalChangesTest, ACopyThatFailsAfterTrashingNamesTheTrashedEntry) {
    std::string source = write("source.txt", "new");
    write("dest/source.txt", "old");
    // A trash that takes the entry away but lets another program put a new one in its place
    // before the copy lands.
    auto fs = files([&](const std::filesystem::path &path) {
        std::filesystem::rename(path, trashFolder + "/old");
        std::ofstream(path) << "racing";
    });
    // By the time the copy fails the old entry is already in the trash. The failure therefore
    // carries both the error and the removal, so that a caller can tell the user where the old
    // file went.
    try {
        fs.copyIn(source, at("dest/source.txt"), true, nullptr);
        FAIL() << "no error";
    } catch (const FileCopyFailure &failure) {
        EXPECT_EQ(failure.replaced,
                  (FileRemoval{FileRemoval::Kind::trashed, at("dest/source.txt")}));
        EXPECT_EQ(failure.error, ProjectFileError::exists());
    }
    // The new file found in the way is kept, since replacing was allowed for the old entry and not
    // for this one.
    EXPECT_EQ(contents(at("dest/source.txt")), "racing");
    for (const auto &entry : std::filesystem::directory_iterator(at("dest")))
        EXPECT_EQ(entry.path().filename(), "source.txt");
}

TEST_F(LocalChangesTest, RenamesExclusively) {
    std::string a = write("a", "a");
    std::string b = write("b", "b");
    // A plain rename would silently replace "b". This one returns -1 and leaves the reason in
    // errno, which has to be read before another call changes it.
    EXPECT_EQ(LocalProjectFileSystem::renameExclusively(a, b), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(LocalProjectFileSystem::renameExclusively(a, at("c")), 0);
    EXPECT_EQ(contents(at("c")), "a");
    EXPECT_EQ(contents(b), "b");
}

} // namespace
