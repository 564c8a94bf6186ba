#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/Appearance.h"
#include "CorvaneUI/Platform/LauncherBadge.h"
#include "CorvaneUI/Platform/SingleInstance.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/Platform/Trash.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;

TEST(SystemOpener, OpensLinksAndTextButOnlyRevealsWhatCouldRun) {
    QTemporaryDir folder;
    const fs::path base = folder.path().toStdString();
    std::ofstream(base / "notes.md") << "# notes";
    std::ofstream(base / "run.sh") << "#!/bin/sh\necho hi\n";
    std::ofstream(base / "tool") << "binary";
    fs::permissions(base / "tool", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(base / "app.desktop") << "[Desktop Entry]\n";
    fs::create_directories(base / "folder");

    using O = SystemOpener;
    const std::pair<std::string, O::Action> cases[] = {
        {"https://example.org/a b", O::OpenExternally{"https://example.org/a%20b"}},
        {"mailto:someone@example.org", O::OpenExternally{"mailto:someone@example.org"}},
        {(base / "notes.md").string(), O::OpenInEditor{base / "notes.md"}},
        {"file://" + (base / "notes.md").string(), O::OpenInEditor{base / "notes.md"}},
        {(base / "run.sh").string(), O::Reveal{base / "run.sh"}},
        {(base / "tool").string(), O::Reveal{base / "tool"}},
        {(base / "app.desktop").string(), O::Reveal{base / "app.desktop"}},
        {(base / "folder").string(), O::Reveal{base / "folder"}},
        {"javascript:alert(1)", O::Refuse{}},
        {"ssh://host/x", O::Refuse{}},
        {"relative/path", O::Refuse{}},
    };
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(SystemOpener::decide(link), expected) << link;
}

TEST(Trash, AMoveThatCannotBeMadeFailsAndDeletesNothing) {
    EXPECT_THROW(Trash::move("/nonexistent/corvane-test-item"), Trash::Failure);
}

TEST(LauncherBadge, CarriesTheCountToTheDockAndTheTitles) {
    std::vector<std::optional<std::string>> titles;
    LauncherBadge badge([&](const std::optional<std::string> &label) { titles.push_back(label); });
    badge.setBadgeLabel("3");
    badge.setBadgeLabel(std::nullopt);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"3", std::nullopt}));
    EXPECT_EQ(badge.badgeLabel(), std::nullopt);
    EXPECT_EQ(LauncherBadge::properties("3").value("count").toLongLong(), 3);
    EXPECT_TRUE(LauncherBadge::properties("3").value("count-visible").toBool());
    EXPECT_FALSE(LauncherBadge::properties(std::nullopt).value("count-visible").toBool());
    EXPECT_EQ(LauncherBadge::title("Corvane", "2"), "Corvane (2)");
    EXPECT_EQ(LauncherBadge::title("Corvane", std::nullopt), "Corvane");
}

TEST(Appearance, ThePortalsPreferenceWinsOverThePalette) {
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(Appearance::isDark(1u, light));
    EXPECT_FALSE(Appearance::isDark(2u, dark));
    EXPECT_TRUE(Appearance::isDark(0u, dark));
    EXPECT_FALSE(Appearance::isDark(std::nullopt, light));
}

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksItToRaise) {
    QTemporaryDir folder;
    const fs::path support = fs::path(folder.path().toStdString()) / "Corvane";
    SingleInstance first(support);
    ASSERT_TRUE(first.claim());
    int raised = 0;
    first.onRaiseRequested = [&] { ++raised; };

    SingleInstance second(support);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(second.anotherIsRunning());
    EXPECT_TRUE(SingleInstance::askToRaise(support));
    const QDeadlineTimer cap(10000);
    while (raised == 0 && !cap.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, NobodyAnswersWithoutARunningInstance) {
    QTemporaryDir folder;
    const fs::path support = fs::path(folder.path().toStdString()) / "Corvane";
    SingleInstance alone(support);
    EXPECT_FALSE(alone.anotherIsRunning());
    EXPECT_FALSE(SingleInstance::askToRaise(support));
}

} // namespace
} // namespace corvane::ui
