#include "Machines/PublishedMachines.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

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
    MachinesSettingsView view(machines, nullptr, {&background, &sleeper, nullptr, "/nonexistent"});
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

} // namespace
} // namespace corvane::ui
