#include "Platform/ShownMessageBox.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/App/ApplicationsCopy.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

std::vector<std::string> buttonsOf(QMessageBox *box) {
    std::vector<std::string> titles;
    for (QAbstractButton *button : box->buttons())
        titles.push_back(button->text().toStdString());
    return titles;
}

// A complete copy of the program's folder, unpacked in a temporary folder.
struct UnpackedCopy {
    QTemporaryDir folder;
    std::filesystem::path bundle = std::filesystem::path(folder.path().toStdString()) / "corvane";

    UnpackedCopy() {
        std::filesystem::create_directories(bundle);
        std::ofstream(bundle / ApplicationsCopy::buildInfoFile) << R"({"build": "7"})";
    }
};

// Start-up as `main` wires it, from a copy in a temporary folder: the guard's question is the
// first thing asked, and "Quit" ends the application before the core or any window's model is
// made, with nothing copied.
TEST(LaunchLocationStartUp, AMisplacedCopyAsksFirstAndQuitEndsTheApplicationBeforeAnyWindow) {
    StartedApplication app;
    UnpackedCopy copy;
    app.programFolder = copy.bundle;
    app.begin();
    ASSERT_TRUE(app.waitFor([] { return testing::shownMessageBox() != nullptr; }, 10'000));
    QMessageBox *box = testing::shownMessageBox();
    EXPECT_TRUE(box->text().startsWith("Corvane needs to be in ")) << box->text().toStdString();
    EXPECT_TRUE(box->informativeText().startsWith(
        "Corvane is running from a temporary folder, which is emptied from time to time."))
        << box->informativeText().toStdString();
    const auto buttons = buttonsOf(box);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].starts_with("Copy to ")) << buttons[0];
    EXPECT_EQ(buttons[1], "Quit");
    EXPECT_EQ(app.exits, 0) << "nothing ends while the question is up";

    box->buttons().at(1)->click();
    ASSERT_TRUE(app.waitFor([&] { return app.exits == 1; }, 10'000));
    EventLoop::drain();
    EXPECT_EQ(app.registry(), nullptr);
    EXPECT_EQ(app.primaryModel(), nullptr);
    EXPECT_FALSE(app.startUp().services().has_value());
    EXPECT_FALSE(app.startUp().failure().has_value());
    EXPECT_FALSE(std::filesystem::exists(app.home / ".local" / "libexec"));
    EXPECT_EQ(testing::shownMessageBox(), nullptr);
}

// The program's folder inside the build folder, as the tests and the run script start it, and a
// start-up given no folder at all go on to the windows without asking anything.
TEST(LaunchLocationStartUp, TheBuildFoldersCopyGoesStraightOn) {
    const std::optional<std::filesystem::path> folders[] = {
        QCoreApplication::applicationDirPath().toStdString(),
        std::nullopt,
    };
    for (const auto &folder : folders) {
        StartedApplication app;
        app.programFolder = folder;
        bool asked = false;
        app.begin();
        ASSERT_TRUE(app.waitFor([&] {
            asked = asked || testing::shownMessageBox() != nullptr;
            return app.primaryModel() != nullptr;
        })) << (folder ? folder->string() : "no folder");
        EXPECT_FALSE(asked);
        EXPECT_EQ(app.exits, 0);
        EXPECT_EQ(bool(app.startUp().environment().settleLaunchLocation), bool(folder));
    }
}

} // namespace
} // namespace corvane::ui
