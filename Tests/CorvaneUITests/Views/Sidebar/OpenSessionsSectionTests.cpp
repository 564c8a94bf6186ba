#include "Views/Sidebar/SidebarSessionFixtures.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using testing::WindowFixture;

std::vector<std::string> rowKeys(const OpenSessionsSection &section) {
    std::vector<std::string> keys;
    for (const OpenSessionRow *row : section.rows())
        keys.push_back(row->session().key().rawValue());
    return keys;
}

TEST(OpenSessionsSection, ListsTheOpenSessionsAboveTheColumnWhileAnyIsOpen) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->addWidget(new QLabel(QStringLiteral("the list")));
    OpenSessionsSection *section = OpenSessionsSection::attach(*model, &column, {});
    ASSERT_TRUE(section);
    EXPECT_EQ(layout->itemAt(0)->widget(), section) << "first in the column";
    f.settle();
    EXPECT_TRUE(section->isHidden()) << "nothing open: no section";

    f.openSessions.list({listed({.key = "claude:a", .pinned = true}),
                         listed({.key = "claude:b", .pinned = true}), listed({.key = "claude:c"}),
                         listed({.key = "claude:d", .hasFolder = false})});
    f.settle();
    EXPECT_FALSE(section->isHidden());
    EXPECT_EQ(rowKeys(*section),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c", "claude:d"}));
    EXPECT_TRUE(section->hasDividerBefore(2)) << "between the pinned and the others";
    EXPECT_FALSE(section->hasDividerBefore(1));
    EXPECT_EQ(section->header()->accessibleName().toStdString(), "Open sessions, 4");
    EXPECT_EQ(section->rows()[3]->presentation().folder, "No folder");

    // Rows stay with their sessions when the list is reordered.
    OpenSessionRow *third = section->rows()[2];
    f.openSessions.move(*SessionKey::fromRawValue("claude:d"),
                        *SessionKey::fromRawValue("claude:c"));
    f.settle();
    EXPECT_EQ(rowKeys(*section),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:d", "claude:c"}));
    EXPECT_EQ(section->rows()[3], third);

    OpenSessions::KeySet every;
    for (const char *key : {"claude:a", "claude:b", "claude:c", "claude:d"})
        every.insert(*SessionKey::fromRawValue(key));
    f.openSessions.remove(every);
    f.settle();
    EXPECT_TRUE(section->isHidden()) << "the last one closed: no section";
}

TEST(OpenSessionsSection, ADropReordersOrIsRefused) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section = OpenSessionsSection::attach(*model, &column, {});
    f.openSessions.list({listed({.key = "claude:a", .pinned = true}), listed({.key = "claude:b"}),
                         listed({.key = "claude:c"})});
    f.settle();
    OpenSessionRow *b = section->rows()[1];

    QMimeData junk;
    junk.setText(QStringLiteral("not a session"));
    EXPECT_FALSE(b->takeDrop(&junk));

    std::unique_ptr<QMimeData> pinned(DraggedTab::mimeData(*SessionKey::fromRawValue("claude:a")));
    EXPECT_TRUE(b->takeDrop(pinned.get())) << "taken, though the list keeps the pinned first";
    f.settle();
    EXPECT_EQ(rowKeys(*section), (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));

    std::unique_ptr<QMimeData> last(DraggedTab::mimeData(*SessionKey::fromRawValue("claude:c")));
    EXPECT_TRUE(b->takeDrop(last.get()));
    f.settle();
    EXPECT_EQ(rowKeys(*section), (std::vector<std::string>{"claude:a", "claude:c", "claude:b"}));
}

TEST(OpenSessionsSection, TheRowMenuOffersTheTabCommands) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section = OpenSessionsSection::attach(*model, &column, {});
    f.openSessions.list({listed({.key = "claude:a", .pinned = true}), listed({.key = "claude:b"})});
    f.settle();
    auto titles = [](const std::vector<SessionMenuEntry> &menu) {
        std::vector<std::string> shown;
        for (const SessionMenuEntry &entry : menu)
            if (entry.kind == SessionMenuEntry::Kind::button)
                shown.push_back(entry.title);
        return shown;
    };
    const auto pinned = titles(section->rows()[0]->menuEntries());
    EXPECT_EQ(pinned.front(), "Close Other Tabs") << "a pinned session has no Close Tab";
    const auto other = titles(section->rows()[1]->menuEntries());
    EXPECT_EQ(other.front(), "Close Tab");
    EXPECT_NE(std::find(other.begin(), other.end(), "Open in Grid"), other.end())
        << "the embedded session menu offers the grid";
}

} // namespace
} // namespace corvane::ui
