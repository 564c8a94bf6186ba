/*
 * Checks two helpers on real files: one makes the folders of a path with mode 0700, the other
 * tells whether another account owns an entry or could write to it. The first comes in a throwing
 * form and one with an error_code, and both have to report the same errno.
 */
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "Support/OtherAccount.h"
#include "Support/ScopedUmask.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace corvane::core;
using corvane::testing::TemporaryFolder;

using corvane::testing::permissionsOf;
using corvane::testing::ScopedUmask;

// Under any umask every folder made is the user's alone, and no folder that was there already
// changes: those are the user's own choice.
TEST(PrivateFolders, EveryFolderMadeIsTheUsersAloneAndTheOthersStayAsTheyWere) {
    // mkdir takes the umask's bits away from its mode: under 0777 even 0700 becomes 0, and an
    // ordinary user could not make the next level inside. Under 0 nothing is taken away, so too
    // wide a mode would show.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0777)}) {
        SCOPED_TRACE(mask);
        TemporaryFolder folder;
        std::filesystem::create_directory(folder / "home");
        ASSERT_EQ(::chmod((folder / "home").c_str(), 0755), 0);
        {
            const ScopedUmask masked(mask);
            makePrivateFolders(folder / "home/.config/co.quenstrom");
            // The second call finds every folder in place and has to succeed without changing
            // them.
            makePrivateFolders(folder / "home/.config/co.quenstrom");
        }
        EXPECT_EQ(permissionsOf(folder / "home"), 0755u);
        EXPECT_EQ(permissionsOf(folder / "home/.config"), 0700u);
        EXPECT_EQ(permissionsOf(folder / "home/.config/co.quenstrom"), 0700u);
    }

    TemporaryFolder folder;
    std::ofstream(folder / "file") << "x";
    // The file is tried as the last part of the path and as a parent. A bare mkdir would give
    // EEXIST for the first, but both have to come out as ENOTDIR.
    for (const auto &blocked : {folder / "file", folder / "file/below"}) {
        SCOPED_TRACE(blocked);
        try {
            makePrivateFolders(blocked);
            ADD_FAILURE() << "a file became a folder";
        } catch (const SystemError &error) {
            EXPECT_EQ(error.code(), ENOTDIR);
        }
        std::error_code code;
        makePrivateFolders(blocked, code);
        EXPECT_EQ(code.value(), ENOTDIR);
    }
}

TEST(PrivateFolders, TellsWhatAnotherUserCouldHaveChanged) {
    TemporaryFolder folder;
    corvane::testing::OtherAccount other;
    std::ofstream(folder / "ours") << "x";
    std::ofstream(folder / "open") << "x";
    std::ofstream(folder / "theirs") << "x";
    std::filesystem::create_directory(folder / "sticky");
    std::filesystem::create_symlink(folder / "open", folder / "link");
    ASSERT_EQ(::chmod((folder / "ours").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((folder / "open").c_str(), 0666), 0);
    // The sticky bit keeps others from removing entries that are not theirs, but they can still
    // add some, so 01777 counts as writable.
    ASSERT_EQ(::chmod((folder / "sticky").c_str(), 01777), 0);
    // Giving a file to another account needs privileges the test may not have. If it fails, the
    // file is still ours and nullopt is expected for it.
    const bool planted = other.take(folder / "theirs");
    struct Case {
        const char *name;
        std::optional<OthersReach> reach;
    };
    const Case cases[] = {
        {"ours", std::nullopt},
        {"open", OthersReach::writableByOthers},
        {"sticky", OthersReach::writableByOthers},
        // The link is looked at, not what it points to.
        {"link", std::nullopt},
        {"missing", std::nullopt},
        {"theirs", planted ? std::optional(OthersReach::ownedByAnother) : std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(othersReachOf(folder / c.name), c.reach) << c.name;
}
