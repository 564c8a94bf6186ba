#include "CorvaneUI/Platform/Widgets/AccessibleAnnouncer.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

std::vector<std::pair<QAccessible::Event, QString>> posted;

void record(QAccessibleEvent *event) {
    auto *label = qobject_cast<QLabel *>(event->object());
    posted.emplace_back(event->type(), label ? label->accessibleName() : QString());
}

TEST(Announcer, EveryCallIsSpokenThroughOneLabelOfTheWindow) {
    posted.clear();
    const bool wasActive = QAccessible::isActive();
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(record);
    QWidget window;

    const Announcer first = makeAccessibleAnnouncer(&window);
    const Announcer second = makeAccessibleAnnouncer(&window);
    first("Session stopped");
    first("Session stopped");
    second("");

    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(wasActive);
    const std::vector<std::pair<QAccessible::Event, QString>> expected{
        {QAccessible::Alert, "Session stopped"},
        {QAccessible::Alert, "Session stopped"},
        {QAccessible::Alert, ""}};
    EXPECT_EQ(posted, expected) << "repeats and an empty text are posted as they come";
    EXPECT_EQ(window.findChildren<QLabel *>(QStringLiteral("announcement")).size(), 1)
        << "announcers of one window share its label";
}

TEST(Announcer, AnAnnouncerOutlivingItsWindowStaysSilent) {
    Announcer announce;
    {
        QWidget window;
        announce = makeAccessibleAnnouncer(&window);
    }
    announce("Saved");
    SUCCEED();
}

} // namespace
} // namespace corvane::ui
