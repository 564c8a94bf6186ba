// A remote computer's Recent Folders come from the sessions its mirror brought in: the machines
// service connects to the test sshd, the mirror copies the agent's transcripts, the indexer reads
// them with the agent's own provider and files their folders with git asked there, and the new
// session sheet lists the folder for that computer.

#include "NewSession/NewSessionFixture.h"

#include "Machines/RealServerWait.h"
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/NewSession/NewSessionSheet.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/NewSessionModel.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Remote/Projects/RemoteProjectResolver.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneProviders/InstalledProviders.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using core::testing::awaitStatuses;
using core::testing::SSHServer;
using testing::until;

// One prompted conversation as the agent writes it on that computer.
void writeTranscript(const std::filesystem::path &home, const std::filesystem::path &folder,
                     const std::string &id, const std::string &prompt, int minute) {
    // Both '/' and '.' become '-', so /tmp/a.b/proj is kept under -tmp-a-b-proj. The name can't be
    // turned back into a path, which is why the line written below carries the real folder in its
    // cwd field.
    std::string encoded = folder.string();
    std::replace(encoded.begin(), encoded.end(), '/', '-');
    std::replace(encoded.begin(), encoded.end(), '.', '-');
    const std::filesystem::path file = home / ".claude" / "projects" / encoded / (id + ".jsonl");
    std::filesystem::create_directories(file.parent_path());
    // The minute is put straight after "10:0", so it has to be a single digit: 3 gives 10:03:00.
    const std::string at = "2026-03-01T10:0" + std::to_string(minute) + ":00.000Z";
    // The stream is a temporary, so the file is flushed and closed when this statement ends. The
    // prompt, folder and id go into the JSON unescaped and must hold no quotes or backslashes.
    std::ofstream(file, std::ios::binary)
        << R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user",)"
        << R"("content":")" << prompt << R"("},"uuid":"u-)" << id << R"(","timestamp":")" << at
        << R"(","userType":"external","entrypoint":"cli","cwd":")" << folder.string()
        << R"(","sessionId":")" << id << R"(","version":"2.1.0"})"
        << "\n";
}

// Keeps order and duplicates, so comparing with a one-entry list also proves that several sessions
// in one folder gave one project.
std::vector<std::string> pathsOf(const std::vector<ProjectRef> &projects) {
    std::vector<std::string> list;
    for (const ProjectRef &project : projects)
        list.push_back(project.path.string());
    return list;
}

// Three prompted sessions at the top of a repository, and one in a folder deleted since.
void writeSessions(const std::filesystem::path &home) {
    const std::filesystem::path project = home / "proj";
    const std::filesystem::path gone = home / "gone";
    std::filesystem::create_directories(project);
    std::filesystem::create_directories(gone);
    // Making the folder a repository gives git a root to report for it, which the test checks
    // later.
    ASSERT_EQ(std::system(("git init -q " + project.string()).c_str()), 0);
    // Minute 0 makes this the oldest session; the three in the repository follow at minutes 1 to
    // 3.
    writeTranscript(home, gone, "5e551009-aaaa-4bbb-8ccc-0123456789ab", "an old prompt", 0);
    for (int i = 1; i <= 3; ++i)
        writeTranscript(home, project,
                        "5e55100" + std::to_string(i) + "-aaaa-4bbb-8ccc-0123456789ab",
                        "prompt " + std::to_string(i), i);
    // The transcript lies under .claude in the home folder, so it outlives the folder it names.
    // That leaves a session whose cwd no longer exists, the case expected in `missing`.
    std::filesystem::remove_all(gone);
}

// Runs the whole path once. The flag picks whether the transcripts are there for the mirror's
// first look or turn up while it is already connected; everything expected afterwards is the same.
void listsTheSessionsFolder(bool writtenBeforeConnecting) {
    CORVANE_START_SSH_SERVER(server);
    const std::filesystem::path home = server->folder() / "home";
    if (writtenBeforeConnecting)
        writeSessions(home);
    NewSessionFixture f;
    core::testing::ServiceHarness harness(server->ssh(), server->controlDirectory());
    harness.parts.inspector = std::make_shared<core::SystemProcessInspector>();
    // Short ticks let the mirror notice new transcripts soon after they are written, which the
    // second order of events depends on.
    core::MirrorTuning tuning;
    tuning.fastTick = 200ms;
    tuning.slowTick = 200ms;
    harness.parts.mirrors = core::Mirror::factory(tuning);
    harness.parts.makeResolver = [](const MachineID &machine) {
        return std::make_shared<core::RemoteProjectResolver>(machine);
    };
    harness.parts.providers = [](ProviderID provider, const ProviderContext &context) {
        return providers::InstalledProviders::make(provider, context);
    };
    // The window's own store, which the indexer writes and the sheet reads.
    const std::shared_ptr<core::SQLiteSessionStore> store(std::shared_ptr<void>(),
                                                          &f.actions.fixture.store);
    // `store` is made from an empty pointer and so owns nothing: letting go of it never deletes
    // the fixture's store. `f` is declared before the harness and the indexer, so the store it
    // holds outlives them.
    const auto indexer = std::make_shared<core::Indexer>(
        store, harness.registry,
        std::make_shared<core::ProjectResolver>(std::make_shared<core::SystemCommandRunner>(100ms),
                                                std::make_shared<core::SystemFileSystem>(),
                                                core::GitCommands{}),
        harness.parts.resolvers);
    harness.index(indexer);
    const auto service = harness.make();
    service->start();
    indexer->start();
    // Taken before the computer is added, and read again at the end to see it go.
    auto statuses = service->statuses();
    const MachineID machine = core::testing::addChecked(*service, SSHServer::alias, "Other box");
    const auto connected = awaitStatuses(statuses, [](const auto &list) {
        return list.size() == 1 && list[0].state.kind == core::MachineState::Kind::connected;
    });
    ASSERT_TRUE(connected[0].facts);
    // The test passes the statuses to the window's machines itself, so the window knows the
    // computer before its lists are asked for.
    f.machines.apply(connected, true);
    // The sessions are written under the server's home, so the computer must report that same
    // folder as its own.
    ASSERT_EQ(std::filesystem::path(connected[0].facts->home), home);
    if (!writtenBeforeConnecting)
        writeSessions(home);
    const std::filesystem::path project = home / "proj";
    const std::filesystem::path gone = home / "gone";

    AppModel &window = f.window();
    // Turns the coroutine into a plain call by settling until it has finished. It writes through
    // pointers to these locals, which stay valid because the loop doesn't return before `done` is
    // set.
    auto lists = [&] {
        NewSessionProjectLists loaded;
        bool done = false;
        // Captures nothing and takes all it needs as parameters: those are copied into the
        // coroutine's frame, while captures would be gone with the lambda.
        auto load = [](AppModel *model, MachineID on, NewSessionProjectLists *into,
                       bool *flag) -> QCoro::Task<> {
            *into = co_await model->newSessionEntry().projectLists(on);
            *flag = true;
        };
        detach(load(&window, machine, &loaded, &done), "test");
        while (!done)
            f.settle();
        return loaded;
    };
    const ProjectKey goneKey(machine, gone.string());
    NewSessionProjectLists there;
    // Mirroring and indexing go on in the background, so the lists are loaded anew on each try.
    // Both conditions must hold in the same load: one recent folder, written with a trailing slash
    // as in /tmp/x/home/proj/, and the deleted folder, keyed without one, among the missing.
    ASSERT_TRUE(until(
        [&] {
            there = lists();
            return pathsOf(there.recents) == std::vector<std::string>{project.string() + "/"} &&
                   there.missing.contains(goneKey);
        },
        f.actions.fixture.background))
        << "recents: " << there.recents.size() << ", missing: " << there.missing.size();
    EXPECT_EQ(there.recents[0].machine, machine);
    // With no repository root this compares an empty path and fails, where reading the value
    // directly would be undefined.
    EXPECT_EQ(there.recents[0].repositoryRoot.value_or("").string(), project.string() + "/")
        << "filed by the git asked there";

    // The sheet opens on this computer; once the other one is chosen it offers the folder there.
    MainWindow shown;
    NewSessionSheet::attach(shown, ViewServices::newSessionFacets(window),
                            ViewServices::newSession(window));
    shown.show();
    window.newSessionEntry().show();
    EventLoop::drain();
    NewSessionSheet *sheet = nullptr;
    // The sheet is recognised by being visible, so the events from show() have to be drained
    // first.
    for (auto *open : shown.findChildren<NewSessionSheet *>())
        if (open->isVisible())
            sheet = open;
    ASSERT_TRUE(sheet);
    f.settle();
    ASSERT_EQ(sheet->machinePicker()->count(), 2);
    sheet->machinePicker()->setCurrentIndex(1);
    // Qt emits `activated` only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT sheet->machinePicker()->activated(1);
    EventLoop::drain();
    f.settle();
    // Confirms the switch before the folders are read, as the picker could otherwise still be
    // showing those of this computer.
    ASSERT_EQ(sheet->model().machine(), machine);
    std::vector<std::string> offered;
    for (int i = 0; i < sheet->folderPicker()->count(); ++i)
        offered.push_back(sheet->folderPicker()->itemText(i).toStdString());
    // The folder appears by its last name alone, and the deleted one isn't offered.
    EXPECT_EQ(offered, (std::vector<std::string>{"Select a Folder", "Recent Folders", "proj"}));
    window.flags().setNewSessionVisible(false);
    EventLoop::drain();
    f.settle();

    // Removal is awaited while the service still runs to report it. The indexer is stopped before
    // the fixture and its store go away.
    service->remove(machine, false);
    awaitStatuses(statuses, [](const auto &list) { return list.empty(); });
    service->stop();
    indexer->stop();
}

TEST(RemoteRecentFoldersEndToEnd, PromptedSessionsOnAComputerListTheirFolderForIt) {
    // A failed ASSERT returns only from the helper, so the other order is still tried, with a
    // server, fixture and store of its own.
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "sessions there before the computer connects"
                            : "sessions written while it is connected");
        listsTheSessionsFolder(before);
    }
}

} // namespace
} // namespace corvane::ui
