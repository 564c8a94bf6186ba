/*
 * Checks where the program keeps its files and who may reach them. The configuration derives its
 * paths from one base folder; makeSupportFolder then creates or tightens the support folder, or
 * refuses it with a SystemError. The tests on real folders compare permission bits, so they depend
 * on the process's umask and on whether it runs as root.
 */
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "DatabaseTestSupport.h"
#include "Support/OtherAccount.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>

using namespace corvane::core;

TEST(PathKeyTest, DropsTrailingSlashesButKeepsTheRoot) {
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b///", "/a/b"}, {"/", "/"}, {"//", "/"}, {"/a", "/a"}};
    for (const auto &[path, key] : cases)
        EXPECT_EQ(pathKey(path), key) << path;
}

TEST(CoreConfigurationTest, PlacesEveryFileInsideTheSupportFolder) {
    auto configuration = CoreConfiguration::standard("/home/u/.local/share");
    EXPECT_EQ(configuration.supportDirectory, "/home/u/.local/share/Corvane");
    EXPECT_EQ(configuration.databaseURL, "/home/u/.local/share/Corvane/corvane.sqlite");
    EXPECT_EQ(configuration.hookSocketURL, "/home/u/.local/share/Corvane/hook.sock");
    EXPECT_EQ(configuration.launchSupportDirectory, "/home/u/.local/share/Corvane/launches");
    EXPECT_EQ(configuration.tmuxSocketURL(), "/home/u/.local/share/Corvane/tmux.sock");
    auto own = configuration.ownFolders();
    EXPECT_EQ(own[0], configuration.consoleDirectory());
    EXPECT_EQ(own[1], configuration.planUsageCheckDirectory());

    auto other = CoreConfiguration::standard("/home/u/.local/share");
    EXPECT_EQ(configuration, other);
    other.bundledTmuxURL = "/opt/corvane/libexec/corvane/tmux";
    EXPECT_NE(configuration, other);
}

TEST(SystemErrorTest, DescribesItselfOnOneLine) {
    // A code of 0 has no system text, so the description ends in "failed". A detail passed in
    // replaces the system's text even when it is empty, which is why the third case stops after
    // the colon.
    EXPECT_EQ(SystemError("proc_listpids", std::nullopt, 0).description(), "proc_listpids: failed");
    EXPECT_EQ(SystemError("open", "/x/y", ENOENT).description(),
              std::string("open /x/y: ") + std::strerror(ENOENT));
    EXPECT_EQ(SystemError("read", std::nullopt, EIO, "").description(), "read: ");
    EXPECT_NE(SystemError("read", std::nullopt, EIO, "a"), SystemError("read", std::nullopt, EIO));
    EXPECT_TRUE(SystemError("stat", std::nullopt, ENOENT).isNotFound());
    // ENOTDIR counts as not found because nothing can exist below a part of the path that is not a
    // folder. EACCES does not, since the file may well be there.
    EXPECT_TRUE(SystemError("stat", std::nullopt, ENOTDIR).isNotFound());
    EXPECT_FALSE(SystemError("stat", std::nullopt, EACCES).isNotFound());
}

// The support folder holds every prompt the user typed: nobody else may read it.
TEST(CoreConfigurationTest, TheSupportFolderAndTheDatabaseAreTheUsersAlone) {
    corvane::core::testing::TemporaryFolder folder;
    // With this umask a folder made without an explicit mode would get 0755 and a file 0644, so
    // the 0700 and 0600 below cannot come from it. The umask belongs to the whole process and is
    // put back at the end.
    const mode_t umaskBefore = ::umask(022);
    auto modeOf = [](const std::filesystem::path &path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask keeps the set-id and sticky bits too, so an extra one would fail the
        // comparison.
        return status.st_mode & 07777;
    };
    auto configuration = CoreConfiguration::standard(folder / "share");
    makeSupportFolder(configuration.supportDirectory);
    EXPECT_EQ(modeOf(configuration.supportDirectory), 0700u);
    EXPECT_EQ(modeOf(folder / "share"), 0700u);

    // A folder made open by an earlier version is closed at the next start.
    ASSERT_EQ(::chmod(configuration.supportDirectory.c_str(), 0755), 0);
    makeSupportFolder(configuration.supportDirectory);
    EXPECT_EQ(modeOf(configuration.supportDirectory), 0700u);

    auto database = CorvaneDatabase::open(configuration.databaseURL);
    // A write while the database stays open makes sure that the log is there when its mode is
    // read.
    database.writer.write(
        [](corvane::core::SQLiteConnection &db) { db.execute("CREATE TABLE probe (x INTEGER)"); });
    EXPECT_EQ(modeOf(configuration.databaseURL), 0600u);
    auto log = configuration.databaseURL;
    log += "-wal";
    EXPECT_EQ(modeOf(log), 0600u);

    auto taken = CoreConfiguration::standard(folder / "taken");
    // The parent is made first so that a plain file can be put where the support folder belongs.
    std::filesystem::create_directories(folder / "taken");
    std::ofstream(taken.supportDirectory) << "not a folder";
    try {
        makeSupportFolder(taken.supportDirectory);
        ADD_FAILURE() << "a plain file became the support folder";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.code(), ENOTDIR);
    }
    ::umask(umaskBefore);
}

// Another account that can write where the support folder goes could put its own folder there,
// or its own files into ours: then tmux's configuration, the sockets and the index would be its
// to choose. Such a folder is refused and left as it was; nothing is made in it.
TEST(CoreConfigurationTest, ASupportFolderAnotherUserCouldHaveChangedIsRefused) {
    corvane::testing::OtherAccount other;
    struct Case {
        const char *name;
        mode_t mode;
        bool othersOwn;
    };
    // The test above has 0755 tightened and accepted, because others could read that folder but
    // not write to it. With 0777 or 0770 someone else may already have put files in, and closing
    // the folder now would not take them out.
    const Case cases[] = {
        {"ours, open to every user's writes", 0777, false},
        {"ours, open to the group's writes", 0770, false},
        {"another user's", 0700, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        corvane::core::testing::TemporaryFolder folder;
        const auto configuration = CoreConfiguration::standard(folder.path());
        std::filesystem::create_directories(configuration.supportDirectory);
        ASSERT_EQ(::chmod(configuration.supportDirectory.c_str(), c.mode), 0);
        // The mode is set while the folder is still ours. Handing it to the second account needs
        // root; without it this one case is skipped and the two before it still count.
        if (c.othersOwn && !other.take(configuration.supportDirectory)) {
            std::cout << "skipped: a second account can only be made as root\n";
            continue;
        }
        try {
            makeSupportFolder(configuration.supportDirectory);
            ADD_FAILURE() << "the folder was taken";
        } catch (const SystemError &error) {
            EXPECT_EQ(error.code(), EACCES);
            EXPECT_EQ(error.path(), configuration.supportDirectory);
        }
        struct stat status {};
        ASSERT_EQ(::stat(configuration.supportDirectory.c_str(), &status), 0);
        // Refusing must not change the folder either: 0777 stays 0777, and nothing has been made
        // inside.
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_TRUE(std::filesystem::is_empty(configuration.supportDirectory));
    }
}
