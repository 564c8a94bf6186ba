/*
 * Writes real files in a temporary folder, then checks their contents, their modes and the names
 * left in the folder. The tests go through writeFileAtomically for a whole write, or drive an
 * AtomicFile by hand to stop before the commit or to commit as new. The listing of names matters
 * as much as the contents: a temporary file that was not cleaned up shows there as an extra entry.
 * Failures are expected as a SystemError carrying an errno code.
 */
#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/SystemError.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace corvane::core;

namespace {

// GoogleTest makes a new fixture object for each test, so the folder listing holds just what that
// test wrote.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { folder = temporary.path(); }

    // A file that cannot be opened reads as an empty string, the same as an empty file, so an
    // expected text has to be non-empty to prove that the file exists.
    std::string contents(const std::filesystem::path &file) {
        std::ifstream stream(file, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }
    // Directory iteration has no set order, hence the sort. Dot files are listed too, so a
    // leftover temporary file would be seen.
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // Uses lstat so that a link would report itself and not its target. The mask drops the file
    // type and keeps the permission, setuid, setgid and sticky bits.
    mode_t modeOf(const std::filesystem::path &file) {
        struct stat record {};
        EXPECT_EQ(::lstat(file.c_str(), &record), 0);
        return record.st_mode & 07777;
    }

    corvane::testing::TemporaryFolder temporary;
    std::filesystem::path folder;
};

TEST_F(AtomicFileTest, ReplacesTheTargetWholeWithExactlyTheModeAsked) {
    const auto target = folder / "config";
    std::ofstream(target) << "old version";
    // Under this mask a file merely created with 0644 would end up as 0400, so finding 0644 below
    // shows that the mode is not left to the umask.
    const mode_t mask = ::umask(0277);
    writeFileAtomically(target, std::string_view("new"), 0644);
    ::umask(mask);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(names(), std::vector<std::string>{"config"});

    const std::vector<std::uint8_t> bytes{0, 1, 2};
    writeFileAtomically(target, bytes, 0600);
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(contents(target), std::string("\0\1\2", 3));
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(AtomicFileTest, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
    const auto elsewhere = folder / "elsewhere";
    std::ofstream(elsewhere) << "not to be touched";
    ASSERT_EQ(::symlink(elsewhere.c_str(), (folder / "target").c_str()), 0);
    writeFileAtomically(folder / "target", std::string_view("written"), 0600);
    EXPECT_EQ(contents(elsewhere), "not to be touched");
    // Reading through a link would give the right text as well, so the link itself has to be shown
    // gone.
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "target"));
    EXPECT_EQ(contents(folder / "target"), "written");
}

TEST_F(AtomicFileTest, AnUncommittedFileLeavesNothingBehind) {
    const auto target = folder / "kept";
    std::ofstream(target) << "kept";
    {
        AtomicFile file(target, 0600);
        // The temporary file sits beside its target, so a rename onto the target stays within one
        // file system.
        EXPECT_EQ(file.temporaryPath().parent_path(), folder);
        EXPECT_TRUE(file.temporaryPath().filename().string().starts_with(".corvane-save-"));
        file.write(std::string_view("half"));
        EXPECT_TRUE(std::filesystem::exists(file.temporaryPath()));
    }
    // Leaving the block destroyed the file without a commit: its temporary is gone and the target
    // is as it was.
    EXPECT_EQ(names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(contents(target), "kept");
}

TEST_F(AtomicFileTest, ACommitAsNewRefusesAnExistingTarget) {
    AtomicFile first(folder / "new", 0600);
    first.write(std::string_view("first"));
    first.commitAsNew();
    EXPECT_EQ(contents(folder / "new"), "first");

    // The failure line is reached if no step throws. On a throw, the second file is destroyed
    // before the handler runs, so the listing below also proves that its temporary was removed.
    try {
        AtomicFile second(folder / "new", 0600);
        second.write(std::string_view("second"));
        second.commitAsNew();
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.code(), EEXIST);
    }
    EXPECT_EQ(contents(folder / "new"), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"new"});
}

TEST_F(AtomicFileTest, AMissingFolderIsReportedByName) {
    try {
        writeFileAtomically(folder / "missing" / "file", std::string_view("x"), 0600);
        ADD_FAILURE() << "nothing was refused";
    } catch (const SystemError &error) {
        EXPECT_EQ(error.operation(), "open");
        // The path reported is the missing folder, not the file that was to be written in it.
        EXPECT_EQ(error.path(), folder / "missing");
        EXPECT_EQ(error.code(), ENOENT);
    }
}

} // namespace
