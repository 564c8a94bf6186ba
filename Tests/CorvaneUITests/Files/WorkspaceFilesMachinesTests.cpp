#include "Files/FakeMachineFiles.h"
#include "Files/FileServicesFixture.h"
#include "Files/WorkspaceFilesTesting.h"
#include "Support/FakeProjectFileSystem.h"

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Machines/MachinesModel.h"

#include "model/Bytes.h"
#include "model/Machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {
namespace {

// A computer whose every file holds one line of text; counts how often its files were read or
// looked at.
class TextMachine final : public FakeProjectFileSystem {
public:
    explicit TextMachine(MachineID machine) : FakeProjectFileSystem(std::move(machine)) {}

    std::optional<FileStat> stat(const std::string &) override {
        ++looks;
        return regular();
    }
    std::optional<FileReading> read(const std::string &, std::int64_t) override {
        ++looks;
        return FileReading{regular(), bytes::fromText("text\n"), true};
    }

    std::atomic<int> looks = 0;

private:
    static FileStat regular() {
        FileStat stat;
        stat.kind = FileStat::Kind::regular;
        stat.size = 5;
        stat.mode = 0644;
        stat.isWritable = true;
        return stat;
    }
};

// A workspace following a machines model whose statuses the test publishes; the studio's files
// answer only while the test offers them.
struct MachinesWorkspace : FileServicesFixture {
    FileMachines port;
    MachinesModel machines{port, background};
    Machine studio{"studio-identity", "Studio", "me@studio", "pc", true, {}, Date{}};
    Machine attic{"attic-identity", "Attic", "me@attic", "pc", true, {}, Date{}};
    std::shared_ptr<TextMachine> studioFiles = std::make_shared<TextMachine>(studio.id());
    std::unique_ptr<WorkspaceFiles> files;
    int saved = 0;

    MachinesWorkspace() {
        machines.start();
        files = std::make_unique<WorkspaceFiles>(nullptr, &background, &machines, &services);
        QObject::connect(files.get(), &WorkspaceFiles::savedStateChanged, [this] { ++saved; });
        files->root().follow(FileLocation{studio.id(), "/srv/app"});
    }
    ~MachinesWorkspace() {
        files.reset();
        machines.stop();
        settle();
    }

    // Publishes the studio (and the attic, connected) in a state; a connected studio's facts
    // carry the time of its connection.
    void publish(std::optional<int> connectedAt, bool atticToo = false) {
        ASSERT_TRUE(until([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        }));
        std::vector<core::MachineStatus> statuses;
        core::MachineStatus status{studio, core::MachineState::off(), std::nullopt, {}, {}, true};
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
        ASSERT_TRUE(until([&] {
            return machines.isConnected(studio.id()) == connectedAt.has_value() &&
                   machines.status(studio.id()).has_value() &&
                   (!connectedAt ||
                    machines.status(studio.id())->facts.has_value() == (*connectedAt > 0));
        }));
        settle();
    }
    void open(const std::string &path) {
        files->editorTabs().open(FileLocation{studio.id(), path}, std::nullopt, true);
        ASSERT_TRUE(until([&] {
            return files->editorTabs().frontEditor() &&
                   !files->editorTabs().frontEditor()->isLoading();
        }));
    }
    const EditorTab *tab(const std::string &path) const {
        if (const EditorTabGroup *group = files->editorTabs().tabs())
            for (const EditorTab &editor : group->files)
                if (editor.location.path == path)
                    return &editor;
        return nullptr;
    }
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
    w.publish(10);
    w.files->root().followMachines(w.machines);
    w.offer(true);
    w.open("/srv/app/open.txt");
    w.offer(false);
    w.open("/srv/app/failed.txt");
    const EditorTab *failed = w.tab("/srv/app/failed.txt");
    ASSERT_TRUE(failed && failed->hasFailed());
    const Uuid failedId = failed->id;
    ASSERT_TRUE(w.tab("/srv/app/open.txt") && w.tab("/srv/app/open.txt")->buffer());
    w.files->finders().setLineRequest(
        WorkspaceFinders::LineRequest{core::TextLocation{2}, failedId, 7});

    // Another computer connecting, and the studio going away, read nothing again.
    w.publish(10, true);
    w.publish(std::nullopt, true);
    EXPECT_EQ(w.tab("/srv/app/failed.txt")->id, failedId);
    ASSERT_TRUE(w.files->finders().lineRequest());
    const int looks = w.studioFiles->looks;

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
    EXPECT_TRUE(w.until([&] { return w.studioFiles->looks > looks + 1; }))
        << "the open buffer looked at its file too";

    // Facts arriving for a connection first seen without them make it new once more.
    w.offer(false);
    w.open("/srv/app/later.txt");
    const Uuid later = w.tab("/srv/app/later.txt")->id;
    w.files->editorTabs().unread.insert(later);
    w.publish(std::nullopt);
    w.publish(0);
    EXPECT_EQ(w.tab("/srv/app/later.txt")->id, later) << "an unread tab is read when shown";
    w.files->editorTabs().unread.erase(later);
    w.offer(true);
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
    w.files->root().machineAnswered(w.studio.id(), w.studioFiles);
    w.settle();
    WorkspaceFilesTesting::restoredFiles(*w.files)[FileKey{w.studio.id(), "/srv/other"}] =
        WorkspaceFiles::RestoredTabs{FileLocation{w.studio.id(), "/srv/other"}, {"/srv/other/x"}};
    WorkspaceFilesTesting::restoredFiles(*w.files)[FileKey{std::nullopt, "/here"}] =
        WorkspaceFiles::RestoredTabs{FileLocation{std::nullopt, "/here"}, {"/here/y"}};
    WorkspaceFilesTesting::restoredExpansion(*w.files)[FileKey{w.studio.id(), "/srv/other"}] = {
        FileLocation{w.studio.id(), "/srv/other"}, {"/srv/other/sub"}};
    w.files->editorTabs().setComparing(w.tab("/srv/app/a.txt")->buffer()->shared_from_this());
    ASSERT_TRUE(w.files->tree());
    ASSERT_FALSE(WorkspaceFilesTesting::trees(*w.files).empty());
    ASSERT_EQ(w.machines.removalHandlers.size(), 1u);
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
    const auto again = std::make_shared<TextMachine>(w.studio.id());
    w.files->root().machineAnswered(w.studio.id(), again);
    w.settle();
    EXPECT_EQ(w.files->root().fileSystem(), again);
    EXPECT_EQ(w.files->tree()->fileSystem(), again);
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
    w.files->root().follow(std::nullopt, std::string("No folder"));
    EXPECT_FALSE(w.files->root().hasFileSystem());
    EXPECT_FALSE(w.files->tree());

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
    MachinesWorkspace w;
    WorkspaceRoot &root = w.files->root();
    EXPECT_TRUE(root.isAskingForFileSystem()) << "from the first follow";
    EXPECT_TRUE(root.follow(FileLocation{w.studio.id(), "/srv/app/"}));
    EXPECT_EQ(root.location()->path, "/srv/app") << "the same root";
    root.found(w.studioFiles, FileLocation{w.studio.id(), "/srv/elsewhere"});
    EXPECT_TRUE(root.isAskingForFileSystem());
    EXPECT_FALSE(root.hasFileSystem());

    root.found(nullptr, FileLocation{w.studio.id(), "/srv/app"});
    EXPECT_FALSE(root.isAskingForFileSystem()) << "answered, with nothing";
    EXPECT_TRUE(root.follow(FileLocation{w.studio.id(), "/srv/app"})) << "so it is asked again";
    EXPECT_FALSE(root.isAskingForFileSystem()) << "the same root's mark stays as it is";
    root.found(w.studioFiles, FileLocation{w.studio.id(), "/srv/app"});
    EXPECT_TRUE(root.hasFileSystem());
    EXPECT_FALSE(root.follow(FileLocation{w.studio.id(), "/srv/app/"}));
}

} // namespace
} // namespace corvane::ui::testing
