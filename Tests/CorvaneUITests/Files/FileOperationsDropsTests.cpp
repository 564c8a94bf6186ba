/*
 * Runs drops through the workspace's file operations on real temporary files, then checks the
 * returned paths, the alert and what is on disk. A drop made with dropFiles stops at a question
 * when names are taken; answerDrop carries on from the stored clash, while performDrop takes the
 * answer up front. The other computer is a fake whose paths also lie under the test's root, so
 * both sides are checked the same way. Its copies can wait on a condition, which lets a test look
 * at a copy while it runs and stop it at a known point.
 */
#include "Files/TrashingWorkspaceFixture.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

namespace fs = std::filesystem;

// Another computer whose files lie in a folder of the test, under their own paths. Its copies
// can be held at the start until the test lets them go; removals there are for good.
class CopyingMachine final : public corvane::testing::FakeProjectFileSystem {
public:
    explicit CopyingMachine(MachineID machine) : FakeProjectFileSystem(std::move(machine)) {}

    std::optional<FileStat> stat(const std::string &path) override {
        std::error_code error;
        // Looks at a link itself, not at what it points to: a link with a missing target still
        // exists, and a link to a folder counts as a regular entry.
        const auto status = fs::symlink_status(path, error);
        if (error || !fs::exists(status))
            return std::nullopt;
        FileStat stat;
        stat.kind = fs::is_directory(status) ? FileStat::Kind::folder : FileStat::Kind::regular;
        return stat;
    }
    FileRemoval removeEntry(const std::string &path) override {
        fs::remove_all(path);
        return FileRemoval{FileRemoval::Kind::deleted, path};
    }
    // Counts the copy, waits while held, then removes the old entry and copies. The first report
    // is made with the lock taken, so the callback must not call hold, release or copiesStarted,
    // which take the same lock.
    FileCopy copyIn(const std::optional<core::FileCopyPlan> &plan, const fs::path &from,
                    const std::string &to, bool replacing, const CopyProgress &progress) override {
        const std::int64_t total = plan ? plan->bytes : 0;
        {
            std::unique_lock guard(lock);
            // Counted before the wait, so a held copy already shows in copiesStarted.
            ++started;
            planned.push_back(plan.has_value());
            if (progress)
                progress(FileCopyProgress{0, total});
            arrived.notify_all();
            // Waiting gives up the lock, so release can take it. When nothing is held the copy
            // passes straight through.
            released.wait(guard, [&] { return !holding; });
        }
        // A stopped copy gives up at its next report, before anything lands.
        if (progress)
            progress(FileCopyProgress{total / 2, total});
        std::optional<FileRemoval> replaced;
        if (fs::exists(fs::symlink_status(to))) {
            if (!replacing)
                throw ProjectFileError::exists();
            // The old entry is gone before the new one is copied, so a failure from here on has to
            // carry this removal along.
            replaced = removeEntry(to);
        }
        // Only a copy that replaced something fails. One to a free name succeeds even while
        // failing is set, which lets a test have one item succeed before another fails.
        if (failing && replaced)
            throw FileCopyFailure(*replaced, ProjectFileError::failed("the disk is full"));
        // The recursive option brings a folder's subfolders along; a single file is copied as it
        // is.
        fs::copy(from, to, fs::copy_options::recursive);
        if (progress)
            progress(FileCopyProgress{total, total});
        return FileCopy{to, replaced};
    }
    // A copy that comes this way has no plan, so it is recorded as false in planned and reports a
    // total of 0.
    FileCopy copyIn(const fs::path &from, const std::string &to, bool replacing,
                    const CopyProgress &progress) override {
        return copyIn(std::nullopt, from, to, replacing, progress);
    }

    void hold() {
        std::lock_guard guard(lock);
        holding = true;
    }
    void release() {
        {
            // The flag changes under the lock so that a copy about to wait cannot miss the change
            // and sleep on.
            std::lock_guard guard(lock);
            holding = false;
        }
        released.notify_all();
    }
    int copiesStarted() {
        std::lock_guard guard(lock);
        return started;
    }

    // One entry for each copy started, in order: true when it came with a plan.
    std::vector<bool> planned;
    // Read without the lock, so set it only while no copy is running.
    bool failing = false;

private:
    std::condition_variable arrived, released;
    bool holding = false;
    int started = 0;
};

// A workspace over a temporary project whose removed entries go to a trash folder of the test,
// with files to drop in a folder beside it and a computer to copy to.
struct DropsFixture : TrashingWorkspaceFixture {
    // Declared before machine, which is built from it.
    MachineID box = MachineID::fromIdentity("box");
    std::shared_ptr<CopyingMachine> machine = std::make_shared<CopyingMachine>(box);

    DropsFixture() {
        // This entry is what makes the computer reachable; a test clears remotes to disconnect it.
        remotes[box.rawValue()] = machine;
        // Copying a file does not create missing parent folders, so the target has to exist
        // beforehand.
        fs::create_directories(root / "box");
    }
    // A test that ends early on a failed ASSERT may leave a copy held; without this it would wait
    // for ever.
    ~DropsFixture() { machine->release(); }
    FileLocation project(const std::string &relative = "") const {
        // An empty name is handled apart because appending it to a path would leave a trailing
        // slash, as in project/.
        return FileLocation{std::nullopt, relative.empty()
                                              ? (root / "project").string()
                                              : (root / "project" / relative).string()};
    }
    FileLocation onBox() const { return FileLocation{box, (root / "box").string()}; }
    fs::path outside(const std::string &name, const std::string &bytes = "x") {
        return write("outside/" + name, bytes);
    }
    std::vector<std::string> drop(std::vector<fs::path> urls, const FileLocation &folder,
                                  bool copying) {
        return run(files.operations().dropFiles(std::move(urls), folder, copying));
    }
    // Null when there is no alert or it is of another kind. The pointer leads into the alert, so
    // copy the clash before the alert is cleared or replaced.
    const DropClash *clash() const {
        if (!files.alert())
            return nullptr;
        const auto *ask = std::get_if<WorkspaceFiles::Alert::ReplaceOnDrop>(&files.alert()->value);
        return ask ? &ask->clash : nullptr;
    }
};

// Names that a shell or an option parser would take apart arrive as they are.
TEST(WorkspaceDrops, CopiesAndMovesFromOutsideKeepEveryName) {
    DropsFixture f;
    // Run by a shell, the third name would create a file called x, which the last check looks for.
    // The line break would split a list of paths kept one to a line.
    const std::vector<std::string> names = {"with space.txt", "it's \"quoted\".md", "$(touch x)",
                                            "-rf", "line\nbreak"};
    std::vector<fs::path> urls;
    std::vector<std::string> expected;
    for (const std::string &name : names) {
        // Each file holds its own name, so contents that end up under another name are noticed.
        urls.push_back(f.outside(name, name));
        expected.push_back(f.project(name).path);
    }
    EXPECT_EQ(f.drop({urls[0], urls[1], urls[2]}, f.project(), true),
              (std::vector<std::string>{expected[0], expected[1], expected[2]}));
    EXPECT_EQ(f.drop({urls[3], urls[4]}, f.project(), false),
              (std::vector<std::string>{expected[3], expected[4]}));
    EXPECT_EQ(f.failure(), "");
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(FileServicesFixture::contents(expected[i]), names[i]) << names[i];
    EXPECT_TRUE(fs::exists(urls[0]));  // copied
    EXPECT_FALSE(fs::exists(urls[3])); // moved
    EXPECT_FALSE(fs::exists(f.root / "project/x"));
}

TEST(WorkspaceDrops, OnlyTheOutermostItemsAreDroppedAndOwnFolderDropsChangeNothingOrNumber) {
    DropsFixture f;
    const fs::path folder = f.outside("docs/a.md");
    const fs::path docs = folder.parent_path();
    // The folder is given twice along with a file inside it. All three come down to one item, so
    // docs is copied once and no numbered second copy appears.
    EXPECT_EQ(f.drop({docs, folder, docs}, f.project(), true),
              std::vector<std::string>{f.project("docs").path});
    EXPECT_TRUE(fs::exists(f.root / "project/docs/a.md"));
    EXPECT_TRUE(f.drop({}, f.project(), true).empty());

    // Moving a file onto the folder it is in does nothing and asks nothing; copying it there
    // makes a numbered copy beside it.
    const fs::path report = f.write("project/report.txt", "r");
    EXPECT_TRUE(f.drop({report}, f.project(), false).empty());
    EXPECT_FALSE(f.files.alert().has_value());
    EXPECT_EQ(f.drop({report}, f.project(), true),
              std::vector<std::string>{f.project("report 2.txt").path});
    EXPECT_FALSE(f.files.alert().has_value());
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/report 2.txt"), "r");
}

TEST(WorkspaceDrops, AFolderIsNeverCopiedOrMovedIntoItself) {
    DropsFixture f;
    f.write("project/src/lib/a.c", "a");
    const fs::path src = f.root / "project/src";
    for (const bool copying : {true, false}) {
        // Clears the failure of the copying round, which would otherwise satisfy the check in the
        // moving round.
        f.files.setAlert(std::nullopt);
        EXPECT_TRUE(f.drop({src}, f.project("src/lib"), copying).empty());
        EXPECT_NE(f.failure(), "") << copying;
        EXPECT_FALSE(fs::exists(f.root / "project/src/lib/src")) << copying;
        EXPECT_EQ(FileServicesFixture::contents(f.root / "project/src/lib/a.c"), "a");
    }
}

// Names in the way raise one question; Replace puts the old entries in the Trash, Keep Both
// gives the dropped ones numbered names.
TEST(WorkspaceDrops, TakenNamesAskOnceAndTheAnswerIsCarriedOut) {
    DropsFixture f;
    const fs::path a = f.outside("a.txt", "new a");
    const fs::path b = f.outside("b.txt", "new b");
    f.write("project/b.txt", "old b");
    const fs::path open = f.write("project/c.txt", "old c");
    const fs::path c = f.outside("c.txt", "new c");
    BufferStore::OpenedFile opened =
        f.run(f.trashingServices.buffers().open(open, Uuid::random(), std::nullopt));
    ASSERT_TRUE(opened.buffer());
    BufferStore::Buffer buffer = *opened.buffer();
    // Editing the open document without saving is what puts c.txt among the unsaved names below.
    buffer->document().setPlainText("edited c");

    EXPECT_TRUE(f.drop({a, b, c}, f.project(), true).empty());
    ASSERT_TRUE(f.clash());
    EXPECT_EQ(f.clash()->taken, (std::vector<std::string>{"b.txt", "c.txt"}));
    EXPECT_EQ(f.clash()->unsaved, std::vector<std::string>{"c.txt"});
    // Counts the names that are taken, not the three files dropped: a.txt is free.
    EXPECT_EQ(f.clash()->subject(), "2 items");
    EXPECT_EQ(f.clash()->machineName, std::nullopt);
    EXPECT_FALSE(fs::exists(f.root / "project/a.txt")); // nothing until answered

    // A copy, because clearing the alert destroys the clash that clash() points to. It is also
    // used for a second answer further down.
    DropClash clash = *f.clash();
    f.files.setAlert(std::nullopt); // as the question does when it goes
    // Only taken names get a number: a.txt keeps its own, while b.txt becomes b 2.txt.
    EXPECT_EQ(f.run(f.files.operations().answerDrop(clash, DropChoice::keepBoth)),
              (std::vector<std::string>{f.project("a.txt").path, f.project("b 2.txt").path,
                                        f.project("c 2.txt").path}));
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/b.txt"), "old b");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/b 2.txt"), "new b");

    // Replacing by a move: the old entry goes to the Trash first, the dropped one takes its
    // place, and the answer no longer matters for a name that is free by now.
    f.trashingServices.buffers().forget(buffer);
    buffer.reset();
    // The first answer copied a.txt here; removing it makes the name free again.
    fs::remove(f.root / "project/a.txt");
    // The same clash can be answered again as a move because the first answer copied and left the
    // files outside in place.
    clash.copying = false;
    EXPECT_EQ(f.run(f.files.operations().answerDrop(clash, DropChoice::replace)).size(), 3u);
    EXPECT_EQ(f.failure(), "");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/b.txt"), "new b");
    EXPECT_EQ(FileServicesFixture::contents(f.trash / "b.txt"), "old b");
    EXPECT_EQ(FileServicesFixture::contents(f.trash / "c.txt"), "old c");
    EXPECT_FALSE(fs::exists(b));
}

TEST(WorkspaceDrops, ANameTakenAfterTheQuestionOrWithoutAnyFreeNumberFailsThatItem) {
    DropsFixture f;
    const fs::path a = f.outside("a.txt", "new a");
    const fs::path b = f.outside("b.txt", "new b");
    f.write("project/b.txt", "old b");
    // No answer is passed, so a taken name is a failure rather than a question. The items go in
    // order, and a.txt, copied before the failure, stays and is returned.
    EXPECT_EQ(f.run(f.files.operations().performDrop({a, b}, f.project(), true, std::nullopt)),
              std::vector<std::string>{f.project("a.txt").path});
    EXPECT_EQ(f.failure(), "\u201cb.txt\u201d could not be copied. there is already an item "
                           "called \u201cb.txt\u201d there. \u201ca.txt\u201d was copied before "
                           "it");
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/b.txt"), "old b");

    f.files.setAlert(std::nullopt);
    // Takes the names b 2.txt to b 100.txt. As b 101.txt is still free, the failure shows that the
    // search stops at 100.
    for (int n = 2; n <= 100; ++n)
        f.write("project/b " + std::to_string(n) + ".txt", "");
    EXPECT_TRUE(
        f.run(f.files.operations().performDrop({b}, f.project(), true, DropChoice::keepBoth))
            .empty());
    EXPECT_NE(f.failure().find("no free name like it was found there"), std::string::npos);
}

// Replacing a folder with something that lies inside it would lose both.
TEST(WorkspaceDrops, AReplacingMoveOfAnItemInsideTheEntryItReplacesIsRefused) {
    DropsFixture f;
    const fs::path inner = f.write("project/sub/docs/docs/keep.md", "keep");
    const fs::path docs = inner.parent_path();
    EXPECT_TRUE(f.run(f.files.operations().performDrop({f.root / "project/sub/docs"},
                                                       f.project("sub"), false,
                                                       DropChoice::replace))
                    .empty()); // its own folder: nothing to do
    // The inner docs would take the name sub/docs, which is the folder it lies in. Putting that
    // folder in the Trash first would take the inner one and keep.md with it.
    EXPECT_TRUE(f.run(f.files.operations().performDrop({docs}, f.project("sub"), false,
                                                       DropChoice::replace))
                    .empty());
    EXPECT_NE(f.failure().find("it is inside the item it would replace"), std::string::npos);
    EXPECT_EQ(FileServicesFixture::contents(inner), "keep");
}

// A replacing copy that fails leaves the entry it was to replace where it was, and no half
// copy beside it.
TEST(WorkspaceDrops, AFailedCopyLeavesTheTargetUntouched) {
    DropsFixture f;
    f.write("project/locked/mine.txt", "mine");
    // Never written, so the copy fails because its source is missing.
    const fs::path gone = f.root / "outside/locked";
    EXPECT_TRUE(
        f.run(f.files.operations().performDrop({gone}, f.project(), true, DropChoice::replace))
            .empty());
    EXPECT_NE(f.failure().find("\u201clocked\u201d could not be copied."), std::string::npos);
    EXPECT_EQ(FileServicesFixture::contents(f.root / "project/locked/mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(f.trash / "locked"));
    // Lists the whole project folder so that a partial copy left under some other name would be
    // found too.
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(f.root / "project"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"locked"});
}

// Copies to another computer: always copies, show a row while they run, and can be stopped.
TEST(WorkspaceDrops, CopiesToAnotherComputerShowARowThatStops) {
    DropsFixture f;
    const fs::path a = f.outside("a.txt", "aaaa");
    const fs::path b = f.outside("b.txt", "bb");
    // A move is asked for, but the target is on another computer, so the file is copied and the
    // original stays.
    EXPECT_EQ(f.drop({a}, f.onBox(), false),
              std::vector<std::string>{(f.root / "box/a.txt").string()});
    EXPECT_TRUE(fs::exists(a)); // never moved to another computer
    EXPECT_EQ(FileServicesFixture::contents(f.root / "box/a.txt"), "aaaa");
    EXPECT_TRUE(f.files.operations().copies().empty());

    // A clash there names the computer and is a copy whatever the drag asked.
    EXPECT_TRUE(f.drop({a, b}, f.onBox(), false).empty());
    ASSERT_TRUE(f.clash());
    EXPECT_TRUE(f.clash()->copying);
    EXPECT_EQ(f.clash()->machineName, "its computer");
    // Only a.txt is taken, as b.txt has not been copied there yet. A single name is quoted where
    // several would be counted.
    EXPECT_EQ(f.clash()->subject(), "\u201ca.txt\u201d");
    f.files.setAlert(std::nullopt);

    // Must come before the drop starts, or the copy could be over before the row is looked at.
    f.machine->hold();
    // The detached task fills these in, so result is read only once finished is true.
    std::optional<std::vector<std::string>> result;
    bool finished = false;
    detach(FileServicesFixture::collect(
               f.files.operations().performDrop({b, a}, f.onBox(), false, DropChoice::replace),
               result, finished),
           "test drop");
    // The count includes the first drop of a.txt, so 2 means that b.txt has started and is now
    // held.
    ASSERT_TRUE(f.until(
        [&] { return f.machine->copiesStarted() == 2 && !f.files.operations().copies().empty(); }));
    ASSERT_EQ(f.files.operations().copies().size(), 1u);
    // Copied, since the row leaves the list when the drop ends and its id is still needed after
    // that.
    const FileOperations::Copying row = f.files.operations().copies().front();
    EXPECT_EQ(row.title, "Copying 2 items to its computer");
    // The total covers both items: 2 bytes of b.txt and 4 of a.txt. It is waited for, as it need
    // not be there when the row appears.
    EXPECT_TRUE(f.until([&] { return f.files.operations().copies().front().total == 6; }));
    EXPECT_TRUE(f.files.operations().isCopyRunning(row.id));
    // The stop has to come before the release. The held copy then meets it at its next report,
    // before it writes anything, and a.txt is never reached.
    f.files.operations().stopCopying(row.id);
    f.machine->release();
    ASSERT_TRUE(f.until([&] { return finished; }));
    EXPECT_TRUE(result->empty());
    EXPECT_FALSE(f.files.alert().has_value()); // a stop shows nothing
    EXPECT_TRUE(f.files.operations().copies().empty());
    EXPECT_FALSE(f.files.operations().isCopyRunning(row.id));
    EXPECT_FALSE(fs::exists(f.root / "box/b.txt"));
    EXPECT_EQ(FileServicesFixture::contents(f.root / "box/a.txt"), "aaaa");
    // One copy from the first drop and the stopped one of b.txt, both with a plan. A third entry
    // would mean the drop went on after the stop.
    EXPECT_EQ(f.machine->planned, (std::vector<bool>{true, true}));
}

TEST(WorkspaceDrops, FailuresOnAnotherComputerSayWhatWasDeletedAndWhatWentBefore) {
    DropsFixture f;
    const fs::path a = f.outside("a.txt", "a");
    const fs::path b = f.outside("b.txt", "b");
    f.write("box/b.txt", "old");
    // Strikes b.txt only: it replaces an entry, while a.txt goes to a free name and succeeds
    // first.
    f.machine->failing = true;
    f.run(f.files.operations().performDrop({a, b}, f.onBox(), true, DropChoice::replace));
    f.machine->failing = false;
    const auto *failed =
        f.files.alert()
            ? std::get_if<WorkspaceFiles::Alert::FailedOnMachine>(&f.files.alert()->value)
            : nullptr;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.userMessage(), "\u201cb.txt\u201d could not be copied.");
    const std::string detail = failed->error.underlyingDescription().value_or("");
    // The old b.txt was deleted for good before the copy failed, so the detail has to name that
    // loss as well as the item already copied.
    EXPECT_NE(detail.find("; the \u201cb.txt\u201d that was there was deleted. \u201ca.txt\u201d "
                          "was copied before it"),
              std::string::npos)
        << detail;
    EXPECT_TRUE(f.files.operations().copies().empty());

    // A computer that is not connected fails the drop before anything is tried.
    f.remotes.clear();
    f.files.setAlert(std::nullopt);
    EXPECT_TRUE(f.drop({a}, f.onBox(), true).empty());
    EXPECT_NE(f.failure().find("\u201ca.txt\u201d could not be copied."), std::string::npos);
}

} // namespace
} // namespace corvane::ui::testing
