#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>

#include <QTest>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

template <class W> W *find(QWidget &root, const QString &text) {
    for (W *widget : root.findChildren<W *>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

// The page of a tab, named after it.
QWidget *tab(const SettingsWindow &window, const std::string &id) {
    return window.findChild<QWidget *>(QString::fromStdString(id + "Settings"));
}

struct SettingsWindowFixture {
    QTemporaryDir folder;
    DefaultsStore defaults{folder.filePath("d.json").toStdString()};
    AppSettings settings{defaults, "/home/ann"};
    PlanUsageWatch planUsage{&defaults};

    SettingsWindow::Models models() {
        SettingsWindow::Models made;
        made.settings = &settings;
        made.planUsage = &planUsage;
        made.home = "/home/ann";
        return made;
    }
};

TEST(SettingsWindow, StandsInForTheThemesTabUntilStartUpHasMadeIt) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    EXPECT_EQ(window.tabIds(), (std::vector<std::string>{"general", "agents", "phone", "themes"}));
    window.showTab("themes");
    EXPECT_NE(find<QLabel>(*tab(window, "themes"), "Opening your sessions…"), nullptr);
    EXPECT_EQ(tab(window, "themes")->size(), QSize(760, 560));
}

TEST(SettingsWindow, GeneralTabWritesAndFollowsTheSettings) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    QWidget &general = *tab(window, "general");

    find<QRadioButton>(general, "Neither")->click();
    EXPECT_EQ(fixture.settings.optionAsMeta(), "neither");
    EXPECT_EQ(fixture.defaults.string("OptionAsMeta"), "neither");

    fixture.settings.setOptionAsMeta("both");
    EventLoop::drain();
    EXPECT_TRUE(find<QRadioButton>(general, "Both Alt keys")->isChecked());

    QCheckBox *codex = find<QCheckBox>(general, "Codex");
    ASSERT_NE(codex, nullptr);
    EXPECT_TRUE(codex->isChecked());
    codex->click();
    EXPECT_TRUE(fixture.planUsage.hiddenProviders().contains(ProviderID::codex));
    EXPECT_FALSE(fixture.planUsage.hiddenProviders().contains(ProviderID::claudeCode));
    fixture.planUsage.setShows(true, ProviderID::codex);
    EventLoop::drain();
    EXPECT_TRUE(codex->isChecked());

    QCheckBox *folds = find<QCheckBox>(general, "Fold sessions you haven’t used lately");
    const bool before = fixture.settings.foldsEarlierSessions();
    folds->click();
    EXPECT_EQ(fixture.settings.foldsEarlierSessions(), !before);
}

TEST(SettingsWindow, WithoutUpdatesTheGeneralTabEndsWithThePlanUsageNote) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    EXPECT_EQ(tab(window, "general")->findChild<QWidget *>("updateSettings"), nullptr);
}

// Tabs of different sizes: changing tabs leaves the window where it is and as large as it was,
// and every tab's content has its full size.
TEST(SettingsWindow, KeepsItsPlaceAndSizeWhenTheTabChanges) {
    SettingsWindowFixture fixture;
    QWidget from;
    from.setGeometry(100, 100, 900, 700);
    from.show();
    SettingsWindow window(fixture.models());
    window.showOver(&from);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EventLoop::drain();
    const QRect first = window.geometry();
    for (int round = 0; round < 2; ++round)
        for (const std::string &id : window.tabIds()) {
            SCOPED_TRACE(id);
            window.showTab(id);
            EventLoop::drain();
            EXPECT_EQ(window.geometry(), first);
            const QWidget *page = tab(window, id);
            ASSERT_TRUE(page);
            EXPECT_GE(page->width(), page->sizeHint().width());
            EXPECT_GE(page->height(), page->sizeHint().height());
        }
}

TEST(SettingsWindow, OpensCentredOverItsWindowOnScreenAndStaysWhereItWasMoved) {
    SettingsWindowFixture fixture;
    QWidget from;
    const QRect room = from.screen()->availableGeometry();
    // A window reaching past the screen's bottom left corner.
    from.setGeometry(room.left() - 200, room.bottom() - 150, 500, 400);
    from.show();
    SettingsWindow window(fixture.models());
    window.showOver(&from);
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(room.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    if (frame.width() <= room.width() && frame.height() <= room.height()) {
        EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y();
    }

    from.setGeometry(room.center().x() - 10, room.center().y() - 10, 20, 20);
    SettingsWindow centred(fixture.models());
    centred.showOver(&from);
    const QRect middle = centred.frameGeometry();
    if (middle.width() <= room.width()) {
        EXPECT_LE(std::abs(middle.center().x() - from.frameGeometry().center().x()), 2);
    }
    if (middle.height() <= room.height()) {
        EXPECT_LE(std::abs(middle.center().y() - from.frameGeometry().center().y()), 2);
    }

    // Shown already: opening it again leaves it where it is.
    centred.move(room.topLeft());
    const QPoint moved = centred.pos();
    from.setGeometry(room.right() - 300, room.bottom() - 300, 200, 200);
    centred.showOver(&from);
    EXPECT_EQ(centred.pos(), moved);
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

// The window opens at the size of its largest tab and can be made larger, where a form keeps its
// width; Escape closes it.
TEST(SettingsWindow, CanBeResizedAndClosesOnEscape) {
    SettingsWindowFixture fixture;
    QWidget from;
    from.setGeometry(100, 100, 900, 700);
    from.show();
    SettingsWindow window(fixture.models());
    window.showOver(&from);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EventLoop::drain();
    const QSize opened = window.size();
    EXPECT_LE(window.minimumWidth(), opened.width());
    EXPECT_GE(window.minimumHeight(), 560) << "no smaller than its largest tab";
    EXPECT_GT(window.maximumWidth(), opened.width());
    EXPECT_GT(window.maximumHeight(), opened.height());
    window.resize(opened + QSize(200, 150));
    EventLoop::drain();
    EXPECT_EQ(window.size(), opened + QSize(200, 150));
    window.showTab("general");
    EventLoop::drain();
    EXPECT_EQ(tab(window, "general")->width(), 520) << "a form keeps its width";

    // The key goes to the control that has the keyboard first, and that one leaves it.
    QCheckBox *control = tab(window, "general")->findChild<QCheckBox *>();
    ASSERT_NE(control, nullptr);
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace corvane::ui
