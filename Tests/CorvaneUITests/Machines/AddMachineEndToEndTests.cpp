/*
 * Runs the whole add-a-computer flow against a real SSH server: a terminal sign-in opens the
 * shared connection, a check runs over it, and the computer is then added and removed again. The
 * models reach the service through one adapter, and each stage needs what the one before left
 * behind, so a failed wait ends the test. Waiting goes through until(), which gets the background
 * pool along with a condition, because results arrive while the test waits. At the end everything
 * is stopped and the detached tasks are waited out.
 */
#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include "Machines/RealServerWait.h"

#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Machines/SignInModel.h"

#include "CorvaneCore/System/StandaloneTerminal.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace corvane::ui {
namespace {

using core::testing::SSHServer;
using testing::until;

TEST(AddMachineEndToEnd, ChecksSignsInAddsAndRemovesAComputerOverSSH) {
    CORVANE_START_SSH_SERVER(server);
    core::testing::ServiceHarness harness(server->ssh(), server->controlDirectory());
    const auto service = harness.make();
    service->start();
    Background background{2};
    TimerSleeper sleeper;
    MachineServiceAdapter port(*service);
    MachinesModel machines(port, background);
    machines.start();

    // The sign-in terminal runs ssh itself over a pseudo-terminal until the master is up.
    const auto command = port.signIn(SSHServer::alias);
    SignInModel signIn(command, server->folder(), sleeper);
    signIn.start();
    ASSERT_EQ(signIn.state().kind, SignInModel::State::Kind::running) << signIn.state().reason;
    // A shared pointer of its own keeps the terminal alive past signIn.stop(), so that the test
    // can still end it afterwards.
    const std::shared_ptr<core::StandaloneTerminal> terminal = signIn.terminal();
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(until([&] { return signIn.state().kind != SignInModel::State::Kind::running; },
                      background));
    // ssh needs no answer from this server: it puts the shared connection in the background and
    // ends, and the connection outlives it and the terminal it ran in.
    EXPECT_EQ(signIn.state().kind, SignInModel::State::Kind::signedIn);
    signIn.stop();
    terminal->end();
    EXPECT_TRUE(command.masterIsUp());

    AddMachineModel adding(machines, background);
    adding.setDestination(SSHServer::alias);
    adding.test();
    ASSERT_TRUE(until([&] { return adding.phase().kind == AddMachineModel::Phase::Kind::finished; },
                      background));
    EXPECT_TRUE(adding.phase().canAdd);
    const auto lines = adding.orderedLines();
    // The number of lines is asserted first because the checks below index into them.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(std::holds_alternative<core::MachineCheck::Reachable>(lines[0].value()));
    EXPECT_EQ(lines[2], core::MachineCheck(core::MachineCheck::NotThisMac{}));
    EXPECT_FALSE(adding.home().value_or("").empty());

    adding.editName("Test box");
    bool added = false;
    // The lambda captures nothing and takes pointers as parameters: a coroutine's frame keeps its
    // parameters, while captures would die with the temporary lambda at the end of this statement.
    auto task = [](AddMachineModel *model, bool *out) -> QCoro::Task<> {
        *out = co_await model->add();
    }(&adding, &added);
    ASSERT_TRUE(until([&] { return added; }, background));
    // The sidebar's machine filter lists the badges of the machines model.
    ASSERT_TRUE(until([&] { return machines.orderedBadges().size() == 1; }, background));
    EXPECT_EQ(machines.orderedBadges()[0].name, "Test box");
    const MachineID id = machines.orderedBadges()[0].machine;

    auto removing = machines.remove(id, true);
    ASSERT_TRUE(until([&] { return machines.orderedBadges().empty(); }, background));
    EXPECT_TRUE(harness.store->stored().empty());
    machines.stop();
    service->stop();
    // Detached tasks are waited for while the service, the models and the background pool are
    // still in scope, since all of them are destroyed as soon as the test returns.
    EXPECT_TRUE(
        until([] { return detachedTasksRunning() == 0; }, background, std::chrono::seconds(10)));
}

} // namespace
} // namespace corvane::ui
