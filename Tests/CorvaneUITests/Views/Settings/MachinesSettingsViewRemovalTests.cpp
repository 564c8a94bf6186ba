// Removing a computer through the Remote Computers pane, as a person does it: the detail's
// Remove Computer… button, the dialog, and its confirming button, against the test sshd.

#include "Support/RemoteMachinesTestSupport.h"
#include "Support/SSHServerFixture.h"

#include "Machines/RealServerWait.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Settings/MachineListRow.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"

#include "CorvaneCore/Remote/Mirror/Mirror.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace corvane::ui {
namespace {

using core::testing::ServiceHarness;
using core::testing::SSHServer;
using testing::until;
using namespace std::chrono_literals;

// Only a visible button counts, so one with the same text on a hidden page is passed over. Null
// when there is none.
QPushButton *buttonLabelled(QWidget &in, const QString &text) {
    for (auto *button : in.findChildren<QPushButton *>())
        if (button->text() == text && button->isVisible())
            return button;
    return nullptr;
}

// A dialog that was closed but not yet deleted is still a child, so visibility decides whether one
// is up.
RemoveMachineDialog *shownDialog(QWidget &over) {
    for (auto *dialog : over.findChildren<RemoveMachineDialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

// Looks for the text anywhere in a row's state line, so "Unreachable" also matches a line that
// goes on to give a reason.
bool lists(const QListWidget &list, const std::string &text) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->data(MachineListRow::stateRole).toString().toStdString().find(text) !=
            std::string::npos)
            return true;
    return false;
}

// The pane over the machines service of the harness, with its own model and pool.
struct Pane {
    // Members are initialized in the order they are declared below, not as listed here: the pool
    // and sleeper come first, then the port, the model over it and the view over the model.
    explicit Pane(core::MachineService &service)
        : port(service), machines(port, background),
          view(machines, {}, {&background, &sleeper, nullptr, "/nonexistent"}) {
        view.show();
    }
    ~Pane() {
        // The model is stopped before the pool is waited for, and the last events are drained
        // while the view and model still exist.
        machines.stop();
        background.pool().waitForDone();
        EventLoop::drain();
    }

    QListWidget &list() { return *view.findChild<QListWidget *>(); }

    Background background{2};
    TimerSleeper sleeper;
    MachineServiceAdapter port;
    MachinesModel machines;
    MachinesSettingsView view;
};

// What happens to the computer while the dialog is up: the service drops the connection but sshd
// keeps running, or sshd itself ends and the computer can no longer be reached.
enum class Change { disconnected, serverEnded };

// Each round has its own server, service and pane. It connects, opens the dialog, changes the
// state beneath it, and only then confirms, so the removal acts on a state other than the one the
// dialog was opened in.
TEST(MachinesSettingsViewRemoval, RemovesAComputerWhoseStateChangesWhileTheDialogIsUp) {
    for (const Change change : {Change::disconnected, Change::serverEnded}) {
        SCOPED_TRACE(change == Change::disconnected ? "disconnected" : "sshd ended");
        CORVANE_START_SSH_SERVER(server);
        ServiceHarness harness(server->ssh(), server->controlDirectory());
        core::MirrorTuning tuning;
        tuning.fastTick = 200ms;
        tuning.slowTick = 200ms;
        // The factory with the short 200 ms ticks has to be in the harness before make() is called
        // for the service.
        harness.parts.mirrors = core::Mirror::factory(tuning);
        const auto service = harness.make();
        service->start();
        const MachineID machine = core::testing::addChecked(*service, SSHServer::alias, "Test box");
        // The mirror folder is on this side, under the harness's support folder and named by the
        // computer's id; the runtime folder is on the server's side. The removal treats the two
        // differently.
        const auto mirrorFolder =
            harness.support.path() / "support" / "machines" / machine.rawValue();
        const auto runtimeFolder = server->folder() / "cache" / "corvane" / "0123456789ab";

        // Declared after the service, so it is destroyed first, while the service it refers to
        // still exists.
        Pane pane(*service);
        ASSERT_TRUE(until([&] { return pane.machines.isConnected(machine); }, pane.background));
        // Both folders must exist beforehand, or finding them gone after the removal would prove
        // nothing.
        EXPECT_TRUE(std::filesystem::exists(mirrorFolder));
        EXPECT_TRUE(std::filesystem::exists(runtimeFolder));
        // The Remove button acts on the selected computer, so the selection is made and checked
        // before the click.
        pane.list().setCurrentRow(0);
        ASSERT_EQ(pane.view.selection(), machine);

        QPushButton *remove = buttonLabelled(pane.view, QStringLiteral("Remove Computer…"));
        ASSERT_NE(remove, nullptr);
        remove->click();
        ASSERT_TRUE(until([&] { return shownDialog(pane.view) != nullptr; }, pane.background));

        if (change == Change::disconnected)
            service->disconnect(machine);
        else
            server->stop();
        const std::string stateNow = change == Change::disconnected ? "Off" : "Unreachable";
        // Confirming waits until the new state has reached the list; otherwise the click could
        // come before the change and the case would not be tested.
        ASSERT_TRUE(until([&] { return lists(pane.list(), stateNow); }, pane.background))
            << pane.list().item(0)->data(MachineListRow::stateRole).toString().toStdString();
        // Looked up afresh, which also shows that the change of state did not close the dialog.
        RemoveMachineDialog *dialog = shownDialog(pane.view);
        ASSERT_NE(dialog, nullptr);
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirm"));
        ASSERT_NE(confirm, nullptr);
        confirm->click();

        // The service's list may drop the computer before the removal's answer comes, which
        // then leaves nothing selected.
        EXPECT_TRUE(until(
            [&] { return pane.machines.statuses().empty() && !pane.view.selection().has_value(); },
            pane.background));
        // The model being empty does not by itself show that the list widget followed, so its rows
        // are counted too.
        EXPECT_EQ(pane.list().count(), 0);
        EXPECT_TRUE(harness.store->stored().empty());
        // The local mirror goes in both cases, whether or not the computer can be reached.
        EXPECT_FALSE(std::filesystem::exists(mirrorFolder));
        // A computer that cannot be reached keeps its runtime folder; one reached loses it.
        EXPECT_EQ(std::filesystem::exists(runtimeFolder), change == Change::serverEnded);
        EXPECT_NE(buttonLabelled(pane.view, QStringLiteral("Add a Remote Computer…")), nullptr);
        // Failing to reach the computer is no failed removal: no alert appears in either case.
        EXPECT_EQ(pane.view.findChildren<QMessageBox *>().size(), 0u);
        service->stop();
    }
}

// Needs no ssh server: the store holds one computer and is told to fail removals, so the error
// comes from the store and has to travel through the service to the pane's alert.
TEST(MachinesSettingsViewRemoval, AFailedRemovalSaysWhyAndKeepsTheComputer) {
    ServiceHarness harness;
    // The row is put in place before the service starts, and the pane then lists it without
    // anything being added.
    harness.store->rows = {core::testing::storedMachine("identity-1", "Attic")};
    harness.store->failsRemoving = true;
    const auto service = harness.make();
    service->start();
    Pane pane(*service);
    ASSERT_TRUE(until([&] { return pane.list().count() == 1; }, pane.background));
    pane.list().setCurrentRow(0);

    buttonLabelled(pane.view, QStringLiteral("Remove Computer…"))->click();
    ASSERT_TRUE(until([&] { return shownDialog(pane.view) != nullptr; }, pane.background));
    shownDialog(pane.view)->findChild<QPushButton *>(QStringLiteral("confirm"))->click();

    // The box is the pane's to delete, so a QPointer is used: it turns null if the box is deleted
    // after OK.
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(until(
        [&] {
            for (auto *box : pane.view.findChildren<QMessageBox *>())
                if (box->isVisible())
                    alert = box;
            return alert != nullptr;
        },
        pane.background));
    // The title names the computer, and the text below it carries the store's own reason.
    EXPECT_EQ(alert->text().toStdString(), "Attic wasn't removed");
    EXPECT_EQ(alert->informativeText().toStdString(), "the database is locked");
    ASSERT_NE(buttonLabelled(*alert, QStringLiteral("OK")), nullptr);
    buttonLabelled(*alert, QStringLiteral("OK"))->click();
    // Deleted and merely hidden both count as closed.
    EXPECT_TRUE(until([&] { return !alert || !alert->isVisible(); }, pane.background));
    // The computer must remain in both places: the row in the list and the record in the store.
    EXPECT_EQ(pane.list().count(), 1);
    EXPECT_EQ(harness.store->stored().size(), 1u);
    service->stop();
}

} // namespace
} // namespace corvane::ui
