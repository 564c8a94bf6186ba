#include "Views/Ink.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <QTest>
#include <gtest/gtest.h>
#include <map>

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
    Background background{1};

    SettingsWindow::Models models() {
        SettingsWindow::Models made;
        made.settings = &settings;
        made.planUsage = &planUsage;
        made.background = &background;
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

// Each divider of the General tab has 8 points of room above and below the line it draws.
TEST(SettingsWindow, TheGeneralTabsDividersHaveEightPointsAboveAndBelow) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EventLoop::drain();
    QWidget &general = *tab(window, "general");
    const QImage shot = general.grab().toImage();
    const QRgb ground = general.palette().color(QPalette::Window).rgb();
    QLayout &column = *general.layout();
    int dividers = 0;
    for (int index = 1; index + 1 < column.count(); ++index) {
        QWidget *item = column.itemAt(index)->widget();
        auto *line = item ? qobject_cast<QFrame *>(item) : nullptr;
        if (item && (!line || line->frameShape() != QFrame::HLine))
            line = item->findChild<QFrame *>();
        if (!line || line->frameShape() != QFrame::HLine)
            continue;
        SCOPED_TRACE(index);
        ++dividers;
        const QRect above = column.itemAt(index - 1)->geometry();
        const QRect below = column.itemAt(index + 1)->geometry();
        const QRect between(line->mapTo(&general, QPoint()).x(), above.bottom() + 1, line->width(),
                            below.top() - above.bottom() - 1);
        const auto drawn = testing::inkBands(shot, between, ground, 8);
        ASSERT_EQ(drawn.size(), 1u) << "one line";
        EXPECT_EQ(drawn[0].top - above.bottom() - 1, 8) << "above";
        EXPECT_EQ(below.top() - drawn[0].bottom - 1, 8) << "below";
    }
    EXPECT_EQ(dividers, 3) << "after the Meta choice, the clipboard toggle and the fold toggle";
}

TEST(SettingsWindow, WithoutUpdatesTheGeneralTabEndsWithThePlanUsageNote) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    EXPECT_EQ(tab(window, "general")->findChild<QWidget *>("updateSettings"), nullptr);
}

std::string text(const QSize &size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}
std::string text(const QPoint &point) {
    return "(" + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ")";
}

// Tabs of different sizes: the window takes the size of the tab shown, its content filling it
// under the tab bar, and its top edge stays where it was as it grows and shrinks.
TEST(SettingsWindow, TakesTheSizeOfTheShownTabKeepingItsTopEdge) {
    SettingsWindowFixture fixture;
    QWidget from;
    from.setGeometry(100, 100, 900, 700);
    from.show();
    SettingsWindow window(fixture.models());
    window.showOver(&from);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EventLoop::drain();
    const int top = window.geometry().top();
    const int left = window.geometry().left();
    const int bar = window.findChild<QTabBar *>()->geometry().bottom() + 1;
    const std::map<std::string, int> widths = {
        {"general", 520}, {"agents", 560}, {"phone", 560}, {"themes", 760}};
    QTabBar *tabs = window.findChild<QTabBar *>();
    for (int round = 0; round < 2; ++round)
        for (const std::string &id : window.tabIds()) {
            SCOPED_TRACE(id);
            window.showTab(id);
            EventLoop::drain();
            const QWidget *page = tab(window, id);
            ASSERT_TRUE(page);
            QSize content = page->sizeHint().expandedTo(page->minimumSize());
            if (page->hasHeightForWidth())
                content.setHeight(page->heightForWidth(content.width()));
            EXPECT_EQ(text(page->size()), text(content));
            EXPECT_EQ(page->width(), widths.at(id));
            // A tab narrower than the bar of tabs stands in the middle under it.
            const int width = std::max(page->width(), tabs->sizeHint().width());
            EXPECT_EQ(text(page->geometry().topLeft()),
                      text(QPoint((width - page->width()) / 2, bar)));
            EXPECT_EQ(text(window.size()), text(QSize(width, bar + page->height())));
            EXPECT_EQ(window.geometry().top(), top);
            EXPECT_EQ(window.geometry().left(), left);
        }

    // A tab whose content grows while shown takes the window with it.
    window.showTab("general");
    EventLoop::drain();
    const int before = window.height();
    auto *note = new QLabel(QStringLiteral("A line more"), tab(window, "general"));
    tab(window, "general")->layout()->addWidget(note);
    EventLoop::drain();
    EXPECT_GT(window.height(), before);
    EXPECT_EQ(window.height(), bar + tab(window, "general")->height());
    EXPECT_EQ(window.geometry().top(), top);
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

// The window opens at the size of its tab and can be made larger, where a form keeps its width;
// Escape closes it.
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
