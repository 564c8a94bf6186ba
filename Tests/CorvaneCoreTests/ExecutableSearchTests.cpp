#include "CorvaneCore/ExecutableSearch.h"
#include "CorvaneCore/System/SystemFileSystem.h"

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
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-search-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        for (const char *bin : {"one", "two", "empty"})
            std::filesystem::create_directory(folder / bin);
        program(folder / "one" / "tool", std::filesystem::perms::owner_all);
        program(folder / "two" / "tool", std::filesystem::perms::owner_read);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static void program(const std::filesystem::path &file, std::filesystem::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        std::filesystem::permissions(file, perms);
    }

    std::vector<std::filesystem::path> search(const std::string &path) {
        return ExecutableSearch::candidates("tool", {{"PATH", path}, {"HOME", "/"}}, fileSystem);
    }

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
    EXPECT_TRUE(ExecutableSearch::candidates("tool", {{"HOME", "/"}}, fileSystem).empty());
}

TEST_F(ExecutableSearchTest, ARelativeEntryMeansTheCurrentFolder) {
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto found = search("one");
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, std::vector{folder / "one" / "tool"});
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
