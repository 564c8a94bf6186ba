#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

template <class W> W *find(QWidget &root, const QString &text) {
    for (W *widget : root.findChildren<W *>())
        if (widget->text() == text)
            return widget;
    return nullptr;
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
    EXPECT_NE(find<QLabel>(*window.tab("themes"), "Opening your sessions…"), nullptr);
    EXPECT_EQ(window.tab("themes")->size(), QSize(760, 560));
}

TEST(SettingsWindow, GeneralTabWritesAndFollowsTheSettings) {
    SettingsWindowFixture fixture;
    SettingsWindow window(fixture.models());
    QWidget &general = *window.tab("general");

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
    EXPECT_EQ(window.tab("general")->findChild<QWidget *>("updateSettings"), nullptr);
}

} // namespace
} // namespace corvane::ui
