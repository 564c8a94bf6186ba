/*
 * Drives the whole way from signing in over ssh to a conflict banner, against a server started for
 * the test. The machines model and the file services both reach the service through one port
 * adapter, so a lost connection is seen by both. The test signs in, adds the computer, edits a
 * file on it, disconnects, changes the file on disk, reconnects and expects the conflict. Results
 * arrive later than the calls that ask for them, so each stage waits with until for the state the
 * next one needs.
 */
#include "Machines/RealServerWait.h"
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Editor/EditorBannerPresentation.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/SignInModel.h"

#include "CorvaneCore/Files/LocalProjectFileSystem.h"
#include "CorvaneCore/System/StandaloneTerminal.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace corvane::ui {
namespace {

using core::testing::SSHServer;
using testing::until;

// As a free coroutine it keeps copies of its arguments in its own frame, so it does not depend on
// the closure that called it.
QCoro::Task<FileSystems::FileSystem> remoteFilesOf(MachineServicePort *port, MachineID machine) {
    co_return port->files(machine);
}

// An edited file on a computer reached over ssh: the connection drops, the file changes there,
// the connection comes back; the file is looked at again at once and the edits meet the change
// as a conflict, with the banner that names the computer.
TEST(RemoteReconnectEndToEnd, AnEditedFileThatChangedWhileAwayShowsTheConflictOnReconnect) {
    CORVANE_START_SSH_SERVER(server);
    core::testing::ServiceHarness harness(server->ssh(), server->controlDirectory());
    const auto service = harness.make();
    service->start();
    Background background{2};
    TimerSleeper sleeper;
    MachineServiceAdapter port(*service);
    MachinesModel machines(port, background);
    machines.start();

    const auto command = port.signIn(SSHServer::alias);
    SignInModel signIn(command, server->folder(), sleeper);
    signIn.start();
    const std::shared_ptr<core::StandaloneTerminal> terminal = signIn.terminal();
    ASSERT_NE(terminal, nullptr);
    // This waits only for the command to stop running, not for its success; a sign-in that failed
    // shows up below, when the connection test ends without canAdd.
    ASSERT_TRUE(until([&] { return signIn.state().kind != SignInModel::State::Kind::running; },
                      background));
    // The test holds its own share of the terminal, so it can still end it after the model has
    // stopped.
    signIn.stop();
    terminal->end();
    AddMachineModel adding(machines, background);
    adding.setDestination(SSHServer::alias);
    adding.test();
    ASSERT_TRUE(until([&] { return adding.phase().kind == AddMachineModel::Phase::Kind::finished; },
                      background));
    // The finished phase says only that the test is over; canAdd tells whether its outcome allows
    // adding.
    ASSERT_TRUE(adding.phase().canAdd);
    adding.editName("Test box");
    bool added = false;
    // The lambda captures nothing and takes pointers as parameters, which are copied into the
    // coroutine's frame; captures would be lost with the temporary closure. The task is kept in
    // adder, and added turns true only once add has finished.
    auto adder = [](AddMachineModel *model, bool *out) -> QCoro::Task<> {
        *out = co_await model->add();
    }(&adding, &added);
    // Both are needed: the call has to return, and the badge has to be listed, because the next
    // line takes the first one.
    ASSERT_TRUE(until([&] { return added && machines.orderedBadges().size() == 1; }, background));
    const MachineID id = machines.orderedBadges()[0].machine;
    // Being connected is not enough, since remote files are read through the file system the port
    // gives for this machine.
    ASSERT_TRUE(
        until([&] { return machines.isConnected(id) && port.files(id) != nullptr; }, background));

    // This computer is the other side too: the file lies in the server's own folder.
    const std::filesystem::path project = server->folder() / "project";
    std::filesystem::create_directories(project);
    const std::filesystem::path file = project / "notes.txt";
    std::ofstream(file) << "first\n";

    // This holds plain pointers to background and sleeper, and its remote hook refers to port, so
    // all three are declared earlier and outlive the services.
    FileSystems fileSystems;
    fileSystems.local = std::make_shared<core::LocalProjectFileSystem>(
        nullptr, nullptr, std::vector<std::filesystem::path>{}, server->folder(), true);
    fileSystems.background = &background;
    fileSystems.sleeper = &sleeper;
    fileSystems.remote = [&port](MachineID machine) { return remoteFilesOf(&port, machine); };
    FileServices services(fileSystems, nullptr, 12);
    WorkspaceFiles files(nullptr, &background, &machines, &services);
    files.root().followMachines(machines);
    files.root().follow(FileLocation{id, project.string()});
    files.editorTabs().open(FileLocation{id, file.string()}, std::nullopt, true);
    // The buffer must be past its first screen before its text is compared and edited.
    ASSERT_TRUE(until(
        [&] {
            const EditorTab *front = files.editorTabs().frontEditor();
            return front && front->buffer() && !front->buffer()->isFirstScreen();
        },
        background));
    // A share of the buffer keeps it alive through the disconnection and reconnection, whatever
    // becomes of the tab.
    std::shared_ptr<EditorBuffer> buffer =
        files.editorTabs().frontEditor()->buffer()->shared_from_this();
    EXPECT_EQ(buffer->text(), "first\n");
    // A new cursor stands at position 0, so the insertion turns "first\n" into "mine first\n".
    QTextCursor(&buffer->document()).insertText("mine ");
    ASSERT_TRUE(buffer->isDirty());

    port.disconnect(id);
    // The write below must come after the loss of the connection is seen, or the change could be
    // noticed while still connected.
    ASSERT_TRUE(until([&] { return !machines.isConnected(id); }, background));
    std::ofstream(file, std::ios::trunc) << "theirs\n";
    // Changing the file raises nothing by itself while the computer is away, so the conflict that
    // follows comes from the reconnection.
    ASSERT_FALSE(buffer->conflict());
    port.connect(id);
    ASSERT_TRUE(until([&] { return machines.isConnected(id); }, background));
    ASSERT_TRUE(until([&] { return buffer->conflict().has_value(); }, background))
        << "the reconnection looks at the file at once";
    EXPECT_EQ(buffer->text(), "mine first\n") << "the edits stay";
    const auto banner = EditorBannerPresentation::make(buffer->conflict(), false, "notes.txt",
                                                       std::nullopt, "Test box");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text, "This file changed on Test box.");

    // The test lets go of its share first, then the buffers of this machine are forgotten, and the
    // model stops before the service under it. Last comes a wait of up to ten seconds for detached
    // tasks, which could otherwise run on after the locals here are gone.
    buffer.reset();
    services.buffers().forgetFiles(id);
    machines.stop();
    service->stop();
    EXPECT_TRUE(
        until([] { return detachedTasksRunning() == 0; }, background, std::chrono::seconds(10)));
}

} // namespace
} // namespace corvane::ui
