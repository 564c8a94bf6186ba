/*
 * Checks how a mirror's recorded state, together with its copies on disk, answers file-system
 * calls, and how announced changes reach subscribers. The fixture collects entries in state_ and
 * texts in copies_; files() then builds a table from both, writes the texts where the table places
 * them and wraps the table in a file system. Tests therefore adjust state_ before they call
 * files(). The watcher test uses none of this: it subscribes, announces, and only then drains the
 * streams.
 */
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Mirror/MirrorFileSystem.h"
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/Mirror/MirrorWatcher.h"
#include "CorvaneCore/System/SystemError.h"
#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

// A machine's state with one root "/h/.claude": transcripts two levels under "projects" and
// register files in "sessions".
class MirrorFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_.roots = {
            {"claude",
             "/h/.claude",
             {{"projects", 2, "*.jsonl", "appendOnly"}, {"sessions", 1, "*.json", "small"}}}};
        // While this is false, reads and folder listings answer pending, so the default state sets
        // it to reach the other answers.
        state_.hasCompleteListing = true;
        state_.listedSinceLoad = true;
        state_.executables["/usr/bin/claude"] = {7, 100, 1700};
        addCopy("/h/.claude/projects/p/a.jsonl", "{\"n\":1}\n");
        // Listed by the machine but without a copy, which makes a read pending rather than
        // missing.
        MirrorState::Entry listedOnly;
        listedOnly.kind = "appendOnly";
        listedOnly.listed = MirrorState::Stat{2, 10, 5};
        state_.files["/h/.claude/projects/p/pending.jsonl"] = listedOnly;
        // A small file keeps its text in the state itself, so no copy is written to disk; 9 is the
        // length of {"pid":1}.
        MirrorState::Entry small;
        small.kind = "small";
        small.small = "{\"pid\":1}";
        small.copy = MirrorState::Copy{9, 0, 3, 0, 3};
        state_.files["/h/.claude/sessions/1.json"] = small;
        // "projects/empty" holds no file, so only this set makes it known. "projects/p" needs no
        // mention because its files' paths imply it.
        state_.existingFolders = {"/h/.claude/sessions", "/h/.claude/projects/empty"};
        state_.deniedFolders = {"/h/.claude/projects/locked"};
    }

    void addCopy(const std::string &path, const std::string &text) {
        MirrorState::Entry entry;
        entry.kind = "appendOnly";
        entry.listed = MirrorState::Stat{1, static_cast<std::int64_t>(text.size()), 1700};
        // The copy's own inode, 99, differs from the listed inode, 1, so a metadata check can tell
        // which of the two is reported.
        entry.copy = MirrorState::Copy{static_cast<std::int64_t>(text.size()), 1, 1700, 99, 1700};
        state_.files[path] = entry;
        // Only remembered here; files() writes it, since the place of a copy is known once a table
        // exists.
        copies_.emplace_back(path, text);
    }

    MirrorFileSystem files() {
        auto table = std::make_shared<MirrorTable>(folder_.path(), state_);
        for (const auto &[path, text] : copies_) {
            std::filesystem::create_directories(table->copyFile(path).parent_path());
            MirrorFiles::replace(table->copyFile(path), bytes::fromText(text));
        }
        return MirrorFileSystem(table);
    }

    // Catches MirrorError alone, so another exception still fails the test. If nothing is thrown,
    // the value returned is only a filler: ADD_FAILURE has already failed the test, even where
    // notMirrored was expected.
    static MirrorError::Kind failure(const std::function<void()> &call) {
        try {
            call();
        } catch (const MirrorError &error) {
            return error.kind();
        }
        ADD_FAILURE() << "no MirrorError";
        return MirrorError::Kind::notMirrored;
    }

    testing::TemporaryFolder folder_;
    MirrorState state_;
    std::vector<std::pair<std::string, std::string>> copies_;
};

TEST_F(MirrorFileSystemTest, AnswersEachSituationOfAPath) {
    auto fs = files();
    using Kind = MirrorError::Kind;
    EXPECT_EQ(bytes::toText(fs.read("/h/.claude/projects/p/a.jsonl")), "{\"n\":1}\n");
    // The path is brought to its canonical form before the lookup. Offset 2 skips {" and three
    // bytes follow: n, the quote and the colon.
    EXPECT_EQ(bytes::toText(fs.read("/h/.claude//projects/./p/a.jsonl", 2, 3)), "n\":");
    EXPECT_EQ(fs.metadata("/h/.claude/projects/p/a.jsonl"),
              (FileMetadata{99, 8, date::fromSecondsSince1970(1700)}));
    // A length past the end is cut: from offset 1 only 8 of the 9 bytes remain.
    EXPECT_EQ(bytes::toText(fs.read("/h/.claude/sessions/1.json", 1, 100)), "\"pid\":1}");
    EXPECT_EQ(fs.metadata("/usr/bin/claude")->inode, 7u) << "executables are answered always";

    EXPECT_EQ(failure([&] { fs.read("/h/.claude/projects/p/pending.jsonl"); }), Kind::pending);
    EXPECT_EQ(failure([&] { fs.read("/h/.claude/projects/locked/x.jsonl"); }), Kind::pending);
    // Lies under the root but matches no pattern, so waiting would not help; that separates it
    // from the pending cases above.
    EXPECT_EQ(failure([&] { fs.read("/h/.claude/other.txt"); }), Kind::notMirrored);
    EXPECT_THROW(fs.read("/h/.claude/projects/p/none.jsonl"), SystemError)
        << "after a listing, a file the machine does not list does not exist";
    // Where read throws, metadata gives an empty result, for a missing file and an unmirrored one
    // alike.
    EXPECT_FALSE(fs.metadata("/h/.claude/projects/p/none.jsonl"));
    EXPECT_FALSE(fs.metadata("/h/.claude/other.txt"));

    // Three sources are merged and sorted: "empty" from the existing folders, "locked" from the
    // denied ones, "p" from file paths. Folders carry a trailing slash, files do not.
    EXPECT_EQ(fs.contentsOfDirectory("/h/.claude/projects"),
              (std::vector<std::filesystem::path>{"/h/.claude/projects/empty/",
                                                  "/h/.claude/projects/locked/",
                                                  "/h/.claude/projects/p/"}));
    EXPECT_EQ(fs.contentsOfDirectory("/h/.claude/projects/p"),
              (std::vector<std::filesystem::path>{"/h/.claude/projects/p/a.jsonl",
                                                  "/h/.claude/projects/p/pending.jsonl"}));
    EXPECT_TRUE(fs.contentsOfDirectory("/h/.claude/projects/empty").empty());
    EXPECT_THROW(fs.contentsOfDirectory("/h/.claude/projects/unknown"), MirrorFileSystemError);
    EXPECT_EQ(failure([&] { fs.contentsOfDirectory("/h/.claude/projects/locked"); }),
              Kind::pending);
    EXPECT_EQ(failure([&] { fs.contentsOfDirectory("/elsewhere"); }), Kind::notMirrored);
    EXPECT_EQ(fs.metadata("/h/.claude/projects")->size, 0u);
}

TEST_F(MirrorFileSystemTest, EverythingWaitsForTheFirstListingAndVanishedCopiesArePending) {
    state_.hasCompleteListing = false;
    {
        auto fs = files();
        EXPECT_EQ(failure([&] { fs.read("/h/.claude/projects/p/a.jsonl"); }),
                  MirrorError::Kind::pending);
        EXPECT_EQ(failure([&] { fs.contentsOfDirectory("/h/.claude/projects"); }),
                  MirrorError::Kind::pending);
        EXPECT_TRUE(fs.metadata("/usr/bin/claude"));
    }
    state_.hasCompleteListing = true;
    auto fs = files();
    // The table still records the copy, so only the disk has changed when the read comes.
    std::filesystem::remove_all(folder_.path());
    EXPECT_EQ(failure([&] { fs.read("/h/.claude/projects/p/a.jsonl"); }),
              MirrorError::Kind::pending)
        << "a copy gone from under the mirror reads as not ready, not as missing";
}

TEST(MirrorWatcher, HandsEachSubscriberThePathsUnderItsRootsOnly) {
    auto watcher = std::make_shared<MirrorWatcher>();
    auto changes = watcher->changes({"/h/.claude/"});
    // The second list excludes: a.jsonl lies under "/h" but is missing from the batch below.
    auto events = watcher->events({"/h"}, {"/h/.claude/projects/p"});
    auto everything = watcher->changes({"/"});
    const Date at = date::fromSecondsSince1970(5);
    // "/h/.claudex/c" shares its first letters with the root "/h/.claude/" but is not inside it,
    // so matching has to go by whole path names.
    watcher->announce({"/h/.claude/b", "/h/.claude/projects/p/a.jsonl", "/h/.claudex/c"}, at);
    watcher->announce({}, at);

    std::stop_source drained;
    // With the stop already requested, next() still hands out what is queued and then returns
    // nothing instead of waiting, which ends the loops below.
    drained.request_stop();
    std::vector<std::string> seen;
    while (auto change = changes.next(drained.get_token())) {
        seen.push_back(change->path.string());
        EXPECT_EQ(change->observedAt, at);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"/h/.claude/b", "/h/.claude/projects/p/a.jsonl"}));
    const auto event = events.next(drained.get_token());
    ASSERT_TRUE(event);
    const auto &batch = std::get<FileWatchEvent::Changes>(event->value).changes;
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].path, "/h/.claude/b");
    EXPECT_EQ(batch[1].path, "/h/.claudex/c");
    EXPECT_FALSE(events.next(drained.get_token())) << "one event per announcement";
    int all = 0;
    while (everything.next(drained.get_token())) {
        ++all;
    }
    EXPECT_EQ(all, 3);
}

} // namespace
} // namespace corvane::core
