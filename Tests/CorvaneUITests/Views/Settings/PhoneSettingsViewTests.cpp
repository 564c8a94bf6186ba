#include "CorvaneUI/Views/Settings/PhoneSettingsView.h"
#include "Phone/PhoneConsoleFixture.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::PhoneConsoleFixture;

TEST(PhoneSettingsView, ShowsTheNewFoldersParentShortenedUnderHome) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/Corvane/Projects", "~/Corvane/Projects"},
        {"/home/ann", "~"},
        {"/home/ann/", "~"},
        {"/home/annex/work", "/home/annex/work"},
        {"/srv/work/", "/srv/work"},
        {"/", "/"},
    };
    for (const auto &[folder, text] : cases)
        EXPECT_EQ(PhoneSettingsView::shown(folder, "/home/ann"), text) << folder;
}

TEST(PhoneSettingsView, OnlyAConsoleThatGaveUpOffersTryingAgain) {
    using Ink = PhoneSettingsView::StatusLook::Ink;
    const auto gaveUp = PhoneSettingsView::look(PhoneConsoleStatus::gaveUp("No."));
    const auto unavailable = PhoneSettingsView::look(PhoneConsoleStatus::unavailable("No."));
    EXPECT_TRUE(gaveUp.offersTryAgain);
    EXPECT_FALSE(unavailable.offersTryAgain);
    EXPECT_EQ(unavailable.ink, Ink::orange);
    EXPECT_EQ(PhoneSettingsView::look(PhoneConsoleStatus::running("x")).ink, Ink::green);
    EXPECT_STREQ(PhoneSettingsView::look(PhoneConsoleStatus::restarting("x")).symbol, "clock");
    EXPECT_STREQ(PhoneSettingsView::look(PhoneConsoleStatus::off()).symbol, "circle");
}

TEST(PhoneSettingsView, TheSwitchWritesTheSettingAndTheStatusLineFollowsTheConsole) {
    PhoneConsoleFixture fixture;
    fixture.settings.setPhoneConsole(false);
    std::vector<bool> switched;
    fixture.settings.onPhoneConsoleChange = [&](bool on) { switched.push_back(on); };
    std::unique_ptr<QWidget> tab(
        PhoneSettingsView::make(fixture.settings, fixture.console.get(), nullptr));
    auto *toggle = tab->findChild<QCheckBox *>("phoneConsoleSwitch");
    auto *status = tab->findChild<QLabel *>("phoneStatus");
    auto *log = tab->findChild<QLabel *>("phoneLog");
    ASSERT_TRUE(toggle && status && log);
    EXPECT_EQ(status->text().toStdString(), PhoneConsoleStatus::off().words());
    EXPECT_EQ(log->text().toStdString(), "Nothing yet.");
    EXPECT_FALSE(toggle->isChecked());

    toggle->click();
    EXPECT_TRUE(fixture.settings.phoneConsole());
    EXPECT_EQ(switched, std::vector<bool>{true});

    fixture.console->setStatus(PhoneConsoleStatus::running("Corvane \u00b7 desk"));
    fixture.console->note("Listed recent sessions");
    fixture.settle();
    EXPECT_EQ(status->text().toStdString(), "In your Code list as Corvane \u00b7 desk.");
    EXPECT_NE(log->text().toStdString().find("Listed recent sessions"), std::string::npos);

    fixture.settings.setPhoneConsole(false);
    fixture.settle();
    EXPECT_FALSE(toggle->isChecked());
    tab.reset();
}

TEST(PhoneSettingsView, WithoutAConsoleTheTabHoldsTheSwitchAndAnEmptyLog) {
    PhoneConsoleFixture fixture;
    std::unique_ptr<QWidget> tab(PhoneSettingsView::make(fixture.settings, nullptr, nullptr));
    EXPECT_EQ(tab->findChild<QLabel *>("phoneStatus"), nullptr);
    EXPECT_EQ(tab->findChild<QLabel *>("phoneLog")->text().toStdString(), "Nothing yet.");
    EXPECT_EQ(tab->findChild<QLabel *>("newFoldersParent")->toolTip().toStdString(),
              fixture.settings.newFoldersParent().string());
}

} // namespace
} // namespace corvane::ui
