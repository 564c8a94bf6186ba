/*
 * Checks that announcements for screen readers go through one hidden-away label per window and
 * stop once that window is destroyed. Both tests switch Qt accessibility on and install an update
 * handler that copies each event into a shared list, which they compare after making
 * announcements. Handler and active flag belong to the whole process, so each test puts them back.
 */
#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// Global because Qt takes the update handler as a plain function pointer, which cannot capture a
// test's locals.
std::vector<std::pair<QAccessible::Event, QString>> posted;

void record(QAccessibleEvent *event) {
    // An event for anything but a QLabel is recorded with an empty name.
    auto *label = qobject_cast<QLabel *>(event->object());
    posted.emplace_back(event->type(), label ? label->accessibleName() : QString());
}

TEST(Announcer, EveryCallIsSpokenThroughOneLabelOfTheWindow) {
    posted.clear();
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(record);
    QWidget window;

    // Without a platform accessibility bridge (the offscreen platform has none) Qt reports
    // accessibility inactive and delivers no events; the label still carries what is said.
    const bool delivers = QAccessible::isActive();

    const Announcer first = makeAccessibleAnnouncer(&window);
    const Announcer second = makeAccessibleAnnouncer(&window);
    const QList<QLabel *> labels = window.findChildren<QLabel *>(QStringLiteral("announcement"));
    ASSERT_EQ(labels.size(), 1) << "announcers of one window share its label";
    std::vector<QString> spoken;
    for (const auto &[announce, text] : {std::pair{first, "Session stopped"},
                                         std::pair{first, "Session stopped"},
                                         std::pair{second, ""}}) {
        announce(text);
        // Read after each call, since the label holds just the latest text.
        spoken.push_back(labels.front()->accessibleName());
    }

    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(wasActive);
    EXPECT_EQ(spoken, (std::vector<QString>{"Session stopped", "Session stopped", ""}));
    if (delivers) {
        const std::vector<std::pair<QAccessible::Event, QString>> expected{
            {QAccessible::Alert, "Session stopped"},
            {QAccessible::Alert, "Session stopped"},
            {QAccessible::Alert, ""}};
        EXPECT_EQ(posted, expected) << "repeats and an empty text are posted as they come";
    }
}

TEST(Announcer, AnAnnouncerOutlivingItsWindowStaysSilent) {
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(record);
    Announcer announce;
    {
        QWidget window;
        announce = makeAccessibleAnnouncer(&window);
    }
    // Cleared after the window is gone, so events from its creation or teardown do not count.
    posted.clear();
    announce("Saved");
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(wasActive);
    EXPECT_TRUE(posted.empty()) << "nothing is said for a window that went";
}

} // namespace
} // namespace corvane::ui
