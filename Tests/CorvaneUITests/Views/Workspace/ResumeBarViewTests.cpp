#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/RunningTabs.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "Views/ShownFolderChooser.h"
#include "Views/Workspace/WorkspaceFixtures.h"

#include "Support/Eventually.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;

// "Resume in Another Folder…" resumes the session whose bar it was pressed on, in the folder the
// chooser gave, whatever the program brought to the front while the chooser was up. It starts
// nothing once the session has a run of its own by then, nor when the chooser was cancelled.
TEST(ResumeBar, AnotherFolderResumesTheSessionItWasPressedFor) {
    enum class Meanwhile { nothing, frontChanges, sessionRuns };
    struct Case {
        const char *what;
        Meanwhile meanwhile;
        bool chosen;
        bool resumed;
    } cases[] = {
        {"a folder chosen", Meanwhile::nothing, true, true},
        {"another session came to the front", Meanwhile::frontChanges, true, true},
        {"the session was resumed elsewhere", Meanwhile::sessionRuns, true, false},
        {"cancelled", Meanwhile::frontChanges, false, false},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.runner.runner->installations().setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode), testing::installed()}});
        f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
        AppModel &window = f.window();
        const SessionSummary moved =
            fixtures::keyed("claude:a", "Moved", "gone", false, false, true);
        const SessionSummary other = fixtures::keyed("claude:b", "Other");
        f.fixture.openSessions.list({moved, other});
        window.tabs().setOpenSession(moved);
        ResumeBarView bar(window.shownRun(), window.machines(), window.runningTabs());
        bar.setSession(moved);
        f.settle();
        ASSERT_FALSE(bar.elsewhereButton()->isHidden()) << c.what;

        bar.elsewhereButton()->click();
        QFileDialog *chooser = testing::shownFolderChooser();
        ASSERT_TRUE(chooser) << c.what;
        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::frontChanges:
            window.tabs().setOpenSession(other);
            break;
        case Meanwhile::sessionRuns:
            f.runner.record("claude:a", testing::execution(7));
            break;
        }
        f.settle();
        QTemporaryDir folder;
        chooser->setDirectory(folder.path());
        static_cast<QDialog *>(chooser)->done(c.chosen ? QDialog::Accepted : QDialog::Rejected);
        f.settle();

        const std::string there = folder.path().toStdString();
        const auto &log = *f.runner.launcher;
        // The resume goes through the runner's work off the main thread: a resume is waited
        // for, and one that must not come is looked for once everything has settled.
        const auto resumedThere = [&] {
            f.settle();
            return log.log.has("resume claude:a in " + there);
        };
        if (c.resumed)
            EXPECT_TRUE(corvane::testing::eventually(resumedThere)) << c.what;
        else
            EXPECT_FALSE(resumedThere()) << c.what;
        EXPECT_FALSE(log.log.has("resume claude:b claim"))
            << c.what << ": the front is not resumed";
        if (c.meanwhile == Meanwhile::frontChanges && !c.resumed) {
            EXPECT_EQ(testing::frontKey(window), "claude:b") << c.what;
        }
    }
}

// Both buttons of a session whose folder went open the chooser at the nearest folder still
// there, titled with what it is for.
TEST(ResumeBar, TheFolderChooserOpensWhereTheSessionWas) {
    QTemporaryDir root;
    const std::filesystem::path there = root.path().toStdString();
    std::filesystem::create_directories(there / "proj");
    struct Case {
        const char *what;
        bool locates;
        QString title;
    } cases[] = {
        {"Resume in Another Folder…", false, QStringLiteral("Resume in Another Folder")},
        {"Locate Folder…", true, QStringLiteral("Locate Folder")},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        f.runner.runner->installations().setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode), testing::installed()}});
        AppModel &window = f.window();
        const SessionSummary moved = fixtures::keyed(
            "claude:a", "Moved", (there / "proj" / "gone").string(), false, false, true);
        f.fixture.openSessions.list({moved});
        window.tabs().setOpenSession(moved);
        ResumeBarView bar(window.shownRun(), window.machines(), window.runningTabs());
        window.machines().chooseLocalFolder = ResumeBarView::localFolderChooser(&bar);
        bar.setSession(moved);
        f.settle();
        ASSERT_FALSE(bar.elsewhereButton()->isHidden()) << c.what;
        (c.locates ? bar.locateButton() : bar.elsewhereButton())->click();
        QFileDialog *chooser = testing::shownFolderChooser();
        ASSERT_TRUE(chooser) << c.what;
        EXPECT_EQ(std::filesystem::path(chooser->directory().absolutePath().toStdString()),
                  there / "proj")
            << c.what;
        EXPECT_EQ(chooser->windowTitle(), c.title) << c.what;
        static_cast<QDialog *>(chooser)->done(QDialog::Rejected);
        f.settle();
    }
}

} // namespace
} // namespace corvane::ui
