/*
 * Runs FileSaver against real files in a temporary folder and checks both the outcome it returns
 * and what is left on disk. The usual path is to put a file in place, call save with new bytes and
 * the bytes the caller believes are there, compare the SaveOutcome, then read content, mode, group
 * or attributes back. A mismatch comes back as an outcome value, while a failed read or write
 * arrives as a thrown CorvaneError. Tests that depend on privileges or file system support skip
 * themselves where these are absent. The last test saves while other threads create files, because
 * the umask belongs to the whole process.
 */
#include "CorvaneCore/Files/FileSaver.h"
#include "CorvaneCore/Files/ProjectDirectory.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "FilesFixture.h"
#include "Support/Eventually.h"
#include "model/CorvaneError.h"

#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>

using namespace corvane;
using namespace corvane::core;

namespace {

class FileSaverTest : public corvane::core::testing::FilesTest {
protected:
    // The names in the folder that are not the given ones: what a save left behind.
    std::vector<std::string> leftovers(const std::string &relativeFolder,
                                       std::vector<std::string> expected) const {
        std::vector<std::string> extra;
        // Looks one level deep only; an empty relativeFolder means the fixture's root.
        for (const auto &entry : std::filesystem::directory_iterator(at(relativeFolder)))
            if (std::find(expected.begin(), expected.end(), entry.path().filename()) ==
                expected.end())
                extra.push_back(entry.path().filename());
        return extra;
    }

    // No text means that no file should be there, which differs from "", an existing file of zero
    // bytes.
    static SaveExpectation expecting(std::optional<std::string> text) {
        return SaveExpectation::contents(text ? std::optional(bytes::fromText(*text))
                                              : std::nullopt);
    }

    static struct stat statOf(const std::string &path) {
        // lstat describes a link itself, not its target. The record starts zeroed, so a failed
        // call yields zeros instead of stale stack bytes.
        struct stat record {};
        ::lstat(path.c_str(), &record);
        return record;
    }
};

TEST_F(FileSaverTest, WritesOnlyWhatTheExpectationAllows) {
    struct Case {
        std::optional<std::string> onDisk;
        std::optional<std::string> expected;
        SaveOutcome outcome;
        std::optional<std::string> after;
    };
    // A refused save hands back what it found: with "theirs" on disk and "old" expected, the
    // outcome carries "theirs" and the file stays as it was. An empty file where none was expected
    // also counts as a change, reported as empty bytes and not as no file.
    for (const Case &c : std::vector<Case>{
             {std::nullopt, std::nullopt, SaveOutcome::saved({}), "new"},
             {"there", std::nullopt, SaveOutcome::changedOnDisk(bytes::fromText("there")), "there"},
             {std::nullopt, "old", SaveOutcome::changedOnDisk(std::nullopt), std::nullopt},
             {"theirs", "old", SaveOutcome::changedOnDisk(bytes::fromText("theirs")), "theirs"},
             {"", std::nullopt, SaveOutcome::changedOnDisk(Bytes{}), ""},
             {"old", "old", SaveOutcome::saved({}), "new"},
         }) {
        std::string path = at("file.txt");
        // The cases share one name, so the previous result has to go first. Removing a file that
        // isn't there is no error here.
        std::filesystem::remove(path);
        if (c.onDisk)
            write("file.txt", *c.onDisk);
        EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting(c.expected), false),
                  c.outcome);
        if (c.after)
            EXPECT_EQ(contents(path), *c.after);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        // Holds for the refused saves too: no staging file may stay behind.
        EXPECT_EQ(leftovers("", {"file.txt"}), std::vector<std::string>{});
    }
}

TEST_F(FileSaverTest, KeepsModeAndReplacesInOneRename) {
    std::string path = write("script.sh", "old");
    ::chmod(path.c_str(), 0754);
    // A rename puts a different file under the name, so the inode changes; writing into the old
    // file would keep it.
    ino_t before = statOf(path).st_ino;
    EXPECT_EQ(FileSaver::save(bytes::fromText("echo new"), path, expecting("old"), false),
              SaveOutcome::saved({}));
    EXPECT_EQ(contents(path), "echo new");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0754u);
    EXPECT_NE(statOf(path).st_ino, before);
}

TEST_F(FileSaverTest, KeepsExtendedAttributesAndTheAccessList) {
    std::string path = write("tagged", "old");
    if (::setxattr(path.c_str(), "user.corvane.test", "v1", 2, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    // A minimal access list that grants one more user read access.
    struct AclEntry {
        // The fields take 2 + 2 + 4 bytes without padding, so the array can be appended as raw
        // bytes: a 4-byte header plus five entries of 8 makes 44.
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    AclEntry entries[] = {{0x01, 6, 0xffffffff},
                          {0x02, 4, 4242},
                          {0x04, 4, 0xffffffff},
                          {0x10, 4, 0xffffffff},
                          {0x20, 0, 0xffffffff}};
    std::string acl(4, '\0');
    acl[0] = 2; // version
    acl.append(reinterpret_cast<const char *>(entries), sizeof entries);
    // Without support for access lists only that part of the check is dropped; the user attribute
    // is still compared.
    bool hasAcl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;

    EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting("old"), false),
              SaveOutcome::saved({}));
    // The attribute was stored as two bytes without a terminator; the zeroed buffer ends the
    // string.
    char value[16] = {};
    EXPECT_EQ(::getxattr(path.c_str(), "user.corvane.test", value, sizeof value), 2);
    EXPECT_EQ(std::string(value), "v1");
    if (hasAcl) {
        std::string kept(acl.size(), '\0');
        EXPECT_EQ(::getxattr(path.c_str(), "system.posix_acl_access", kept.data(), kept.size()),
                  static_cast<ssize_t>(acl.size()));
        EXPECT_EQ(kept, acl);
    }
}

TEST_F(FileSaverTest, RefusesToSplitHardLinksUnlessAllowed) {
    std::string path = write("one", "old");
    std::filesystem::create_hard_link(path, at("two"));
    // Replacing the file by rename would leave "two" on the old content, so the save stops and
    // reports that the file has 2 names.
    EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting("old"), false),
              SaveOutcome::splitsHardLink(2));
    EXPECT_EQ(contents(path), "old");
    // With the last argument true the split is accepted: "one" gets the new file and "two" keeps
    // the old one.
    EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting("old"), true),
              SaveOutcome::saved({}));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(contents(at("two")), "old");
}

TEST_F(FileSaverTest, SavesThroughALinkAndKeepsTheLink) {
    std::string target = write("real/file", "old");
    std::string linked = link("link", "real/file");
    EXPECT_EQ(FileSaver::save(bytes::fromText("new"), linked, expecting("old"), false),
              SaveOutcome::saved({}));
    // A rename onto the link's own path would have replaced the link with a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(leftovers("real", {"file"}), std::vector<std::string>{});
}

TEST_F(FileSaverTest, AFolderTargetFailsAtTheReRead) {
    std::string path = folder("dir");
    try {
        FileSaver::save(bytes::fromText("x"), path, expecting("x"), false);
        FAIL() << "no error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error.kind(), CorvaneError::Kind::fileNotSaved);
        // rfind from position 0 can match only at the start, so this tests for a prefix; a missing
        // description becomes "" and fails.
        EXPECT_EQ(
            error.underlyingDescription().value_or("").rfind("reading it before the save: ", 0),
            0u);
    }
}

TEST_F(FileSaverTest, AFailedWriteLeavesTheTargetAndNoStagingFile) {
    if (isRoot())
        GTEST_SKIP() << "root writes into read-only folders";
    std::string path = write("locked/file", "old");
    ::chmod(at("locked").c_str(), 0555);
    // Mode 0555 forbids adding or renaming entries in the folder. It is opened again afterwards,
    // so that the fixture can remove its contents.
    EXPECT_THROW(FileSaver::save(bytes::fromText("new"), path, expecting("old"), false),
                 CorvaneError);
    ::chmod(at("locked").c_str(), 0755);
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(leftovers("locked", {"file"}), std::vector<std::string>{});
}

TEST_F(FileSaverTest, KeepsTheFilesGroup) {
    std::string path = write("shared", "old");
    gid_t other = 0;
    if (isRoot()) {
        other = 4242;
    } else {
        // A user who isn't root may give a file only to a group they belong to, so a group other
        // than the effective one is picked from their own list.
        gid_t groups[64];
        int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != ::getegid())
                other = groups[i];
        if (other == 0)
            GTEST_SKIP() << "the user belongs to one group only";
    }
    // An owner of -1 leaves the owner unchanged.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), other), 0);
    EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting("old"), false),
              SaveOutcome::saved({}));
    EXPECT_EQ(statOf(path).st_gid, other);
}

TEST_F(FileSaverTest, ReportsAGroupItCouldNotKeep) {
    if (!isRoot())
        GTEST_SKIP() << "needs a file of a group the saving user is not in";
    // The save runs as an unprivileged user on that user's file, which carries a group the user
    // is not in: the new file can't take that group, and the outcome says so.
    std::string folderPath = folder("open");
    ::chmod(folderPath.c_str(), 0777);
    // The folder is open to everyone because the child, no longer root, must replace an entry in
    // it.
    std::string path = write("open/file", "old");
    const uid_t user = 65534;
    const gid_t userGroup = 65534;
    const gid_t foreign = 4343;
    ASSERT_EQ(::chown(path.c_str(), user, foreign), 0);
    ::chmod(root.c_str(), 0755);
    // Dropping root can't be undone, so it happens in a child. The child leaves through _exit,
    // which skips exit handlers and destructors that belong to the parent's test run.
    pid_t child = ::fork();
    if (child == 0) {
        // The user id goes last: after setuid the process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(userGroup) != 0 || ::setuid(user) != 0)
            ::_exit(10);
        try {
            // The exit status carries the result to the parent: 0 for the expected loss, 10 if the
            // privileges weren't dropped, 11 for another outcome, 12 for an exception.
            SaveOutcome outcome =
                FileSaver::save(bytes::fromText("new"), path,
                                SaveExpectation::contents(bytes::fromText("old")), false);
            ::_exit(outcome == SaveOutcome::saved(SaveLoss::group) ? 0 : 11);
        } catch (...) {
            ::_exit(12);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so a child killed by a signal has to
    // fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(path), "new");
}

TEST_F(FileSaverTest, CreatesEmptyFilesWithTheirFoldersButNeverOverwrites) {
    FileSaver::createEmpty(at("a/b/new"));
    EXPECT_EQ(contents(at("a/b/new")), "");
    std::string existing = write("existing", "keep");
    EXPECT_THROW(FileSaver::createEmpty(existing), CorvaneError);
    EXPECT_EQ(contents(existing), "keep");
}

TEST(FileSaverNamesTest, StagingNamesAreTransientAndDistinct) {
    std::string first = FileSaver::stagingName();
    EXPECT_TRUE(ProjectDirectory::isTransient(first)) << first;
    EXPECT_NE(first, FileSaver::stagingName());
}

} // namespace

// Saving a new file must not open a moment in which the process has no mask: another thread
// creating a file then (a log, the index's journal) would create it open to everyone.
TEST_F(FileSaverTest, FilesOtherThreadsCreateDuringSavesKeepTheMask) {
    // Under mask 022 a file asked for with 0666 gets 0644.
    const mode_t maskBefore = ::umask(022);
    std::atomic<bool> saving{true};
    std::atomic<int> creatorsStarted{0};
    // Collects the bits of every mode seen, so a single file made without the mask turns 0644 into
    // 0666 for good.
    std::atomic<unsigned> widestMode{0};
    std::vector<std::thread> creators;
    for (int creator = 0; creator < 3; ++creator)
        creators.emplace_back([&, creator] {
            const std::string path = at("other-" + std::to_string(creator));
            bool started = false;
            while (saving) {
                // O_EXCL makes sure the file is new, so its mode comes from the mask in force at
                // that instant.
                UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
                if (!fd)
                    continue;
                struct stat record {};
                ::fstat(fd.get(), &record);
                widestMode |= record.st_mode & 0777;
                ::unlink(path.c_str());
                // Counts each thread once, after its first mode is recorded.
                if (!std::exchange(started, true))
                    ++creatorsStarted;
            }
        });
    // The loop below runs only while widestMode is 0644, so a mode must have been recorded before
    // it starts.
    EXPECT_TRUE(corvane::testing::eventually([&] { return creatorsStarted == 3; }));
    for (int save = 0; save < 500 && widestMode == 0644; ++save) {
        const std::string path = at("saved.txt");
        // The save expects no file, hence the removal after each round.
        EXPECT_EQ(FileSaver::save(bytes::fromText("new"), path, expecting(std::nullopt), false),
                  SaveOutcome::saved({}));
        std::filesystem::remove(path);
    }
    // The creators are joined before the old mask returns, so none of them creates a file under
    // it.
    saving = false;
    for (std::thread &creator : creators)
        creator.join();
    ::umask(maskBefore);
    EXPECT_EQ(widestMode, 0644u);
}
