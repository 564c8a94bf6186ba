/*
 * Checks how the held folder and file lists reach a machine, by running the generated shell
 * scripts in a temporary folder and reading back the two list files. Callers retain, release and
 * mark paths at any time, but a write needs a connect that names a usable runtime folder. A
 * background loop does the writing, so the tests wait for a number of runs or sleeps before they
 * read anything. Both lists draw generations from one counter that starts at the constructor's
 * last argument, which is why the expected numbers run on across them.
 */
#include "CorvaneCore/Remote/Watch/RemoteWatchLists.h"
#include "DatabaseTestSupport.h"
#include "Support/ManualClock.h"
#include "WatchListsTestSupport.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using List = RemoteWatchLists::List;
using testing::fileText;
using testing::InstantClock;
using testing::ScriptMachine;

// Each test gets its own temporary folder, clock and machine. The machine shares the clock, so a
// test can relate the waits the loop asked for to the runs that followed them.
class RemoteWatchListsTest : public ::testing::Test {
protected:
    // The space and the quotes in the name make every script here fail unless it quotes its paths.
    // The folder is not created by the fixture: a test that wants writes to succeed has to make it
    // first.
    std::filesystem::path runtime() const { return folder_.path() / "run 'x'"; }
    std::string dirs() const { return fileText(runtime() / "dirs"); }
    std::string files() const { return fileText(runtime() / "files"); }

    testing::TemporaryFolder folder_;
    std::shared_ptr<InstantClock> clock_ = std::make_shared<InstantClock>();
    std::shared_ptr<ScriptMachine> machine_ =
        std::make_shared<ScriptMachine>(folder_.path() / "work", clock_);
};

TEST_F(RemoteWatchListsTest, TheWriteScriptReplacesTheListsWholeAndSaysSo) {
    std::filesystem::create_directories(runtime());
    // Each entry holds the list, its generation, its paths and the lines to write. The second path
    // has a quote and a space, so the content must survive the shell as well as the folder name.
    const std::vector<RemoteWatchLists::Entry> job{
        {List::dirs, 7, {"/a", "/it's b"}, {"1 /a", "5 /it's b"}},
        {List::files, 8, {}, {}},
    };
    const RemoteRunResult result =
        machine_->runHere(RemoteWatchLists::writeScript(runtime().string(), job));
    EXPECT_EQ(result.exitStatus, 0);
    // An exit status of 0 is not the whole answer: the output must also name each list with the
    // generation the job gave it.
    EXPECT_TRUE(RemoteWatchLists::confirms(bytes::toText(result.output), job));
    EXPECT_EQ(dirs(), "7\n1 /a\n5 /it's b\n");
    EXPECT_EQ(files(), "8\n") << "an empty list is its generation alone";
    // No partly written file may stay behind under a name ending in .part once the script has
    // succeeded.
    for (const auto &entry : std::filesystem::directory_iterator(runtime())) {
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }

    // The script does not create a missing runtime folder. It exits with 3 and prints nothing that
    // would confirm the job.
    const RemoteRunResult gone =
        machine_->runHere(RemoteWatchLists::writeScript((folder_.path() / "gone").string(), job));
    EXPECT_EQ(gone.exitStatus, 3);
    EXPECT_FALSE(RemoteWatchLists::confirms(bytes::toText(gone.output), job));

    struct Case {
        const char *output;
        bool confirms;
    };
    // Order and foreign lines do not matter, but each list needs a whole line of its own: a
    // missing list, another generation (9 for 8), a last line without its newline and a longer
    // word ending in "wrote" are all refused.
    const std::vector<Case> cases{
        {"wrote dirs 7\nwrote files 8\n", true},
        {"noise\nwrote files 8\nwrote dirs 7\n", true},
        {"wrote dirs 7\n", false},
        {"wrote dirs 7\nwrote files 9\n", false},
        {"wrote dirs 7\nwrote files 8", false},
        {"rewrote dirs 7\nwrote files 8\n", false},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(RemoteWatchLists::confirms(test.output, job), test.confirms) << test.output;
    }
}

TEST_F(RemoteWatchListsTest, WritesWhatIsHeldCountingWatchersAndSlowMarks) {
    RemoteWatchLists lists({}, clock_, 100);
    // The result names the paths now held, in cleaned form. "/a/" loses its slash, and a relative
    // path or one with a tab or line break is left out, since the lists and records are made of
    // lines and tab-separated fields.
    EXPECT_EQ(lists.retainFolders({"/a/", "/b", "relative", "/t\tab", "/line\nbreak"}),
              (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(lists.retainFiles({"/f"}), (std::vector<std::string>{"/f"}));
    EXPECT_EQ(machine_->runs(), 0u) << "nothing is written before a connect";
    std::filesystem::create_directories(runtime());
    lists.connected(machine_, runtime().string() + "/");
    machine_->waitForRuns(1);
    // One run writes both lists, and each takes its own generation: 100 for the folders, 101 for
    // the files.
    EXPECT_EQ(dirs(), "100\n1 /a\n1 /b\n");
    EXPECT_EQ(files(), "101\n/f\n");

    // A second watcher of /a and its leaving change nothing on the machine.
    lists.retainFolders({"/a"});
    lists.releaseFolders({"/a/"});
    // The slow mark turns the leading 1 of /b into 5. The file then reads 102, the very next
    // generation, so the second watcher and its leaving used none.
    lists.setSlow("/b", true);
    machine_->waitForRuns(2);
    EXPECT_EQ(dirs(), "102\n1 /a\n5 /b\n");
    EXPECT_TRUE(lists.isSlow("/b"));

    // This drops the last watcher of /a, so the line goes. Releasing a path that was never held is
    // harmless.
    lists.releaseFolders({"/a", "/never"});
    machine_->waitForRuns(3);
    EXPECT_EQ(dirs(), "103\n5 /b\n");
    lists.setSlow("/elsewhere", true);
    lists.setSlow("/b", false);
    machine_->waitForRuns(4);
    EXPECT_EQ(dirs(), "104\n1 /b\n") << "a slow mark outside the list writes nothing";
    lists.releaseFiles({"/f"});
    machine_->waitForRuns(5);
    EXPECT_EQ(files(), "105\n");
    EXPECT_EQ(lists.folders(), (std::set<std::string>{"/b"}));
    EXPECT_TRUE(lists.files().empty());

    // A new connection writes every list that was ever written, so the machine forgets /f.
    std::filesystem::remove(runtime() / "files");
    lists.disconnected();
    lists.connected(machine_, runtime().string());
    machine_->waitForRuns(6);
    EXPECT_EQ(dirs(), "106\n1 /b\n");
    EXPECT_EQ(files(), "107\n");
    EXPECT_EQ(machine_->runs(), 6u);
}

TEST_F(RemoteWatchListsTest, ChangesWithinTheGatheringWaitMakeOneWrite) {
    // This clock moves only when told, which keeps the gathering wait open while the changes are
    // made.
    auto clock = std::make_shared<ManualClock>();
    auto machine = std::make_shared<ScriptMachine>(folder_.path() / "work");
    RemoteWatchLists lists({}, clock, 500);
    std::filesystem::create_directories(runtime());
    lists.connected(machine, runtime().string());
    // The loop must already be asleep here, or the advance below could pass before the wait begins
    // and the test would hang.
    clock->waitForSleepers(1);
    lists.retainFolders({"/b"});
    lists.retainFiles({"/f"});
    lists.retainFolders({"/a"});
    clock->advance(300ms);
    machine->waitForRuns(1);
    // The three changes share one write, and the folders come out sorted, not in the order they
    // were retained.
    EXPECT_EQ(dirs(), "500\n1 /a\n1 /b\n");
    EXPECT_EQ(files(), "501\n/f\n");
    EXPECT_EQ(machine->runs(), 1u);
}

TEST_F(RemoteWatchListsTest, AFailedWriteIsRetriedAfterGrowingWaitsWithNewGenerations) {
    RemoteWatchLists lists({}, clock_, 10);
    lists.retainFolders({"/a"});
    std::filesystem::create_directories(runtime());
    // Five refusals use up generations 10 to 14, so the sixth run, the first to succeed, writes
    // 15.
    machine_->refuseNext(5);
    lists.connected(machine_, runtime().string());
    machine_->waitForRuns(6);
    const std::vector<std::chrono::nanoseconds> slept = clock_->slept();
    // The loop may already have begun another wait after the write that succeeded, so only the
    // first eleven sleeps are compared.
    ASSERT_GE(slept.size(), 11u);
    EXPECT_EQ(std::vector(slept.begin(), slept.begin() + 11),
              (std::vector<std::chrono::nanoseconds>{300ms, 2s, 300ms, 5s, 300ms, 15s, 300ms, 30s,
                                                     300ms, 30s, 300ms}));
    // Before the first run there is one gathering wait. Each retry adds two sleeps, the growing
    // wait and then a fresh gathering wait, giving 1, 3, 5 and so on.
    EXPECT_EQ(machine_->sleptBeforeRun(), (std::vector<std::size_t>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(dirs(), "15\n1 /a\n") << "a generation is never written twice";
}

// A write that finds the runtime folder gone (removed there since the connect) is not tried
// again, nor is a list written for an echo that says the machine lost it, nor for a change:
// each would fail the same way until a connect makes the folder again and writes them.
TEST_F(RemoteWatchListsTest, AWriteThatFindsTheFolderGoneWaitsForTheNextConnect) {
    RemoteWatchLists lists({}, clock_, 20);
    lists.retainFolders({"/a"});
    lists.connected(machine_, runtime().string());
    machine_->waitForRuns(1);
    // Three older echoes in a row would normally cause a rewrite, so this makes sure they do not
    // here.
    for (int tick = 0; tick < 3; ++tick)
        lists.noteEchoed(0, 0);
    lists.retainFolders({"/b"});

    std::filesystem::create_directories(runtime());
    lists.connected(machine_, runtime().string());
    machine_->waitForRuns(2);
    clock_->waitForSleeps(3);
    EXPECT_EQ(dirs(), "21\n1 /a\n1 /b\n") << "the write that failed took one generation";
    EXPECT_EQ(clock_->slept(), (std::vector<std::chrono::nanoseconds>{300ms, 300ms, 300ms}))
        << "no wait for a retry";
    EXPECT_EQ(machine_->runs(), 2u);
}

TEST_F(RemoteWatchListsTest, WithoutARuntimeFolderNothingIsWrittenUntilAConnectGivesOne) {
    RemoteWatchLists lists({}, clock_, 10);
    // A connect without a folder, or with a relative one, leaves the lists held but unwritten. The
    // later write starts at 10, so no generation was spent in between.
    lists.connected(machine_, std::nullopt);
    lists.retainFolders({"/a"});
    lists.connected(machine_, "relative/run");
    lists.retainFiles({"/f"});
    EXPECT_EQ(machine_->runs(), 0u);
    std::filesystem::create_directories(runtime());
    lists.connected(machine_, runtime().string());
    machine_->waitForRuns(1);
    EXPECT_EQ(dirs(), "10\n1 /a\n");
    EXPECT_EQ(files(), "11\n/f\n");
}

TEST_F(RemoteWatchListsTest, EchoedGenerationsVouchForFoldersAndRewriteAListReadAsOlder) {
    RemoteWatchLists lists({}, clock_, 40);
    lists.retainFolders({"/a"});
    std::filesystem::create_directories(runtime());
    lists.connected(machine_, runtime().string());
    // The loop gathers, writes, notes the write and gathers again.
    clock_->waitForSleeps(2);
    ASSERT_EQ(dirs(), "40\n1 /a\n");

    struct Case {
        const char *folder;
        std::uint64_t echoed;
        bool authoritative;
    };
    // A folder is vouched for when it is held and the echo is at least the generation that first
    // carried it. So 39 is too old for /a, 41 is fine, and /b fails at any number because it is
    // not held.
    for (const Case &test : std::vector<Case>{
             {"/a", 39, false}, {"/a", 40, true}, {"/a/", 41, true}, {"/b", 40, false}}) {
        EXPECT_EQ(lists.isAuthoritative(test.folder, test.echoed), test.authoritative)
            << test.folder << " " << test.echoed;
    }

    // The arguments are the echoed generations of the folders and the files. It takes three older
    // echoes in a row to cause a rewrite; the 40 between them resets the count, so the four zeros
    // up to the next check are not enough.
    lists.noteEchoed(0, 0);
    lists.noteEchoed(0, 0);
    lists.noteEchoed(40, 0) /* in step again: the count starts over */;
    lists.noteEchoed(0, 0);
    lists.noteEchoed(0, 0);
    EXPECT_EQ(machine_->runs(), 1u);
    lists.noteEchoed(0, 0);
    machine_->waitForRuns(2);
    EXPECT_EQ(dirs(), "41\n1 /a\n");
    EXPECT_EQ(machine_->script(1).find("files"), std::string::npos)
        << "a list never written is not written again";
    EXPECT_TRUE(lists.isAuthoritative("/a", 40)) << "the folder was first held by 40";
}

} // namespace
} // namespace corvane::core
