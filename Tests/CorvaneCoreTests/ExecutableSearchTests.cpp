#include "CorvaneCore/ExecutableSearch.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace corvane::core;

namespace {

class ExecutableSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = temporary.path();
        for (const char *bin : {"one", "two", "empty"})
            std::filesystem::create_directory(folder / bin);
        program(folder / "one" / "tool", std::filesystem::perms::owner_all);
        program(folder / "two" / "tool", std::filesystem::perms::owner_read);
    }

    static void program(const std::filesystem::path &file, std::filesystem::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        std::filesystem::permissions(file, perms);
    }

    std::vector<std::filesystem::path> search(const std::string &path) {
        return ExecutableSearch::candidates("tool", {{"PATH", path}, {"HOME", "/"}}, fileSystem,
                                            ExecutableSearch::Place::thisComputer);
    }

    corvane::testing::TemporaryFolder temporary;
    std::filesystem::path folder;
    SystemFileSystem fileSystem;
};

} // namespace

TEST_F(ExecutableSearchTest, FindsCandidatesInPathOrderWithoutLookingAtTheirMode) {
    auto one = folder / "one", two = folder / "two", empty = folder / "empty";
    std::vector<std::filesystem::path> both{one / "tool", two / "tool"};
    EXPECT_EQ(search(one.string() + "::" + empty.string() + ":" + two.string() + ":"), both);
    EXPECT_EQ(search(":" + two.string() + ":" + one.string()),
              (std::vector{two / "tool", one / "tool"}));
    EXPECT_EQ(search(one.string() + ":" + one.string()), (std::vector{one / "tool", one / "tool"}));
    EXPECT_TRUE(search("").empty());
    EXPECT_TRUE(ExecutableSearch::candidates("tool", {{"HOME", "/"}}, fileSystem,
                                             ExecutableSearch::Place::thisComputer)
                    .empty());
}

TEST_F(ExecutableSearchTest, ARelativeEntryMeansTheCurrentFolderOfThisComputerOnly) {
    const std::map<std::string, std::string> environment{
        {"PATH", "one:" + folder.string() + "/two"}};
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto here = ExecutableSearch::candidates("tool", environment, fileSystem,
                                             ExecutableSearch::Place::thisComputer);
    // Another computer's working folder is not this process's: its relative entries say nothing.
    auto there = ExecutableSearch::candidates("tool", environment, fileSystem,
                                              ExecutableSearch::Place::otherComputer);
    std::filesystem::current_path(previous);
    EXPECT_EQ(here, (std::vector{folder / "one" / "tool", folder / "two" / "tool"}));
    EXPECT_EQ(there, std::vector{folder / "two" / "tool"});
}

TEST_F(ExecutableSearchTest, TheFirstProgramEndsTheSearch) {
    // Counts the look-ups, which on another computer each cost a round trip.
    struct Counting : corvane::FileSystemReading {
        corvane::FileSystemReading &inner;
        int lookups = 0;
        explicit Counting(corvane::FileSystemReading &inner) : inner(inner) {}
        std::vector<std::filesystem::path>
        contentsOfDirectory(const std::filesystem::path &url) override {
            return inner.contentsOfDirectory(url);
        }
        std::optional<corvane::FileMetadata> metadata(const std::filesystem::path &url) override {
            ++lookups;
            return inner.metadata(url);
        }
        corvane::Bytes read(const std::filesystem::path &url) override { return inner.read(url); }
        corvane::Bytes read(const std::filesystem::path &url, std::uint64_t offset,
                            std::int64_t length) override {
            return inner.read(url, offset, length);
        }
    } counting(fileSystem);
    const std::map<std::string, std::string> environment{
        {"PATH", (folder / "empty").string() + ":" + (folder / "two").string() + ":" +
                     (folder / "one").string()}};
    EXPECT_EQ(ExecutableSearch::first("tool", environment, counting,
                                      ExecutableSearch::Place::otherComputer),
              folder / "two" / "tool");
    EXPECT_EQ(counting.lookups, 2);
    EXPECT_EQ(ExecutableSearch::first("missing", environment, counting,
                                      ExecutableSearch::Place::thisComputer),
              std::nullopt);
}

TEST_F(ExecutableSearchTest, AnEntryTheFileSystemCannotDescribeIsSkipped) {
    // A link to itself makes the look-up fail with an error, not with "nothing there".
    std::filesystem::create_symlink(folder / "loop", folder / "loop");
    EXPECT_EQ(search((folder / "loop").string() + ":" + (folder / "one").string()),
              std::vector{folder / "one" / "tool"});
}

TEST_F(ExecutableSearchTest, TellsWhetherAPathIsAProgramToRun) {
    EXPECT_TRUE(ExecutableSearch::isExecutableFile(folder / "one" / "tool"));
    EXPECT_FALSE(ExecutableSearch::isExecutableFile(folder / "two" / "tool"));
    EXPECT_FALSE(ExecutableSearch::isExecutableFile(folder / "one"));
    EXPECT_FALSE(ExecutableSearch::isExecutableFile(folder / "missing"));
    EXPECT_TRUE(ExecutableSearch::isExecutableFile("/bin/sh"));
}
