#include "Platform/ShownMessageBox.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Window/ApplicationAlerts.h"
#include "CorvaneUI/Views/Window/IndexDiskFullNotice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

int shownAlertCount() {
    int shown = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            ++shown;
    return shown;
}

// The alert is about a state that passes: it is up while the disk is full, once however often
// the indexer says so, and it goes by itself once writes work again, to come back at the next
// fill.
TEST(IndexDiskFullNotice, IsUpWhileTheDiskIsFullAndGoesWhenWritesWorkAgain) {
    QObject owner;
    ApplicationAlerts alerts([] {}, &owner);
    IndexDiskFullNotice notice(
        alerts, [] { return nullptr; }, &owner);
    const std::filesystem::path index = "/d/corvane.sqlite";
    for (int fill = 1; fill <= 2; ++fill) {
        SCOPED_TRACE(fill);
        notice.follow(true, index);
        notice.follow(true, index);
        EventLoop::drain();
        ASSERT_EQ(shownAlertCount(), 1);
        EXPECT_TRUE(testing::shownMessageBox()->informativeText().contains("is full"));
        notice.follow(false, index);
        EventLoop::drain();
        EXPECT_EQ(shownAlertCount(), 0);
    }

    // Answered while the disk is still full, it stays away until the next fill.
    notice.follow(true, index);
    EventLoop::drain();
    ASSERT_NE(testing::shownMessageBox(), nullptr);
    testing::shownMessageBox()->buttons().front()->click();
    EventLoop::drain();
    notice.follow(true, index);
    EventLoop::drain();
    EXPECT_EQ(shownAlertCount(), 0);
    notice.follow(false, index);
}

} // namespace
} // namespace corvane::ui
