#include "CorvaneUI/Views/Common/FolderChooser.h"

#include "Views/ShownFolderChooser.h"

#include "Support/Eventually.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace corvane::ui {
namespace {

// The answer is the folder the dialog showed when it was accepted, even when what it reports
// changes before the waiting task resumes; a cancel answers none.
TEST(FolderChooser, AnswersTheFolderShownAtTheAnswer) {
    for (const bool accepted : {true, false}) {
        QTemporaryDir chosen;
        QTemporaryDir later;
        std::optional<std::optional<std::filesystem::path>> answer;
        // Named, so that what the task's frame refers to outlives it.
        auto ask = [&]() -> QCoro::Task<> {
            answer = co_await FolderChooser::choose(nullptr, "Choose", "Choose", false, std::nullopt);
        };
        auto asking = ask();
        QFileDialog *dialog = testing::shownFolderChooser();
        ASSERT_TRUE(dialog);
        dialog->setDirectory(chosen.path());
        static_cast<QDialog *>(dialog)->done(accepted ? QDialog::Accepted : QDialog::Rejected);
        // What the folder model may do in the round of the loop before the task resumes.
        dialog->setDirectory(later.path());
        ASSERT_TRUE(corvane::testing::eventually([&] {
            QCoreApplication::processEvents();
            return answer.has_value();
        }));
        if (accepted)
            EXPECT_EQ(*answer, std::filesystem::path(chosen.path().toStdString()));
        else
            EXPECT_EQ(*answer, std::nullopt);
    }
}

// A chooser asked near a folder opens at that folder, or at the nearest parent of it that is
// still there; with no folder to go by, at the home.
TEST(FolderChooser, OpensAtTheNearestFolderThatIsThere) {
    QTemporaryDir root;
    const std::filesystem::path there = root.path().toStdString();
    std::filesystem::create_directories(there / "proj");
    const std::filesystem::path home = "/home/someone";
    struct Case {
        const char *what;
        std::optional<std::filesystem::path> folder;
        std::filesystem::path opens;
    } cases[] = {
        {"the folder is there", there / "proj", there / "proj"},
        {"the folder went", there / "proj" / "gone", there / "proj"},
        {"its parents went too", there / "proj" / "gone" / "deeper" / "", there / "proj"},
        {"no folder", std::nullopt, home},
        {"a relative path", std::filesystem::path("proj/gone"), home},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FolderChooser::startingFolder(c.folder, home), c.opens) << c.what;
}

} // namespace
} // namespace corvane::ui
