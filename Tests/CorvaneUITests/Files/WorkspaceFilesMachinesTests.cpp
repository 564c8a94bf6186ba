/*
 * Checks how a workspace's tabs, tree and root react to the computers they live on, and where a
 * followed link ends up. Two fixtures drive a WorkspaceFiles over fake computers: one adds a
 * machines model fed with published statuses, the other swaps the outward hooks for recorders. A
 * test sets a root, changes a computer or follows a link, lets pending work settle, then reads the
 * workspace's state and the recordings. Both fixtures keep reachable computers in the `remotes`
 * map, so an entry there decides whether a computer's files can be found. Both destroy the
 * workspace before the things it points to.
 */
#include "Files/FakeMachineFiles.h"
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceFilesTesting.h"
#include "Support/FakeProjectFileSystem.h"
#include "WindowModel/RecordedDesktop.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "CorvaneCore/Files/FilePathText.h"

#include "model/Bytes.h"
#include "model/Machine.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

// A computer whose every file holds one line of text; counts how often its files were read or
// looked at.
class TextMachine final : public FakeProjectFileSystem {
public:
    explicit TextMachine(MachineID machine) : FakeProjectFileSystem(std::move(machine)) {}

    // Answers alike for whatever path it is given, so a test can open a file it never set up. This
    // override and `read` add to the same counter, so a test can tell that a file was touched but
    // not by which of the two.
    std::optional<FileStat> stat(const std::string &) override {
        ++looks;
        return regular();
    }
    std::optional<FileReading> read(const std::string &, std::int64_t) override {
        ++looks;
        return FileReading{regular(), bytes::fromText("text\n"), true};
    }

    // Atomic, so that a look made off the test's thread can be counted while the test compares the
    // number.
    std::atomic<int> looks = 0;

private:
    static FileStat regular() {
        FileStat stat;
        stat.kind = FileStat::Kind::regular;
        // The length of "text\n", four letters and the line break, so that a stat and a reading
        // agree about the file.
        stat.size = 5;
        stat.mode = 0644;
        stat.isWritable = true;
        return stat;
    }
};

// A workspace following a machines model whose statuses the test publishes; the studio's files
// answer only while the test offers them.
struct MachinesWorkspace : FileServicesFixture {
    // Order matters from here down, as members are built from top to bottom: the model is given
    // the port, `studioFiles` needs the studio's id, and `files` is filled in only once the model
    // has started.
    FileMachines port;
    MachinesModel machines{port, background};
    Machine studio{"studio-identity", "Studio", "me@studio", "pc", true, {}, Date{}};
    Machine attic{"attic-identity", "Attic", "me@attic", "pc", true, {}, Date{}};
    std::shared_ptr<TextMachine> studioFiles = std::make_shared<TextMachine>(studio.id());
    std::unique_ptr<WorkspaceFiles> files;
    int saved = 0;

    // Sets the root on the studio but leaves `followMachines` to each test, because a connection
    // that exists before that call is treated differently from one that comes after it.
    MachinesWorkspace() {
        machines.start();
        files = std::make_unique<WorkspaceFiles>(nullptr, &background, &machines, &services);
        QObject::connect(files.get(), &WorkspaceFiles::savedStateChanged, [this] { ++saved; });
        files->root().follow(FileLocation{studio.id(), "/srv/app"});
    }
    // The workspace was given a pointer to the model, so it goes first and the model stops after
    // it. Settling comes last, so that work still queued runs out while the members and the base
    // fixture exist.
    ~MachinesWorkspace() {
        files.reset();
        machines.stop();
        settle();
    }

    // Publishes the studio (and the attic, connected) in a state; a connected studio's facts
    // carry the time of its connection.
    void publish(std::optional<int> connectedAt, bool atticToo = false) {
        // Waits for the model to have a feed on the port, since a status published before that
        // would have nobody to go to. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_TRUE(until([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        }));
        std::vector<core::MachineStatus> statuses;
        core::MachineStatus status{studio, core::MachineState::off(), std::nullopt, {}, {}, true};
        // Three states come out of one argument: no value leaves the studio off, 0 connects it
        // without facts, and 10 connects it with facts dated ten seconds after the default Date.
        // The time is what tells one connection from the next.
        if (connectedAt) {
            status.state = core::MachineState::connected();
            if (*connectedAt > 0) {
                status.facts = core::MachineFacts{};
                status.facts->connectedAt = Date{} + std::chrono::seconds(*connectedAt);
            }
        }
        statuses.push_back(status);
        if (atticToo)
            statuses.push_back(
                {attic, core::MachineState::connected(), std::nullopt, {}, {}, true});
        port.publish(statuses);
        // The model takes the statuses in later, so this waits until it shows them: connected or
        // not as asked, and, when connected, facts present for a time above 0 and absent for 0.
        // Settling afterwards lets the workspace react before the test looks.
        ASSERT_TRUE(until([&] {
            return machines.isConnected(studio.id()) == connectedAt.has_value() &&
                   machines.status(studio.id()).has_value() &&
                   (!connectedAt ||
                    machines.status(studio.id())->facts.has_value() == (*connectedAt > 0));
        }));
        settle();
    }
    // Returns once the front editor has stopped loading, which a failed read ends as well as a
    // successful one. With the studio not offered, this is how a test gets a failed tab.
    void open(const std::string &path) {
        files->editorTabs().open(FileLocation{studio.id(), path}, std::nullopt, true);
        ASSERT_TRUE(until([&] {
            return files->editorTabs().frontEditor() &&
                   !files->editorTabs().frontEditor()->isLoading();
        }));
    }
    // Null when there is no tab group or no tab of that path. The result points into the group's
    // own list, so tests call this again after a step that can change the tabs instead of keeping
    // the pointer.
    const EditorTab *tab(const std::string &path) const {
        if (const EditorTabGroup *group = files->editorTabs().tabs())
            for (const EditorTab &editor : group->files)
                if (editor.location.path == path)
                    return &editor;
        return nullptr;
    }
    // Adds or removes the studio's entry without touching its connection, so a computer can be
    // connected and still have no files to give.
    void offer(bool offering) {
        if (offering)
            remotes[studio.id().rawValue()] = studioFiles;
        else
            remotes.erase(studio.id().rawValue());
    }
};

// A computer that connects anew has its failed tabs read again under new ids and its buffers
// looked at at once; one already connected when the workspace began following is not, and a
// computer going away touches nothing.
TEST(WorkspaceFilesMachines, ANewConnectionReadsTheComputersFailedTabsAgainAndChecksItsBuffers) {
    MachinesWorkspace w;
    // Connected before the workspace follows the model, so this connection is the known starting
    // point and not a new one.
    w.publish(10);
    w.files->root().followMachines(w.machines);
    w.offer(true);
    w.open("/srv/app/open.txt");
    w.offer(false);
    w.open("/srv/app/failed.txt");
    const EditorTab *failed = w.tab("/srv/app/failed.txt");
    ASSERT_TRUE(failed && failed->hasFailed());
    // Copied out, because the later checks compare ids after the tab behind `failed` may have been
    // replaced.
    const Uuid failedId = failed->id;
    ASSERT_TRUE(w.tab("/srv/app/open.txt") && w.tab("/srv/app/open.txt")->buffer());
    w.files->finders().setLineRequest(
        WorkspaceFinders::LineRequest{core::TextLocation{2}, failedId, 7});

    // Another computer connecting, and the studio going away, read nothing again.
    w.publish(10, true);
    // In the step before, the studio kept its time of 10 and so its connection; now it has none.
    // Neither may give the failed tab a new id or drop the line asked of it.
    w.publish(std::nullopt, true);
    EXPECT_EQ(w.tab("/srv/app/failed.txt")->id, failedId);
    ASSERT_TRUE(w.files->finders().lineRequest());
    const int looks = w.studioFiles->looks;

    // Offered before the new connection is published, since the failed tab is read as soon as that
    // arrives and would fail again without files. The time goes from 10 to 20, with the studio off
    // in between.
    w.offer(true);
    w.publish(20, true);
    const EditorTab *again = w.tab("/srv/app/failed.txt");
    ASSERT_TRUE(again);
    EXPECT_NE(again->id, failedId) << "a new id: its views show it loading afresh";
    EXPECT_FALSE(w.files->finders().lineRequest()) << "the line asked of the failed tab is dropped";
    ASSERT_TRUE(w.until([&] {
        const EditorTab *now = w.tab("/srv/app/failed.txt");
        return now && now->buffer();
    }));
    EXPECT_EQ(w.tab("/srv/app/failed.txt")->buffer()->text(), "text\n");
    // One look more could be the failed tab's own read, so at least two are asked for before the
    // open buffer counts as checked.
    EXPECT_TRUE(w.until([&] { return w.studioFiles->looks > looks + 1; }))
        << "the open buffer looked at its file too";

    // Facts arriving for a connection first seen without them make it new once more.
    w.offer(false);
    // The studio is not offered, so this tab fails to load and is a candidate for reading again.
    // Marking it unread then holds it back, although it has failed.
    w.open("/srv/app/later.txt");
    const Uuid later = w.tab("/srv/app/later.txt")->id;
    w.files->editorTabs().unread.insert(later);
    w.publish(std::nullopt);
    // Connected with no facts: a new connection after the studio was off, yet the unread tab keeps
    // its id.
    w.publish(0);
    EXPECT_EQ(w.tab("/srv/app/later.txt")->id, later) << "an unread tab is read when shown";
    w.files->editorTabs().unread.erase(later);
    w.offer(true);
    // The studio is still connected and only its facts are new, now with a time. With the unread
    // mark gone, this alone has to bring the second reading.
    w.publish(30);
    EXPECT_NE(w.tab("/srv/app/later.txt")->id, later);
}

// A removed computer takes out its tabs, trees, compare sheet and the state waiting for it; this
// computer's tabs stay.
TEST(WorkspaceFilesMachines, ARemovedComputerTakesEverythingOfItsOut) {
    MachinesWorkspace w;
    w.files->root().followMachines(w.machines);
    w.offer(true);
    w.publish(10);
    w.open("/srv/app/a.txt");
    w.open("/srv/app/b.txt");
    w.files->setPanelVisible(true);
    // Gives the root the studio's files directly. Together with the visible panel this makes the
    // tree that the removal has to take out again; without it the checks on the tree would prove
    // nothing.
    w.files->root().machineAnswered(w.studio.id(), w.studioFiles);
    w.settle();
    // Seeds state that waits for roots not shown yet: one entry of the studio and one whose key
    // names no computer, which stands for this one. The removal has to pick by computer, so two
    // entries must become one and the one under "/here" must be left.
    WorkspaceFilesTesting::restoredFiles(*w.files)[FileKey{w.studio.id(), "/srv/other"}] =
        WorkspaceFiles::RestoredTabs{FileLocation{w.studio.id(), "/srv/other"}, {"/srv/other/x"}};
    WorkspaceFilesTesting::restoredFiles(*w.files)[FileKey{std::nullopt, "/here"}] =
        WorkspaceFiles::RestoredTabs{FileLocation{std::nullopt, "/here"}, {"/here/y"}};
    WorkspaceFilesTesting::restoredExpansion(*w.files)[FileKey{w.studio.id(), "/srv/other"}] = {
        FileLocation{w.studio.id(), "/srv/other"}, {"/srv/other/sub"}};
    // The compare sheet holds a buffer of its own, so closing the tab of "a.txt" would not by
    // itself end the comparison.
    w.files->editorTabs().setComparing(w.tab("/srv/app/a.txt")->buffer()->shared_from_this());
    ASSERT_TRUE(w.files->tree());
    ASSERT_FALSE(WorkspaceFilesTesting::trees(*w.files).empty());
    ASSERT_EQ(w.machines.removalHandlers.size(), 1u);
    // Reset right before the removal, so that the signals sent by the setup do not count towards
    // the check at the end.
    w.saved = 0;

    w.run(w.machines.remove(w.studio.id(), false));
    EXPECT_FALSE(w.tab("/srv/app/a.txt"));
    EXPECT_FALSE(w.tab("/srv/app/b.txt"));
    EXPECT_FALSE(w.files->editorTabs().comparing());
    EXPECT_TRUE(WorkspaceFilesTesting::trees(*w.files).empty());
    EXPECT_FALSE(w.files->tree());
    EXPECT_EQ(WorkspaceFilesTesting::restoredFiles(*w.files).size(), 1u);
    EXPECT_TRUE(
        WorkspaceFilesTesting::restoredFiles(*w.files).contains(FileKey{std::nullopt, "/here"}));
    EXPECT_TRUE(WorkspaceFilesTesting::restoredExpansion(*w.files).empty());
    EXPECT_TRUE(w.store().buffers().empty()) << "the store forgets the computer's buffers";
    EXPECT_GE(w.saved, 1);

    // Stopping must take the handler off the model again, or the model would keep calling into a
    // workspace that no longer follows it. After that, two calls to follow must leave one handler,
    // not two.
    w.files->root().stopFollowingMachines();
    EXPECT_TRUE(w.machines.removalHandlers.empty());
    w.files->root().followMachines(w.machines);
    w.files->root().followMachines(w.machines);
    EXPECT_EQ(w.machines.removalHandlers.size(), 1u) << "following again registers once";
}

// A computer that connected again hands its file system to the shown tree, in place of the one
// the root held: the tree watches again and reads what it missed.
TEST(WorkspaceFilesMachines, AComputerAnsweringAgainHandsItsNewFileSystemToTheShownTree) {
    MachinesWorkspace w;
    w.files->setPanelVisible(true);
    w.files->root().machineAnswered(w.studio.id(), w.studioFiles);
    w.settle();
    ASSERT_TRUE(w.files->tree());
    // A second object for the same computer, so the pointer comparisons below can tell the new
    // file system from the old.
    const auto again = std::make_shared<TextMachine>(w.studio.id());
    w.files->root().machineAnswered(w.studio.id(), again);
    w.settle();
    EXPECT_EQ(w.files->root().fileSystem(), again);
    EXPECT_EQ(w.files->tree()->fileSystem(), again);
    // The attic answers with `studioFiles`, which is not what the root holds by now, so an answer
    // wrongly accepted would show as a changed pointer.
    w.files->root().machineAnswered(w.attic.id(), w.studioFiles);
    EXPECT_EQ(w.files->root().fileSystem(), again) << "another computer's answer is not the root's";
}

// Coming back to a computer's root shown before takes its kept tree's file system at once,
// without waiting for the computer; a root there never shown waits for it.
TEST(WorkspaceFilesMachines, ARootShownBeforeTakesItsKeptTreesFileSystemAtOnce) {
    MachinesWorkspace w;
    w.files->setPanelVisible(true);
    w.files->root().machineAnswered(w.studio.id(), w.studioFiles);
    w.settle();
    ASSERT_TRUE(w.files->tree());
    // Leaves the studio for no root at all, which takes the file system and the tree out of view.
    // The tree made above is kept aside, and the next follow finds it there.
    w.files->root().follow(std::nullopt, std::string("No folder"));
    EXPECT_FALSE(w.files->root().hasFileSystem());
    EXPECT_FALSE(w.files->tree());

    // The result of `follow` tells whether a file system still has to be asked for. It is false
    // here although `remotes` never had the studio, so the files can only have come from the kept
    // tree. For "/srv/other" below, no tree was kept and the result is true.
    EXPECT_FALSE(w.files->root().follow(FileLocation{w.studio.id(), "/srv/app"}));
    EXPECT_EQ(w.files->root().fileSystem(), w.studioFiles);
    ASSERT_TRUE(w.files->tree());
    EXPECT_EQ(w.files->tree()->fileSystem(), w.studioFiles);
    EXPECT_EQ(w.files->root().problem(), std::nullopt);

    EXPECT_TRUE(w.files->root().follow(FileLocation{w.studio.id(), "/srv/other"}));
    EXPECT_FALSE(w.files->root().hasFileSystem());
    EXPECT_FALSE(w.files->tree());
}

// A root on a computer counts as asking for its file system until the lookup answers, whatever
// it answers; following it again, also written with a trailing "/", asks again while it has none.
// An answer for a location that is no longer the root is dropped.
TEST(WorkspaceFilesMachines, ARootOnAComputerAsksUntilTheLookupAnswersAndAgainWhileItHasNone) {
    // The fixture's constructor has already followed "/srv/app" and the studio is not offered, so
    // the root starts out asking. The answers are then handed in through `found`.
    MachinesWorkspace w;
    WorkspaceRoot &root = w.files->root();
    EXPECT_TRUE(root.isAskingForFileSystem()) << "from the first follow";
    EXPECT_TRUE(root.follow(FileLocation{w.studio.id(), "/srv/app/"}));
    EXPECT_EQ(root.location()->path, "/srv/app") << "the same root";
    // A usable file system, but for another folder of the same computer: the location has to match
    // as well, so the root goes on asking.
    root.found(w.studioFiles, FileLocation{w.studio.id(), "/srv/elsewhere"});
    EXPECT_TRUE(root.isAskingForFileSystem());
    EXPECT_FALSE(root.hasFileSystem());

    root.found(nullptr, FileLocation{w.studio.id(), "/srv/app"});
    EXPECT_FALSE(root.isAskingForFileSystem()) << "answered, with nothing";
    EXPECT_TRUE(root.follow(FileLocation{w.studio.id(), "/srv/app"})) << "so it is asked again";
    EXPECT_FALSE(root.isAskingForFileSystem()) << "the same root's mark stays as it is";
    root.found(w.studioFiles, FileLocation{w.studio.id(), "/srv/app"});
    EXPECT_TRUE(root.hasFileSystem());
    // With a file system in hand the same root has nothing left to ask, so the result turns from
    // true to false, with the trailing "/" making no difference.
    EXPECT_FALSE(root.follow(FileLocation{w.studio.id(), "/srv/app/"}));
}

using Destination = WorkspaceFiles::Destination;
using OpenRequest = EditorTabs::OpenRequest;

// ---- Links followed ----

// A workspace over this computer's temporary folder and the studio, where "/srv/app/readme.md",
// "/srv/app/main.c", "/home/ada/notes.md" and the folders "/srv/app/docs" and "/srv/site" are.
// Links leave through the window's own carrier onto a recorded desktop; the copies, the computers
// they are reported on and the beeps are recorded.
struct LinkWorkspace : FileServicesFixture {
    MachineID studio = *MachineID::fromRawValue("0123456789ab");
    MachineID attic = *MachineID::fromRawValue("ba9876543210");
    std::shared_ptr<TextMachine> studioFiles = std::make_shared<TextMachine>(studio);
    // Comes before `desktop`, which is built from it, so what leaves through the carrier and what
    // the copy hook takes can land in one list.
    std::vector<std::string> copied;
    RecordedDesktop desktop{copied};
    std::vector<std::optional<MachineID>> reported;
    int beeps = 0;
    std::unique_ptr<WorkspaceFiles> files;

    // The studio's entries and its place in `remotes` are set before the workspace exists, and the
    // hooks before they are moved into it. The attic gets no entry, so it is a computer whose
    // files cannot be found.
    LinkWorkspace() {
        studioFiles->entries = {{"/srv/app/readme.md", FileStat::Kind::regular},
                                {"/srv/app/main.c", FileStat::Kind::regular},
                                {"/home/ada/notes.md", FileStat::Kind::regular},
                                {"/srv/app/docs", FileStat::Kind::folder},
                                {"/srv/site", FileStat::Kind::folder}};
        remotes[studio.rawValue()] = studioFiles;
        WorkspaceFiles::Hooks hooks;
        hooks.copyToPasteboard = [this](const std::string &text) { copied.push_back(text); };
        hooks.beep = [this] { ++beeps; };
        // Links to the outside go this way. The `openExternally` hook below writes "opened "
        // before its path, so a recorded entry also shows which of the two ways was taken.
        hooks.carryOutside = desktop.carrier();
        // Nothing here may reach the real desktop.
        hooks.openExternally = [this](const std::filesystem::path &url) {
            desktop.opened.push_back("opened " + url.string());
            return true;
        };
        hooks.revealExternally = [this](const std::filesystem::path &url) {
            desktop.revealed.push_back(url);
            return true;
        };
        files = std::make_unique<WorkspaceFiles>(nullptr, &background, nullptr, &services,
                                                 std::move(hooks));
        QObject::connect(
            files.get(), &WorkspaceFiles::pathCopied,
            [this](const std::optional<MachineID> &machine) { reported.push_back(machine); });
    }
    // The hooks and the signal handler capture this fixture, so the workspace that calls them is
    // destroyed first, and the queued work is run out after it.
    ~LinkWorkspace() {
        files.reset();
        settle();
    }

    void rootHere() { files->root().follow(root, std::nullopt); }
    // A root on a computer, with its file system when that computer is the studio.
    void rootOn(const MachineID &machine) {
        // For a computer other than the studio nothing is reported as found, which leaves a root
        // that has a location but no file system.
        const FileLocation location{machine, "/srv/app"};
        files->root().follow(location);
        if (machine == studio)
            files->root().found(studioFiles, location);
    }
    // Opens through the store and not through the tabs, so no open request is left behind to be
    // mistaken for the link's. It checks with EXPECT because a function with a result cannot use
    // ASSERT; on failure it returns null, which callers have to test.
    BufferStore::Buffer openOnStudio(const std::string &path) {
        BufferStore::OpenedFile opened =
            run(store().open(FileLocation{studio, path}, Uuid::random(), std::nullopt));
        const BufferStore::Buffer *buffer = opened.buffer();
        EXPECT_TRUE(buffer) << path;
        return buffer ? *buffer : nullptr;
    }
    std::optional<std::string> openedPath() const {
        const auto &request = files->editorTabs().openRequest();
        return request ? std::optional(request->file.path) : std::nullopt;
    }
    // Copies the list under the lock, because a look-up may be adding to it on another thread.
    std::vector<std::string> peeked() {
        std::lock_guard guard(studioFiles->lock);
        return studioFiles->peeked;
    }
};

std::string fileURL(const std::filesystem::path &path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

// Being under the root is decided by whole folder names: "/srv/application" begins with the text
// "/srv/app" but lies beside it. `go` reports success in each case, since a path copied instead of
// shown has been dealt with too.
TEST(WorkspaceLinks, AFolderIsShownInThePanelOnlyAtOrUnderTheRootOnItsOwnComputer) {
    enum class Root { studio, attic, none };
    struct Case {
        std::string name;
        Root root;
        bool seenOnStudio;
        std::string path;
        std::optional<std::string> revealed;
    } cases[] = {
        {"the root itself", Root::studio, true, "/srv/app", "/srv/app"},
        {"a folder under it", Root::studio, true, "/srv/app/docs/", "/srv/app/docs"},
        // A path of no computer named is one of the root's computer.
        {"a folder of the root's computer", Root::studio, false, "/srv/app/docs", "/srv/app/docs"},
        {"a folder beside it, its name longer", Root::studio, true, "/srv/application/",
         std::nullopt},
        {"the root on another computer", Root::attic, true, "/srv/app/docs", std::nullopt},
        {"no root", Root::none, true, "/srv/app/docs", std::nullopt},
        {"no root, no computer", Root::none, false, "/srv/app/docs", std::nullopt},
    };
    for (const Case &c : cases) {
        // A new workspace for each case, so that the request count, the copies and the panel's
        // state start from nothing.
        LinkWorkspace w;
        if (c.root != Root::none)
            w.rootOn(c.root == Root::studio ? w.studio : w.attic);
        const auto machine = c.seenOnStudio ? std::optional(w.studio) : std::nullopt;
        EXPECT_TRUE(w.files->go({Destination::RevealInPanel{c.path}}, machine)) << c.name;
        EXPECT_EQ(w.files->isPanelVisible(), c.revealed.has_value()) << c.name;
        EXPECT_EQ(w.files->wantsPanelFocus(), c.revealed.has_value()) << c.name;
        EXPECT_EQ(w.files->folderRevealRequest(), c.revealed ? 1 : 0) << c.name;
        if (c.revealed) {
            EXPECT_EQ(w.files->folderToReveal(), std::filesystem::path(*c.revealed)) << c.name;
            EXPECT_TRUE(w.copied.empty()) << c.name;
        } else {
            // Shown nowhere: the path is copied, on the computer it was seen on.
            EXPECT_EQ(w.copied, std::vector{core::FilePathText::trimmed(c.path)}) << c.name;
            EXPECT_EQ(w.reported, std::vector{machine}) << c.name;
        }
        EXPECT_TRUE(w.desktop.untouched()) << c.name;
    }
}

TEST(WorkspaceLinks, AFolderOfThisComputerIsShownInThePanelUnderARootHere) {
    LinkWorkspace w;
    std::filesystem::create_directories(w.root / "src");
    w.rootHere();
    EXPECT_TRUE(w.files->go({Destination::RevealInPanel{(w.root / "src").string()}}, std::nullopt));
    EXPECT_TRUE(w.files->isPanelVisible());
    EXPECT_EQ(w.files->folderToReveal(), w.root / "src");
    EXPECT_TRUE(w.copied.empty());
}

TEST(WorkspaceLinks, AFileHereOpensInTheEditorUnderARootHereAndOtherwiseInItsApplication) {
    enum class Root { here, studio, none };
    struct Case {
        std::string name;
        Root root;
        bool edits;
    } cases[] = {
        {"a root here", Root::here, true},
        // A session whose folder moved has no root.
        {"no root", Root::none, false},
        {"the root on a computer", Root::studio, false},
    };
    for (const Case &c : cases) {
        LinkWorkspace w;
        const std::filesystem::path notes = w.write("notes.md", "one\ntwo\n");
        if (c.root == Root::here)
            w.rootHere();
        else if (c.root == Root::studio)
            w.rootOn(w.studio);
        EXPECT_TRUE(w.files->go({Destination::Editor{notes, core::TextLocation{2}}}, std::nullopt))
            << c.name;
        if (c.edits) {
            EXPECT_EQ(w.files->editorTabs().openRequest(),
                      (OpenRequest{FileLocation{std::nullopt, notes.string()},
                                   core::TextLocation{2}, true}))
                << c.name;
            EXPECT_TRUE(w.desktop.untouched()) << c.name;
        } else {
            EXPECT_FALSE(w.files->editorTabs().openRequest()) << c.name;
            EXPECT_EQ(w.desktop.opened, std::vector{fileURL(notes)}) << c.name;
        }
    }
}

// The link is trimmed, then its query and fragment are split off and the path is decoded:
// "other.md?plain=1#top" opens "other.md", and "sp%20ace.md" opens "sp ace.md". A fragment is
// returned only when the link leads to the previewed file itself. Web links go to the desktop,
// while "ftp:", a bare query and a missing file beep.
TEST(WorkspaceLinks, APreviewLinkHereScrollsWithinItsFileOrOpensWhatItNames) {
    struct Case {
        std::string link;
        std::optional<std::string> fragment;
        std::optional<std::string> opened;
        std::vector<std::string> desktop;
        int beeps;
    } cases[] = {
        {"guide.md#usage", "usage", std::nullopt, {}, 0},
        {" ./guide.md ", std::nullopt, std::nullopt, {}, 0},
        // Through a symbolic link it is the same file.
        {"alias.md#usage", "usage", std::nullopt, {}, 0},
        {"other.md?plain=1#top", std::nullopt, "other.md", {}, 0},
        {"sp%20ace.md", std::nullopt, "sp ace.md", {}, 0},
        {"https://example.com/a", std::nullopt, std::nullopt, {"https://example.com/a"}, 0},
        {"ftp://example.com/a", std::nullopt, std::nullopt, {}, 1},
        {"?only=1", std::nullopt, std::nullopt, {}, 1},
        {"missing.md", std::nullopt, std::nullopt, {}, 1},
    };
    for (const Case &c : cases) {
        LinkWorkspace w;
        const std::filesystem::path guide = w.write("guide.md", "# Guide\n");
        w.write("other.md", "other\n");
        w.write("sp ace.md", "spaced\n");
        std::filesystem::create_symlink("guide.md", w.root / "alias.md");
        w.rootHere();
        const BufferStore::Buffer buffer = w.open(guide);
        ASSERT_TRUE(buffer) << c.link;
        EXPECT_EQ(w.files->openPreviewLink(c.link, *buffer), c.fragment) << c.link;
        w.settle();
        EXPECT_EQ(w.openedPath(),
                  c.opened ? std::optional((w.root / *c.opened).string()) : std::nullopt)
            << c.link;
        EXPECT_EQ(w.desktop.opened, c.desktop) << c.link;
        EXPECT_EQ(w.beeps, c.beeps) << c.link;
    }
}

// Relative links start from the folder of the previewed file: from "/srv/app/readme.md", "../site"
// is "/srv/site", which lies outside the root and is therefore copied. In "m%61in.c" the "%61" is
// an "a", and ":3" at the end of "main.c:3" is a line.
TEST(WorkspaceLinks, APreviewLinkOnAComputerIsLookedUpThereAndOpenedShownOrCopied) {
    enum class Root { studio, attic };
    enum class Studio { answers, gone, unreachable };
    struct Case {
        std::string link;
        Root root;
        Studio studio;
        std::optional<std::string> fragment;
        std::optional<std::string> opened;
        std::optional<std::string> revealed;
        std::optional<std::string> copied;
        int beeps;
    } cases[] = {
        {"main.c:3", Root::studio, Studio::answers, {}, "/srv/app/main.c", {}, {}, 0},
        {"file:///srv/app/m%61in.c",
         Root::studio,
         Studio::answers,
         {},
         "/srv/app/main.c",
         {},
         {},
         0},
        {"./docs/", Root::studio, Studio::answers, {}, {}, "/srv/app/docs", {}, 0},
        {"../site", Root::studio, Studio::answers, {}, {}, {}, "/srv/site", 0},
        {"~/notes.md", Root::studio, Studio::answers, {}, "/home/ada/notes.md", {}, {}, 0},
        {"readme.md#setup", Root::studio, Studio::answers, "setup", {}, {}, {}, 0},
        {"?plain=1#setup", Root::studio, Studio::answers, "setup", {}, {}, {}, 0},
        // Not the root's computer: "~" is that computer's home, and files there are copied.
        {"~/notes.md", Root::attic, Studio::answers, {}, {}, {}, "/home/ada/notes.md", 0},
        {"nowhere.md", Root::studio, Studio::answers, {}, {}, {}, {}, 1},
        {"ftp://example.com/a", Root::studio, Studio::answers, {}, {}, {}, {}, 1},
        {"main.c", Root::studio, Studio::gone, {}, {}, {}, {}, 1},
        // The path still serves the user.
        {"main.c", Root::studio, Studio::unreachable, {}, {}, {}, "/srv/app/main.c", 0},
    };
    for (const Case &c : cases) {
        LinkWorkspace w;
        const std::string name = c.link + (c.root == Root::attic ? " (root elsewhere)" : "") +
                                 (c.studio == Studio::gone          ? " (gone)"
                                  : c.studio == Studio::unreachable ? " (unreachable)"
                                                                    : "");
        w.rootOn(c.root == Root::studio ? w.studio : w.attic);
        const BufferStore::Buffer buffer = w.openOnStudio("/srv/app/readme.md");
        ASSERT_TRUE(buffer) << name;
        // Taken away only after the buffer was opened, which needed the computer. Gone means no
        // file system can be found, which ends in a beep; unreachable means there is one but
        // looking at a path fails, and then the path is copied.
        if (c.studio == Studio::gone)
            w.remotes.clear();
        w.studioFiles->peekFails = c.studio == Studio::unreachable;
        EXPECT_EQ(w.files->openPreviewLink(c.link, *buffer), c.fragment) << name;
        // `openPreviewLink` returns before the look-up on the computer is done, so the outcome can
        // be read only after settling. Only the fragment is known at once.
        w.settle();
        const auto &request = w.files->editorTabs().openRequest();
        EXPECT_EQ(request ? std::optional(request->file) : std::nullopt,
                  c.opened ? std::optional(FileLocation{w.studio, *c.opened}) : std::nullopt)
            << name;
        if (request && c.link == "main.c:3") {
            EXPECT_EQ(request->location, core::TextLocation{3}) << name;
        }
        EXPECT_EQ(w.files->folderToReveal(),
                  c.revealed ? std::optional(std::filesystem::path(*c.revealed)) : std::nullopt)
            << name;
        EXPECT_EQ(w.copied, c.copied ? std::vector{*c.copied} : std::vector<std::string>{}) << name;
        if (c.copied) {
            EXPECT_EQ(w.reported, std::vector<std::optional<MachineID>>{w.studio}) << name;
        }
        EXPECT_EQ(w.beeps, c.beeps) << name;
        EXPECT_TRUE(w.desktop.untouched()) << name;
        if (c.fragment) {
            EXPECT_TRUE(w.peeked().empty()) << name << ": a link into the file itself";
        }
    }
}

TEST(WorkspaceLinks, APreviewLinkOnAComputerGivesWayToTheNextLinkClicked) {
    LinkWorkspace w;
    w.rootOn(w.studio);
    const BufferStore::Buffer buffer = w.openOnStudio("/srv/app/readme.md");
    ASSERT_TRUE(buffer);
    // The first look-up is still on its way when the second link is clicked.
    EXPECT_EQ(w.files->openPreviewLink("main.c", *buffer), std::nullopt);
    // Clicked without settling in between, so two look-ups overlap. Only the second may act:
    // "main.c" must leave no open request, and the link given up must not beep either.
    EXPECT_EQ(w.files->openPreviewLink("docs", *buffer), std::nullopt);
    w.settle();
    EXPECT_FALSE(w.files->editorTabs().openRequest());
    EXPECT_EQ(w.files->folderToReveal(), std::filesystem::path("/srv/app/docs"));
    EXPECT_EQ(w.beeps, 0);
}

} // namespace
} // namespace corvane::ui::testing
