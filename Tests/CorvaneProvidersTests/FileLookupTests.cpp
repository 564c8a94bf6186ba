/*
 * Checks three small helpers: lookups that tell a missing file or folder from one that could not
 * be examined, the record of files and folders waiting for another look, and the path comparison
 * that recognises the application's own folders. What they share is caution: a failed look yields
 * "unknown" rather than "gone", and a folder that could not be listed stays on the waiting list.
 * The file system used for the lookups is real but can be told to fail.
 */
#include "CorvaneProviders/Support/FileLookup.h"
#include "CorvaneProviders/Support/OwnFolders.h"
#include "CorvaneProviders/Support/WaitingFiles.h"

#include "ToolkitFixture.h"
#include "model/Json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::providers;
using namespace corvane::providers::testing;

namespace {

TEST(FileLookupTest, TellsFoundGoneAndUnknownApart) {
    TemporaryFolder folder;
    RecordingFileSystem fileSystem;
    auto file = folder.write("a.jsonl", "abc");

    FileLookup found = lookup(fileSystem, file);
    ASSERT_EQ(found.kind(), FileLookup::Kind::found);
    EXPECT_EQ(found.metadata()->size, 3u);

    std::filesystem::remove(file);
    EXPECT_EQ(lookup(fileSystem, file), FileLookup::gone());
    // A missing parent folder means the file is gone as well. It is not treated as a failed look.
    EXPECT_EQ(lookup(fileSystem, folder / "no/such/folder/file"), FileLookup::gone());

    // A look that fails is never taken for a deleted file.
    folder.write("a.jsonl", "abc");
    fileSystem.failMetadata = [](const std::filesystem::path &) { return true; };
    EXPECT_EQ(lookup(fileSystem, file), FileLookup::unknown());
}

TEST(FileLookupTest, TellsFolderListingsApart) {
    TemporaryFolder folder;
    RecordingFileSystem fileSystem;
    std::filesystem::create_directories(folder / "empty");
    auto entry = folder.write("full/one.jsonl", "");
    auto notAFolder = folder.write("plain", "x");

    EXPECT_EQ(lookupFolder(fileSystem, folder / "empty"), FolderLookup::found({}));
    EXPECT_EQ(lookupFolder(fileSystem, folder / "full"), FolderLookup::found({entry}));
    EXPECT_EQ(lookupFolder(fileSystem, folder / "missing"), FolderLookup::gone());
    // There, but it cannot be listed.
    EXPECT_EQ(lookupFolder(fileSystem, notAFolder), FolderLookup::unknown());
    // When listing fails, the folder's metadata still tells a folder that is there, and so
    // unknown, from one that is missing, and so gone. The setting stays on for the last check,
    // where that second source fails too.
    fileSystem.failListing = true;
    EXPECT_EQ(lookupFolder(fileSystem, folder / "full"), FolderLookup::unknown());
    EXPECT_EQ(lookupFolder(fileSystem, folder / "missing"), FolderLookup::gone());
    // Neither listing nor looking works: nothing is known.
    fileSystem.failMetadata = [](const std::filesystem::path &) { return true; };
    EXPECT_EQ(lookupFolder(fileSystem, folder / "missing"), FolderLookup::unknown());
}

TEST(WaitingFilesTest, NamesTheFilesOfFoldersListedAgain) {
    WaitingFiles waiting;
    waiting.folders = {"/a/b/", "/x"};
    // The arguments are names still in doubt, folders that could not be listed this time, and the
    // listed files with their folders. "/a/b/" was waiting and is no longer unlisted, so the files
    // in it and below it are named. "/a/bc" merely begins with the same letters and does not
    // count. "/x" is unlisted again, so it goes on waiting and its file is not named.
    waiting.note({"unsure"}, {"/x"},
                 {{"in-b", "/a/b"}, {"below-b", "/a/b/c"}, {"beside-b", "/a/bc"}, {"in-x", "/x"}});
    EXPECT_EQ(waiting.names, (std::set<std::string>{"unsure", "in-b", "below-b"}));
    EXPECT_EQ(waiting.folders, (std::set<std::string>{"/x"}));

    // Nothing unlisted this time: every old folder counts as listed again, and none is kept.
    waiting.note({}, {}, {{"in-x", "/x/"}});
    // The waiting folder was "/x" and the file's is "/x/": the closing slash makes no difference.
    EXPECT_TRUE(waiting.names.count("in-x"));
    EXPECT_TRUE(waiting.folders.empty());

    // No folder was waiting: listed files add nothing.
    WaitingFiles fresh;
    fresh.note({}, {"/y"}, {{"f", "/y"}});
    EXPECT_TRUE(fresh.names.empty());
    EXPECT_EQ(fresh.folders, (std::set<std::string>{"/y"}));
}

TEST(WaitingFilesTest, RoundTripsThroughJsonAndRefusesIncompleteForms) {
    WaitingFiles waiting;
    waiting.names = {"a", "b"};
    waiting.folders = {"/p/q"};
    EXPECT_EQ(WaitingFiles::fromJson(waiting.toJson()), waiting);
    EXPECT_FALSE(waiting.toJson().contains("unreadable")) << "the stored form is as before";
    // The result tells whether the name was new, so a second note of the same file returns false.
    // The name also joins the ordinary names.
    EXPECT_TRUE(waiting.noteUnreadable("c"));
    EXPECT_FALSE(waiting.noteUnreadable("c"));
    EXPECT_EQ(waiting.names, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(WaitingFiles::fromJson(waiting.toJson()), waiting);
    // Repeated names collapse into one, an unknown member is ignored, and a missing "unreadable"
    // list is read as empty.
    EXPECT_EQ(WaitingFiles::fromJson(json::parse(R"({"folders":[],"names":["z","z"],"x":1})")),
              (WaitingFiles{{"z"}, {}, {}}));

    // Both lists are required and must be lists of strings. One wrong element refuses the whole
    // form instead of being dropped, as a silently shortened list would lose files that are still
    // waiting.
    for (const char *text :
         {R"({"names":[]})", R"({"folders":[]})", R"({"names":null,"folders":[]})",
          R"({"names":["a",1],"folders":[]})", R"({"names":"a","folders":[]})", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(WaitingFiles::fromJson(json::parse(text)), DecodingError);
    }
}

TEST(OwnFoldersTest, ComparesPathsInOneForm) {
    struct Case {
        const char *path;
        const char *form;
    };
    // Dots are resolved on the text, repeated and closing slashes go, and letters become lower
    // case, beyond ASCII too. On macOS /var and /tmp are links into /private, so that prefix is
    // removed before them: the first path becomes "/private/var/tmp/X", then "/var/tmp/x". Other
    // folders in /private keep it, and so does "/Private", whose capital does not match.
    for (const Case &c : std::vector<Case>{
             {"/private/var/folders/../tmp/./X", "/var/tmp/x"},
             {"/private/Users/x", "/private/users/x"},
             {"/Private/var/x", "/private/var/x"},
             {"/private/tmp", "/tmp"},
             {"/private", "/private"},
             {"/", "/"},
             {"/../..", "/"},
             {"//a///B/", "/a/b"},
             {"/Ä/Ö", "/ä/ö"},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(comparablePath(c.path), c.form);
    }
}

TEST(OwnFoldersTest, KnowsTheApplicationsOwnFolders) {
    // The context has no file system, so the comparison has to work on the text of the paths and
    // cannot ask the disk.
    ProviderContext context({}, "/home/u", std::nullopt, nullptr, nullptr, nullptr, nullptr,
                            nullptr, ProcessDomain::thisMac());
    EXPECT_FALSE(isOwnFolder(context, std::filesystem::path("/x/console")));

    context.ownFolders = {"/x/console", "/x/usage-check/"};
    struct Case {
        std::optional<std::filesystem::path> folder;
        bool own;
    };
    // An own folder covers itself and everything below it, without regard to case or a closing
    // slash. "/x/console-2" shares only the first letters and "/x" is the parent, so neither
    // counts. The last path is resolved to "/x/other" before it is compared.
    for (const Case &c : std::vector<Case>{
             {std::nullopt, false},
             {"/x/console", true},
             {"/X/Console/", true},
             {"/x/console/deep/inside", true},
             {"/x/usage-check", true},
             {"/x/console-2", false},
             {"/x", false},
             {"/x/console/../other", false},
         }) {
        SCOPED_TRACE(c.folder ? c.folder->string() : "none");
        EXPECT_EQ(isOwnFolder(context, c.folder), c.own);
    }
}

} // namespace
