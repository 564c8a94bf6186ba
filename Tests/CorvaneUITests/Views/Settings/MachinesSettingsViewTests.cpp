#include "Machines/PublishedMachines.h"
#include "Views/Ink.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Common/TextStyle.h"
#include "CorvaneUI/Views/Settings/AddMachineSheet.h"
#include "CorvaneUI/Views/Settings/MachineListRow.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"
#include "CorvaneUI/Views/Settings/SignInSheet.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "Terminal/ManualTimers.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

core::MachineStatus statusOf(const Machine &machine, core::MachineState state) {
    return {machine, std::move(state), std::nullopt, {}, core::MirrorProgress{0, 0, 0, true, true},
            true};
}

// The pane shown over a machines model, stopped with it.
struct ShownPane {
    explicit ShownPane(std::vector<core::MachineStatus> statuses) {
        machines.apply(std::move(statuses), true);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EventLoop::drain();
    }
    ~ShownPane() {
        machines.stop();
        background.pool().waitForDone();
        EventLoop::drain();
    }

    QListWidget &list() { return *view.findChild<QListWidget *>(); }
    QToolButton *button(const QString &name) {
        for (QToolButton *each : view.findChildren<QToolButton *>())
            if (each->accessibleName() == name)
                return each;
        return nullptr;
    }
    // Where a child stands in the pane.
    QRect placed(const QWidget &child) { return {child.mapTo(&view, QPoint()), child.size()}; }

    testing::PublishedMachines service;
    Background background{1};
    TimerSleeper sleeper;
    MachinesModel machines{service, background};
    MachinesSettingsView view{machines, {}, {&background, &sleeper, nullptr, "/nonexistent"}};
};

// The list column stands beside the detail with a divider between them, its bar on the list's
// ground, and in its bar a divider 16 high stands between the add and remove buttons.
TEST(MachinesSettingsView, TheListColumnHasItsGroundAndItsDividers) {
    const Machine lab("lab-identity", "lab", "ann@lab", "pc", true, {}, Date{});
    ShownPane pane({statusOf(lab, core::MachineState::connected())});
    std::vector<QRect> upright;
    for (QFrame *frame : pane.view.findChildren<QFrame *>())
        if (frame->frameShape() == QFrame::VLine && frame->isVisible())
            upright.push_back(pane.placed(*frame));
    ASSERT_EQ(upright.size(), 2u);
    std::sort(upright.begin(), upright.end(),
              [](const QRect &a, const QRect &b) { return a.height() > b.height(); });

    const QRect list = pane.placed(pane.list());
    EXPECT_EQ(list.width(), 240);
    const QRect column = pane.placed(*pane.list().parentWidget());
    EXPECT_EQ(upright[0].left(), column.right() + 1) << "right after the 240 of the list";
    EXPECT_EQ(upright[0].top(), column.top());
    EXPECT_EQ(upright[0].bottom(), column.bottom()) << "along the whole column";
    EXPECT_EQ(pane.placed(*pane.view.findChild<QStackedWidget *>()).left(), upright[0].right() + 1);

    QToolButton *add = pane.button("Add a remote computer");
    QToolButton *remove = pane.button("Remove the selected computer");
    ASSERT_TRUE(add && remove);
    const QRect plus = pane.placed(*add);
    const QRect minus = pane.placed(*remove);
    EXPECT_EQ(plus.size(), QSize(24, 20));
    EXPECT_EQ(plus.left(), column.left() + 4);
    EXPECT_EQ(upright[1].height(), 16);
    EXPECT_EQ(upright[1].left(), plus.right() + 1);
    EXPECT_EQ(minus.left(), upright[1].right() + 1);
    EXPECT_EQ(upright[1].center().y(), plus.center().y());

    const QImage shot = pane.view.grab().toImage();
    const auto colourAt = [&](int x, int y) {
        return QColor(shot.pixel(x, y)).name().toStdString();
    };
    const std::string listGround = pane.list().palette().color(QPalette::Base).name().toStdString();
    EXPECT_EQ(colourAt(column.left() + 120, plus.center().y()), listGround)
        << "the bar on the list's ground";
    EXPECT_EQ(colourAt(column.left() + 120, list.top() + 100), listGround);
}

// A row is the computer's name over its state line; the state in the caption size and the
// secondary colour, on one line, selected or not.
TEST(MachinesSettingsView, ARowIsTheNameOverTheStateLineInTheCaptionSizeAndSecondaryColour) {
    // Names and states without descenders, so that each line's ink runs from its ascenders to
    // its baseline.
    const Machine lab("lab-identity", "lab", "ann@lab", "pc", true, {}, Date{});
    const Machine bench("bench-identity", "bench", "ann@bench", "pc", true, {}, Date{});
    ShownPane pane({statusOf(lab, core::MachineState::connected()),
                    statusOf(bench, core::MachineState::off())});
    QListWidget &list = pane.list();
    ASSERT_EQ(list.count(), 2);
    ASSERT_EQ(pane.view.selection(), lab.id()) << "the first is selected on showing";
    EXPECT_EQ(list.item(0)->text().toStdString(), "lab");
    EXPECT_EQ(list.item(0)->data(MachineListRow::stateRole).toString().toStdString(), "Connected");
    const QImage shot = list.viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row == 0 ? "selected" : "not selected");
        const QRect rect = list.visualItemRect(list.item(row));
        const QRgb ground = shot.pixel(rect.right() - 2, rect.top() + 1);
        const QRect texts = rect.adjusted(40, 0, -1, 0);
        const auto bands = testing::inkBands(shot, texts, ground);
        ASSERT_EQ(bands.size(), 2u) << "the name over one line of state";
        EXPECT_LT(bands[1].height(), bands[0].height()) << "the state's smaller size";
        EXPECT_LT(bands[1].strongest, bands[0].strongest - 30) << "the state's fainter colour";
    }
    // Unselected, the state's ink is the secondary colour over the list's ground.
    const QRect second = list.visualItemRect(list.item(1));
    const QRgb ground = shot.pixel(second.right() - 2, second.top() + 1);
    const auto bands = testing::inkBands(shot, second.adjusted(40, 0, -1, 0), ground);
    ASSERT_EQ(bands.size(), 2u);
    const int secondary =
        testing::contrast(list.palette().color(QPalette::Text).rgb(), ground) * 6 / 10;
    EXPECT_NEAR(bands[1].strongest, secondary, 25);
}

// A computer whose state line is longer than the list's column: its row is cut to the column
// (the line ends in an ellipsis) and the list does not scroll sideways.
TEST(MachinesSettingsView, ALongStateLineIsCutToTheColumn) {
    const Machine studio("studio-identity", "studio", "ann@studio", "pc", true, {}, Date{});
    const std::string reason = "ssh: connect to host studio.example.org port 22: No route to host "
                               "(the network may be down or the computer asleep)";
    ShownPane pane({statusOf(studio, core::MachineState::unreachable(Date{}, reason))});
    QListWidget &list = pane.list();
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(list.item(0)
                    ->data(MachineListRow::stateRole)
                    .toString()
                    .contains(QString::fromStdString(reason)));
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    const QRect rect = list.visualItemRect(list.item(0));
    EXPECT_LE(rect.right(), list.viewport()->width());
    const QImage shot = list.viewport()->grab().toImage();
    const QRgb ground = shot.pixel(rect.right() - 1, rect.top() + 1);
    EXPECT_EQ(testing::inkBands(shot, rect.adjusted(40, 0, -1, 0), ground, 60).size(), 2u)
        << "the state on one line";
    const auto ink = testing::inkColumns(shot, rect, ground);
    ASSERT_TRUE(ink);
    EXPECT_LT(ink->second, list.viewport()->width() - 2) << "cut within the column";
}

// The removal dialog: its title in the headline style over its message in the callout size,
// wrapped within the dialog's width.
TEST(MachinesSettingsView, TheRemovalDialogsMessageIsInTheCalloutSize) {
    const std::string message = "Its sessions stay in the list until you remove them, and "
                                "nothing on the computer is touched: the folders, the agents and "
                                "their files stay where they are.";
    RemoveMachineDialog dialog({"Remove studio?", message, "Remove"});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QLabel *shown = nullptr;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        if (label->text().toStdString() == message)
            shown = label;
    ASSERT_NE(shown, nullptr);
    EXPECT_DOUBLE_EQ(shown->font().pointSizeF(), TextStyle::callout(dialog.font()).pointSizeF());
    EXPECT_LT(shown->font().pointSizeF(), dialog.font().pointSizeF());
    EXPECT_TRUE(shown->wordWrap());
    EXPECT_EQ(dialog.width(), 460);
    EXPECT_LE(shown->mapTo(&dialog, QPoint(shown->width(), 0)).x(), 460 - 20);
    dialog.reject();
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
