/*
 * Runs the file system port against real files, folders and links, most of them made in the
 * fixture's temporary folder. Expected failures go through errorOf, which hands back the thrown
 * SystemError, so one comparison covers the failing call's name, the path and the errno. The tests
 * also fix where absence ends and failure begins: metadata is empty for a path that leads nowhere,
 * but throws when the path cannot be resolved. The last test covers readLink, which answers
 * failure with an empty result and errno instead of an exception.
 */
#include "CorvaneCore/System/ReadLink.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::core;

namespace {

using corvane::testing::text;

class SystemFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { folder = temporary.path(); }

    std::filesystem::path write(const std::string &name, const std::string &contents) {
        std::filesystem::path file = folder / name;
        // The unnamed stream closes at the end of this statement, so the contents are flushed
        // before the caller gets the path.
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    // Returns a copy typed as SystemError, so a more specific exception loses its own type here.
    // Other exceptions pass through and fail the test. A call that throws nothing is recorded as a
    // failure, and the made-up error only gives the caller something to compare.
    template <typename F> SystemError errorOf(F &&call) {
        try {
            call();
        } catch (const SystemError &error) {
            return error;
        }
        ADD_FAILURE() << "no SystemError";
        return SystemError("none", std::nullopt, 0);
    }

    corvane::testing::TemporaryFolder temporary;
    std::filesystem::path folder;
    SystemFileSystem fileSystem;
};

} // namespace

TEST_F(SystemFileSystemTest, ListsEveryEntryButTheDotsWithoutLookingAtThem) {
    write("a.jsonl", "x");
    write(".hidden", "");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");

    auto entries = fileSystem.contentsOfDirectory(folder);
    // A directory is read in no promised order, so the entries are sorted to match the list below.
    std::sort(entries.begin(), entries.end());
    std::vector<std::filesystem::path> expected{folder / ".hidden", folder / "a.jsonl",
                                                folder / "dangling", folder / "link",
                                                folder / "sub"};
    EXPECT_EQ(entries, expected);
    EXPECT_TRUE(fileSystem.contentsOfDirectory(folder / "sub").empty());
}

TEST_F(SystemFileSystemTest, AFolderThatCannotBeOpenedNamesOpendir) {
    write("file", "x");
    struct Case {
        const char *name;
        int code;
        // Only a path that is there as something else is "not a folder" in the port's words.
        bool notAFolder;
    };
    // "file/inside" also gets ENOTDIR, because the way to it leads through a file, but nothing
    // exists at that path itself.
    for (auto c : {Case{"missing", ENOENT, false}, Case{"file", ENOTDIR, true},
                   Case{"file/inside", ENOTDIR, false}}) {
        auto error = errorOf([&] { fileSystem.contentsOfDirectory(folder / c.name); });
        EXPECT_EQ(error, SystemError("opendir", folder / c.name, c.code)) << error.what();
        bool marked = false;
        // Calls again because the copy from errorOf can no longer show whether the exception was a
        // NotAFolder.
        try {
            fileSystem.contentsOfDirectory(folder / c.name);
        } catch (const NotAFolder &) {
            marked = true;
        } catch (const std::exception &) {
        }
        EXPECT_EQ(marked, c.notAFolder) << c.name;
    }
}

TEST_F(SystemFileSystemTest, MetadataFollowsLinksAndIsAbsentForWhatIsNotThere) {
    auto file = write("file", "12345");
    // The first entry leaves the access time alone. The second sets a modification time with odd
    // nanoseconds, so rounding to micro- or milliseconds would show.
    timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::filesystem::create_symlink(file, folder / "link");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");

    auto metadata = fileSystem.metadata(file);
    ASSERT_TRUE(metadata);
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(metadata->inode, status.st_ino);
    EXPECT_EQ(metadata->size, 5u);
    EXPECT_EQ(metadata->modifiedAt.time_since_epoch(),
              std::chrono::seconds(1700000000) + std::chrono::nanoseconds(123456789));
    EXPECT_EQ(fileSystem.metadata(folder / "link"), metadata);

    for (const char *absent : {"missing", "file/below", "dangling", "missing/deeper"})
        EXPECT_FALSE(fileSystem.metadata(folder / absent)) << absent;
}

TEST_F(SystemFileSystemTest, MetadataThrowsForOtherFailures) {
    // A link to itself exists but never resolves, so stat gives up with ELOOP; that must not pass
    // for absence.
    std::filesystem::create_symlink(folder / "loop", folder / "loop");
    auto error = errorOf([&] { fileSystem.metadata(folder / "loop"); });
    EXPECT_EQ(error, SystemError("stat", folder / "loop", ELOOP));
}

TEST_F(SystemFileSystemTest, ReadsWholeFilesOfAnySize) {
    // 204807 bytes is no multiple of a power-of-two buffer, so such reads end on a partial one.
    // The 26-letter cycle does not line up with such buffers either (4096 % 26 is 14), so a lost
    // or repeated block changes the text.
    std::string large(200 * 1024 + 7, '\0');
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<char>('a' + index % 26);
    EXPECT_EQ(text(fileSystem.read(write("large", large))), large);
    EXPECT_TRUE(fileSystem.read(write("empty", "")).empty());
}

TEST_F(SystemFileSystemTest, AFailedWholeReadCarriesTheReasonAsItsMessage) {
    // A folder can be opened for reading and fails only afterwards, yet both cases are reported as
    // "read", unlike in the range form.
    for (auto [name, code] : {std::pair{"missing", ENOENT}, std::pair{".", EISDIR}}) {
        auto error = errorOf([&] { fileSystem.read(folder / name); });
        EXPECT_EQ(error, SystemError("read", folder / name, code, std::strerror(code)))
            << error.what();
    }
}

TEST_F(SystemFileSystemTest, ReadsRangesUpToTheEndOfTheFile) {
    auto file = write("file", "0123456789");
    struct Case {
        std::uint64_t offset;
        std::int64_t maxCount;
        std::string expected;
    };
    // Offsets at or past the end give an empty result, not an error, even the largest one, which
    // does not fit a signed file offset. A negative count acts like zero. {7, 100} is cut to the 3
    // bytes left.
    const Case cases[] = {
        {0, 4, "0123"},
        {3, 4, "3456"},
        {7, 100, "789"},
        {0, 10, "0123456789"},
        {10, 5, ""},
        {11, 5, ""},
        {std::numeric_limits<std::uint64_t>::max(), 5, ""},
        {4, 0, ""},
        {4, -1, ""},
        // A maximum far beyond the file is a bound, not a size to allocate.
        {2, std::numeric_limits<std::int64_t>::max(), "23456789"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(fileSystem.read(file, c.offset, c.maxCount)), c.expected)
            << c.offset << " " << c.maxCount;

    // Nothing is opened when nothing is asked for.
    EXPECT_TRUE(fileSystem.read(folder / "missing", 0, 0).empty());
}

TEST_F(SystemFileSystemTest, ReadsRangesOfFilesWithoutALength) {
    // /dev/zero has no end, so only the count stops the read, and a length taken from its metadata
    // would be of no use.
    auto zeros = fileSystem.read("/dev/zero", 0, 300000);
    EXPECT_EQ(zeros.size(), 300000u);
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](auto byte) { return byte == 0; }));
    EXPECT_TRUE(fileSystem.read("/dev/null", 0, 10).empty());
}

TEST_F(SystemFileSystemTest, AFailedRangeReadNamesTheFailingCall) {
    auto missing = errorOf([&] { fileSystem.read(folder / "missing", 0, 10); });
    EXPECT_EQ(missing, SystemError("open", folder / "missing", ENOENT));
    // Opening a folder read-only succeeds, so the error first appears at pread.
    auto directory = errorOf([&] { fileSystem.read(folder, 0, 10); });
    EXPECT_EQ(directory, SystemError("pread", folder, EISDIR));
}

namespace {

// A link's text longer than a small fixed buffer is read whole, never cut short.
TEST_F(SystemFileSystemTest, ReadsALinksWholeText) {
    // 3005 bytes in all. The target need not exist, since a link only stores its text.
    const std::string target = "/" + std::string(3000, 'd') + "/end";
    const auto link = folder / "long";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(readLink(link.string()), target);
    const auto dir = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(readLink(dir.get(), "long"), target);

    const auto plain = write("plain", "x");
    // Cleared first, so that the EINVAL below, the answer for something that is not a link, must
    // come from this call.
    errno = 0;
    EXPECT_EQ(readLink(plain.string()), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(readLink((folder / "missing").string()), std::nullopt);
}

} // namespace
