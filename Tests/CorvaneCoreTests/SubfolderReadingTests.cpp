#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/Files/RememberedSubfolders.h"
#include "FilesFixture.h"
#include "Support/ManualClock.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using SubfolderTest = corvane::core::testing::FilesTest;

std::vector<std::string> folderNames(const FolderEntries &entries) {
    std::vector<std::string> names;
    for (const auto &folder : entries.folders)
        names.push_back(folder.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SubfolderTest, ListsFoldersAndLinksToFoldersApartFromEverythingElse) {
    folder("dir/sub");
    folder("dir/.hidden");
    folder("elsewhere");
    write("dir/file");
    write("target-file");
    link("dir/to-folder", at("elsewhere"));
    link("dir/to-file", at("target-file"));
    link("dir/dangling", at("gone"));
    link("linked-dir", at("dir"));
    auto entries = LocalSubfolders::read(at("linked-dir"));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->realPath, at("dir"));
    EXPECT_EQ(folderNames(*entries), (std::vector<std::string>{".hidden", "sub", "to-folder"}));
    for (const auto &folder : entries->folders)
        EXPECT_EQ(folder.target,
                  folder.name == "to-folder" ? std::optional(at("elsewhere")) : std::nullopt);
    auto others = entries->others;
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::string>{"dangling", "file", "to-file"}));
    EXPECT_TRUE(entries->foldedOthers.count("file"));
    EXPECT_EQ(LocalSubfolders::read(at("missing")), std::nullopt);
    EXPECT_EQ(LocalSubfolders::read("relative"), std::nullopt);
}

TEST(FolderEntriesTest, ComparesWithoutTheFoldedForms) {
    FolderEntries::Folder a("Café", std::nullopt);
    EXPECT_EQ(a.folded, "cafe");
    EXPECT_FALSE(a.isLink());
    EXPECT_EQ(FolderEntries({a}, {"X"}, "/p"), FolderEntries({a}, {"X"}, "/p"));
    EXPECT_NE(FolderEntries({a}, {"X"}, "/p"), FolderEntries({a}, {"X"}, "/q"));
}

// A folder reader whose reads wait until the test lets them go.
class GatedReads : public std::enable_shared_from_this<GatedReads> {
public:
    // Holds the gate, so that a worker left behind may finish after the test is done with it.
    LocalSubfolders::ReadFolder function() {
        return [self = shared_from_this()](const std::string &path) { return self->pass(path); };
    }

    std::optional<FolderEntries> pass(const std::string &path) {
        std::unique_lock guard(lock_);
        ++started_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
        return FolderEntries({}, {}, path);
    }
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void waitForStarted(int count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return started_ >= count; });
    }
    int started() {
        std::lock_guard guard(lock_);
        return started_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int started_ = 0;
    bool open_ = false;
};

TEST(LocalSubfoldersTest, AnswersNothingAtTheDeadlineAndMovesToAFreshWorker) {
    auto clock = std::make_shared<ManualClock>();
    auto gate = std::make_shared<GatedReads>();
    {
        LocalSubfolders reader(1s, clock, gate->function());
        EXPECT_EQ(reader.keystrokeBudget(), 1500ms);
        for (int read = 1; read <= 5; ++read) {
            auto answer = std::async(std::launch::async, [&] { return reader.entries("/x"); });
            clock->waitForSleepers(1);
            if (read <= LocalSubfolders::maximumWorkers)
                gate->waitForStarted(read);
            clock->advance(1s);
            EXPECT_EQ(answer.get(), std::nullopt) << read;
            EXPECT_EQ(reader.workersMade(), std::min(read + 1, LocalSubfolders::maximumWorkers))
                << read;
        }
        // The fifth read queued behind the stuck fourth worker and never started.
        EXPECT_EQ(gate->started(), 4);
        gate->open();
    }
    EXPECT_EQ(LocalSubfolders(2s, clock).keystrokeBudget(), 2s);
}

TEST(LocalSubfoldersTest, AnswersWhatTheWorkGivesInTime) {
    auto clock = std::make_shared<ManualClock>();
    LocalSubfolders reader(1s, clock, [](const std::string &path) {
        return std::optional(FolderEntries({}, {}, path));
    });
    EXPECT_EQ(reader.entries("/p/"), FolderEntries({}, {}, "/p/"));
    EXPECT_EQ(reader.read<int>([] { return 7; }), 7);
    EXPECT_EQ(reader.workersMade(), 1);
}

// Counts reads and answers from a table; a path missing from it answers nothing.
class CountingReads final : public SubfolderReading {
public:
    std::optional<FolderEntries> entries(const std::filesystem::path &folder) override {
        ++reads;
        if (folder.string().find("missing") != std::string::npos)
            return std::nullopt;
        return FolderEntries({}, {}, folder.string());
    }
    std::chrono::nanoseconds keystrokeBudget() const override { return 3s; }
    std::atomic<int> reads = 0;
};

TEST(RememberedSubfoldersTest, ReadsEachFolderOnceAndRetriesFailures) {
    auto inner = std::make_shared<CountingReads>();
    RememberedSubfolders remembered(inner);
    EXPECT_EQ(remembered.keystrokeBudget(), 3s);
    EXPECT_TRUE(remembered.entries("/p"));
    EXPECT_TRUE(remembered.entries("/p/"));
    EXPECT_EQ(inner->reads, 1);
    EXPECT_FALSE(remembered.entries("/missing"));
    EXPECT_FALSE(remembered.entries("/missing"));
    EXPECT_EQ(inner->reads, 3);
}

TEST(RememberedSubfoldersTest, CallsMadeTogetherShareOneRead) {
    auto clock = std::make_shared<ManualClock>();
    auto gate = std::make_shared<GatedReads>();
    auto inner = std::make_shared<LocalSubfolders>(10s, clock, gate->function());
    RememberedSubfolders remembered(inner);
    auto first = std::async(std::launch::async, [&] { return remembered.entries("/p"); });
    gate->waitForStarted(1);
    auto second = std::async(std::launch::async, [&] { return remembered.entries("/p/"); });
    gate->open();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(gate->started(), 1);
}

} // namespace
