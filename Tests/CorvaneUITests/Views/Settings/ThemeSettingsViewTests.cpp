#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Views/Settings/ThemeSettingsView.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"
#include "Terminal/FakeThemeStore.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

struct ThemesTab {
    ManualClock clock;
    ManualSleeper sleeper{clock};
    Background background{1};
    std::shared_ptr<FakeThemeStore> store = std::make_shared<FakeThemeStore>();
    std::unique_ptr<ThemeModel> model =
        std::make_unique<ThemeModel>(store, emptyThemeLibrary(), true, background, sleeper);
    std::unique_ptr<ThemeSettingsView> view = std::make_unique<ThemeSettingsView>(*model);

    ~ThemesTab() {
        view.reset();
        model.reset();
        settle();
    }
    void settle() {
        for (int round = 0; round < 4; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    std::vector<std::string> saves() {
        std::lock_guard guard(store->lock);
        std::vector<std::string> found;
        for (const auto &call : store->calls)
            if (call.rfind("save ", 0) == 0)
                found.push_back(call);
        return found;
    }
    QToolButton *button(const char *help) {
        for (auto *button : view->findChildren<QToolButton *>())
            if (button->toolTip() == help)
                return button;
        return nullptr;
    }
};

// Each row's swatch is painted in its theme's own colours, the selected row's too (not tinted
// with the selection's colour).
TEST(ThemeSettingsView, EachRowsSwatchShowsItsThemesOwnColours) {
    ThemesTab tab;
    tab.view->resize(900, 600);
    tab.view->show();
    EventLoop::drain();
    auto *list = tab.view->findChild<QListWidget *>();
    ASSERT_TRUE(list);
    list->setFocus();
    const TerminalTheme shown = *tab.view->selected();
    const QColor background(shown.background.red, shown.background.green, shown.background.blue);
    QListWidgetItem *row = list->currentItem();
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isSelected());
    QImage image(list->viewport()->size(), QImage::Format_RGB32);
    list->viewport()->render(&image);
    const QRect area = list->visualItemRect(row);
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x < area.left() + 60 && x <= area.right(); ++x)
            matching += image.pixelColor(x, y) == background;
    EXPECT_GT(matching, 100) << "the swatch of the selected row has its theme's background";
}

TEST(ThemeSettingsView, NewThemeIsSelectedEditableAndNameKeystrokesReachTheStoreOnce) {
    ThemesTab tab;
    tab.view->show();
    EventLoop::drain();
    // Opening selects the theme in use, a built-in one: the editor is read-only.
    EXPECT_EQ(tab.view->selected()->id, tab.model->appTheme().id);
    auto *name = tab.view->findChild<QLineEdit *>();
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(
        tab.button("Delete this theme. Anything using it falls back to the default.")->isEnabled());

    tab.button("Make a new theme, starting from the default one")->click();
    EventLoop::drain();
    const auto made = tab.view->selected();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "My Theme");
    EXPECT_EQ(made->background, tab.model->appTheme().background);
    EXPECT_TRUE(name->isEnabled());
    tab.clock.advance(std::chrono::seconds(1));
    tab.sleeper.advance(std::chrono::seconds(1));
    tab.settle();
    const auto before = tab.saves().size();

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Ocean");
    EventLoop::drain();
    EXPECT_EQ(tab.model->library().custom.back().name, "Ocean");
    EXPECT_EQ(tab.saves().size(), before);
    tab.sleeper.advance(ThemeModel::saveQuietPeriod);
    tab.settle();
    EXPECT_EQ(tab.saves().size(), before + 1);
    EXPECT_EQ(tab.saves().back(), "save Ocean");
}

TEST(ThemeSettingsView, DuplicateToEditMakesAnEditableCopyAndDeleteFallsBackToTheFirstTheme) {
    ThemesTab tab;
    tab.view->show();
    tab.view->select(TerminalTheme::nord().id);
    QPushButton *duplicate = nullptr;
    for (auto *button : tab.view->findChildren<QPushButton *>())
        if (button->text() == "Duplicate to Edit")
            duplicate = button;
    ASSERT_NE(duplicate, nullptr);
    EXPECT_TRUE(duplicate->isVisibleTo(tab.view.get()));
    duplicate->click();
    EXPECT_EQ(tab.view->selected()->name, "Nord Copy");
    EXPECT_FALSE(duplicate->isVisibleTo(tab.view.get()));
    EXPECT_EQ(TerminalTheme::nord().name, "Nord");

    tab.button("Delete this theme. Anything using it falls back to the default.")->click();
    EXPECT_TRUE(tab.model->library().custom.empty());
    EXPECT_EQ(tab.view->selected()->id, TerminalTheme::corvaneDark().id);
}

} // namespace
} // namespace corvane::ui
