#include "Machines/PublishedMachines.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Settings/AddMachineSheet.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"
#include "CorvaneUI/Views/Settings/SignInSheet.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "Terminal/ManualTimers.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWindow>

#include <atomic>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// A computer whose state line is longer than the list's column: its row is cut to the column
// (the text ends in an ellipsis) and the list does not scroll sideways.
TEST(MachinesSettingsView, ALongStateLineIsCutToTheColumn) {
    testing::PublishedMachines service;
    Background background{1};
    TimerSleeper sleeper;
    MachinesModel machines(service, background);
    const Machine studio("studio-identity", "studio", "ann@studio", "pc", true, {}, Date{});
    const std::string reason = "ssh: connect to host studio.example.org port 22: No route to host "
                               "(the network may be down or the computer asleep)";
    machines.apply({{studio,
                     core::MachineState::unreachable(Date{}, reason),
                     std::nullopt,
                     {},
                     core::MirrorProgress{0, 0, 0, true, true},
                     true}},
                   true);
    MachinesSettingsView view(machines, {}, {&background, &sleeper, nullptr, "/nonexistent"});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EventLoop::drain();
    auto *list = view.findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(QString::fromStdString(reason)));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->visualItemRect(list->item(0)).right(), list->viewport()->width());
    EXPECT_EQ(list->textElideMode(), Qt::ElideRight);
    machines.stop();
    background.pool().waitForDone();
    EventLoop::drain();
}

// A service whose check lets any computer be added, under a fixed identity.
class AdmittingMachines : public testing::PublishedMachines {
public:
    Stream<core::MachineCheckEvent> check(const std::string &) override {
        auto [stream, continuation] = Stream<core::MachineCheckEvent>::make();
        continuation.yield({core::MachineCheckEvent::Finished{true, std::nullopt, "studio"}});
        continuation.finish();
        return std::move(stream);
    }
    MachineID add(const std::string &, const std::string &, const std::string &) override {
        return studio.id();
    }

    const Machine studio{"studio-identity", "studio", "ann@studio", "pc", true, {}, Date{}};
};

// A computer added through the pane's sheet is the one selected once the service lists it,
// not the first of the list.
TEST(MachinesSettingsView, SelectsTheComputerJustAdded) {
    AdmittingMachines service;
    Background background{1};
    TimerSleeper sleeper;
    MachinesModel machines(service, background);
    const Machine build("build-identity", "build", "ann@build", "cube", true, {}, Date{});
    const auto status = [](const Machine &machine) {
        return core::MachineStatus{machine, core::MachineState::connected(),           std::nullopt,
                                   {},      core::MirrorProgress{0, 0, 0, true, true}, true};
    };
    machines.apply({status(build)}, true);
    MachinesSettingsView view(machines, {}, {&background, &sleeper, nullptr, "/nonexistent"});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *list = view.findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    const auto selected = [&] {
        return list->currentItem() ? list->currentItem()->text().section('\n', 0, 0) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return selected() == "build"; }));

    AddMachineSheet *sheet = view.startAdding();
    ASSERT_NE(sheet, nullptr);
    auto *adding = sheet->findChild<AddMachineModel *>();
    ASSERT_NE(adding, nullptr);
    adding->setDestination("ann@studio");
    const auto primary = [&]() -> QPushButton * {
        for (QPushButton *button : sheet->findChildren<QPushButton *>())
            if (button->text() == "Test" || button->text() == "Add")
                return button;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary() && primary()->isEnabled(); }));
    primary()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return primary()->text() == "Add" && primary()->isEnabled();
    })) << static_cast<int>(adding->phase().kind);
    QPointer<AddMachineSheet> shown(sheet);
    primary()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }));
    // The service lists the new computer.
    machines.apply({status(build), status(service.studio)}, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == "studio"; }))
        << selected().toStdString();
    machines.stop();
    background.pool().waitForDone();
    EventLoop::drain();
}

// A service whose ssh config names hosts: they reach the add sheet a moment after it opened.
class HostedMachines : public testing::PublishedMachines {
public:
    std::vector<std::string> sshConfigHosts() override { return {"lab", "build-box"}; }
};

// Where the add sheet was placed over its window, and the heights it was given after that.
class SheetPlacement : public QObject {
public:
    SheetPlacement() { qApp->installEventFilter(this); }
    ~SheetPlacement() override { qApp->removeEventFilter(this); }

    std::optional<QRect> placed;
    std::vector<int> heightsAfter;

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *sheet = dynamic_cast<AddMachineSheet *>(watched);
        if (!sheet)
            return false;
        if (event->type() == QEvent::Move && sheet->isVisible()) {
            placed = sheet->geometry();
            heightsAfter.clear();
        } else if (event->type() == QEvent::Resize && placed) {
            heightsAfter.push_back(sheet->height());
        }
        return false;
    }
};

// The add sheet opened from the pane's add button is placed over the pane's window at the size it
// keeps: a window manager may still be placing a window that has just come on screen, and a size
// changed then can carry it to the screen's corner. The sheet is fitted to its content before it
// is placed, and the ssh hosts that reach it a moment later leave its height as it was.
TEST(MachinesSettingsView, TheAddSheetIsPlacedOverItsWindowAtTheSizeItKeeps) {
    HostedMachines service;
    Background background{1};
    TimerSleeper sleeper;
    MachinesModel machines(service, background);
    machines.apply({}, true);
    MachinesSettingsView view(machines, {}, {&background, &sleeper, nullptr, "/nonexistent"});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QToolButton *add = nullptr;
    for (QToolButton *button : view.findChildren<QToolButton *>())
        if (button->accessibleName() == "Add a remote computer")
            add = button;
    ASSERT_NE(add, nullptr);

    SheetPlacement placement;
    QTest::mouseClick(add, Qt::LeftButton);
    QPointer<QDialog> sheet = view.findChild<QDialog *>(QStringLiteral("addMachine"));
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto *hosts = sheet->findChild<QToolButton *>(QStringLiteral("hosts"));
    ASSERT_NE(hosts, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        background.pool().waitForDone();
        EventLoop::drain();
        return hosts->isVisible();
    })) << "the ssh hosts reach the sheet";

    ASSERT_TRUE(sheet->windowHandle());
    EXPECT_EQ(sheet->windowHandle()->transientParent(), view.windowHandle());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(placement.placed);
    EXPECT_TRUE(view.geometry().contains(placement.placed->center())) << "over its window";
    EXPECT_EQ(placement.heightsAfter, std::vector<int>{})
        << "placed " << placement.placed->height() << " high";
    EXPECT_TRUE(sheet->geometry() == *placement.placed) << "where it was placed";
    sheet->reject();
    machines.stop();
    background.pool().waitForDone();
    EventLoop::drain();
}

// A computer that needs the person to sign in: its sign-in command runs a shell that waits, and
// the test counts the connects it is asked for.
class SigningInMachines : public testing::PublishedMachines {
public:
    core::SignInCommand signIn(const std::string &) override {
        return {"/bin/sh", {"/bin/sh", "-c", "sleep 30"}, {}, [] { return false; }};
    }
    void connect(const MachineID &machine) override {
        std::lock_guard guard(lock);
        connected.push_back(machine);
    }
    std::vector<MachineID> connects() {
        std::lock_guard guard(lock);
        return connected;
    }

    std::vector<MachineID> connected;
};

// Whatever way the sign-in sheet is finished (signed in, or cancelled), the computer is asked to
// connect: what ssh wanted may have been given before the person closed it.
TEST(MachinesSettingsView, FinishingTheSignInSheetConnectsThatComputer) {
    SigningInMachines service;
    Background background{1};
    TimerSleeper sleeper;
    testing::ManualTimers time;
    TerminalViewRegistry terminals{time.timers, [](const std::string &) {}};
    MachinesModel machines(service, background);
    const Machine studio("studio-identity", "studio", "ann@studio", "pc", true, {}, Date{});
    machines.apply({{studio,
                     core::MachineState::needsYou({core::MachineAttention::Kind::signIn, "key"}),
                     std::nullopt,
                     {},
                     core::MirrorProgress{0, 0, 0, true, true},
                     true}},
                   true);
    MachinesSettingsView view(machines, {}, {&background, &sleeper, &terminals, "/nonexistent"});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.select(studio.id());
    const auto signInButton = [&]() -> QPushButton * {
        for (QPushButton *button : view.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Sign In…") && button->isVisible())
                return button;
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return signInButton() != nullptr; }));
    signInButton()->click();
    SignInSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        sheet = view.window()->findChild<SignInSheet *>();
        return sheet && sheet->isVisible();
    }));
    EXPECT_TRUE(service.connects().empty()) << "nothing connects while the person answers ssh";
    sheet->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.connects().empty(); }));
    EXPECT_EQ(service.connects(), std::vector<MachineID>{studio.id()});
    machines.stop();
    background.pool().waitForDone();
    EventLoop::drain();
}

} // namespace
} // namespace corvane::ui
