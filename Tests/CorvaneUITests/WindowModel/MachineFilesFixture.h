#pragma once

#include "Files/FakeMachineFiles.h"
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/RecordedDesktop.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/Machine.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A window over a runner and a machines model whose computers the test connects, each offering
// a fake file system. Links leave through the window's own carrier onto a recorded desktop;
// what the window copies, beeps and notes is recorded too.
struct MachineFilesWindow {
    ActionsFixture f;
    FileMachines port;
    MachinesModel machines{port, f.fixture.background};
    Machine studio{"studio-identity", "Studio", "me@studio", "pc", true, {}, Date{}};
    Machine attic{"attic-identity", "Attic", "me@attic", "pc", true, {}, Date{}};
    std::shared_ptr<FakeProjectFileSystem> studioFiles =
        std::make_shared<FakeProjectFileSystem>(studio.id());
    std::vector<std::string> copied;
    RecordedDesktop desktop{copied};
    int beeps = 0;
    std::unique_ptr<AppModel> window;

    explicit MachineFilesWindow(bool withRunner = true) {
        WindowContext context = f.context(withRunner);
        context.machines = &machines;
        context.copyText = [this](const std::string &text) { copied.push_back(text); };
        context.carryOutside = desktop.carrier();
        context.beep = [this] { ++beeps; };
        machines.start();
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&f.fixture.peers);
        f.settle();
    }
    ~MachineFilesWindow() {
        window.reset();
        machines.stop();
        f.settle();
    }

    WorkspaceFiles &files() { return window->files(); }
    std::string on(const std::string &key, const Machine &machine) const {
        return key + "@" + machine.id().rawValue();
    }
    void show(const std::optional<SessionSummary> &session) {
        window->tabs().setOpenSession(session);
        f.settle();
    }
    // Statuses come through a feed of its own thread: wait for them to land.
    template <class Predicate> void until(Predicate done) {
        ASSERT_TRUE(f.fixture.waitFor(done));
        f.settle();
    }
    // Publishes the computers, the listed ones connected, the others away.
    void publish(const std::vector<std::pair<Machine, bool>> &computers) {
        until([&] {
            std::lock_guard guard(port.lock);
            return !port.feeds.empty();
        });
        std::vector<core::MachineStatus> statuses;
        for (const auto &[machine, connected] : computers)
            statuses.push_back(
                {machine,
                 connected ? core::MachineState::connected() : core::MachineState::off(),
                 std::nullopt,
                 {},
                 {},
                 true});
        port.publish(statuses);
        until([&] {
            // A computer published as off is not connected before the status arrives either:
            // wait for the status itself.
            for (const auto &[machine, connected] : computers)
                if (!machines.status(machine.id()) ||
                    machines.isConnected(machine.id()) != connected)
                    return false;
            return true;
        });
    }
    void offerStudioFiles() {
        std::lock_guard guard(port.lock);
        port.offered[studio.id().rawValue()] = studioFiles;
    }
    std::optional<std::string> note() {
        const auto &latest = window->remoteNotes().latest();
        return latest ? std::optional(latest->text) : std::nullopt;
    }
    // Turns the loop without waiting for the pool, for calls a test holds there.
    template <class Predicate> void turnUntil(Predicate done) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return done();
            },
            30'000));
    }
};

} // namespace corvane::ui::testing
