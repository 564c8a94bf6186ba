/*
 * Checks what the status bar's git item shows, first as a direct mapping from a session, a
 * computer's name and a git observation to a segment, then in a live bar wired to a window model.
 * Two helpers build the inputs: a repository status that varies only in its change state, and a
 * session that varies only in whether its project folder is missing. The last test sends a fake
 * git's answer through the model, so the bar is read only after the event loop has settled or a
 * wait has succeeded.
 */
#include "WindowModel/FakeGit.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Presentation/GitPresentation.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"
#include "CorvaneUI/Views/Workspace/StatusBarGit.h"
#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/WindowModel/FrontGit.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "Views/FixtureSession.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane::ui {
namespace {

using testing::FakeGit;
using testing::WindowFixture;
using Shape = MachineGitSegment::Shape;

// Everything but the change state is fixed, so a test can call this again with the same state to
// work out the expected text after the first status has been handed over.
GitStatus status(ChangeState changes) {
    return GitStatus{"app", "/work/app", "/work/app/.git", "/work/app/.git",
                     GitHead::branch("main"), 0, std::move(changes), std::nullopt, true};
}

// The missing flag goes into the project reference alone; the session's own folders stay set
// either way. The raw key is dereferenced unchecked, so it has to remain one that parses.
SessionSummary withMissingProject(bool missing) {
    const std::filesystem::path folder = "/work/app";
    ProjectRef project{folder, folder, folder / ".git", std::nullopt, missing, std::nullopt};
    return SessionSummary(*SessionKey::fromRawValue("claude:abc"), ProviderID::claudeCode, "Fix",
                          SessionSummary::DisplayNameSource::firstQuery, project, folder, folder,
                          std::string("main"), std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok, false,
                          false, {}, std::nullopt, 1, {}, {});
}

TEST(StatusBarGit, AFolderHereShowsItsLiveStateOrItsLabelAndNeverTheTranscript) {
    const Date now{};
    // The two "no repository" rows hold the same observation and differ only in folderMissing:
    // with the folder present the item says "No Git repository", with it missing the item takes no
    // shape at all.
    struct Case {
        const char *what;
        std::optional<GitObservation> observation;
        bool folderMissing;
        Shape shape;
        std::string title;
        std::string help;
    } cases[] = {
        {"nothing known yet", std::nullopt, false, Shape::nothing, "", ""},
        {"refused", GitObservation::refused("dubious ownership"), false, Shape::label,
         "Git refused this repository", "dubious ownership"},
        {"unavailable", GitObservation::unavailable("timed out"), false, Shape::label,
         "Git unavailable", "timed out"},
        {"no repository", GitObservation::notARepository(), false, Shape::label,
         "No Git repository", ""},
        {"no repository, folder missing", GitObservation::notARepository(), true, Shape::nothing,
         "", ""},
        {"no git", GitObservation::gitNotFound(), false, Shape::label, "Git not found",
         "No git was found on your login shell's PATH."},
    };
    for (const Case &c : cases) {
        // The empty second argument means no computer is named, which makes this a folder here;
        // the test below passes "Studio" in that place.
        const MachineGitSegment segment = StatusBarPresentation::git(
            withMissingProject(c.folderMissing), std::nullopt, std::nullopt, c.observation, now);
        EXPECT_EQ(segment.shape, c.shape) << c.what;
        EXPECT_EQ(segment.title, c.title) << c.what;
        EXPECT_EQ(segment.help, c.help) << c.what;
    }

    // A repository: the line with its changes, "Checking…" while they are counted.
    const auto checking = StatusBarPresentation::git(
        fixtures::session(), std::nullopt, std::nullopt,
        GitObservation::repository(status(ChangeState::checking())), now);
    EXPECT_EQ(checking.shape, Shape::live);
    EXPECT_TRUE(checking.showsBranch);
    EXPECT_TRUE(checking.showsChecking);
    // The expected text comes from the presentation's own line, so rewording that line does not
    // break this check; it ties the segment to the line and not to a wording.
    EXPECT_EQ(checking.title, GitPresentation::line(status(ChangeState::checking()), true));
    EXPECT_EQ(checking.help, GitPresentation::detail(status(ChangeState::checking())));
    const auto clean = StatusBarPresentation::git(
        fixtures::session(), std::nullopt, std::nullopt,
        GitObservation::repository(status(ChangeState::clean())), now);
    EXPECT_FALSE(clean.showsChecking);
}

TEST(StatusBarGit, ASessionOnAComputerGetsTheComputersSegment) {
    // git not found there: the recorded branch, never "Git not found".
    const auto segment =
        StatusBarPresentation::git(fixtures::session(), std::string("Studio"), std::nullopt,
                                   GitObservation::gitNotFound(), Date{});
    // Equality shows that naming a computer hands the whole decision to the other segment builder.
    // The shape is checked separately because equality alone would also hold if both sides changed
    // together.
    EXPECT_EQ(segment, MachineGitSegment::make(fixtures::session(), "Studio", std::nullopt,
                                               GitObservation::gitNotFound(), Date{}));
    EXPECT_EQ(segment.shape, Shape::transcript);
}

TEST(StatusBarGit, TheBarFollowsTheFrontFolderAndAskAfreshWhenTheWindowBecomesKey) {
    WindowFixture f;
    FakeGit git;
    WindowContext context = f.context();
    // The context keeps a plain pointer, so the fake is declared before the model and is destroyed
    // after it.
    context.git = &git;
    AppModel model(WindowID::primary(), std::move(context));
    model.setWindows(&f.peers);
    StatusBarView bar;
    // The context was moved into the model above, so the clock is read back from the model and not
    // from the local variable.
    StatusBarGit::attach(bar, {.clock = *model.context().clock,
                               .tabs = model.tabs(),
                               .frontGit = model.frontGit(),
                               .machines = model.machines()});
    f.settle();
    // The bar is never shown, so isVisible would be false for its children whatever they hold;
    // isHidden reads the item's own flag.
    EXPECT_TRUE(bar.gitView()->isHidden());

    model.tabs().setOpenSession(fixtures::session());
    f.settle();
    EXPECT_TRUE(bar.gitView()->isHidden()) << "nothing until git answers";
    ASSERT_TRUE(git.publish(GitObservation::repository(status(ChangeState::clean()))));
    // This has to be an assertion: if the item never appeared, the label check below would say
    // nothing about what the user sees.
    ASSERT_TRUE(f.waitFor([&] { return !bar.gitView()->isHidden(); }));
    const QString line =
        QString::fromStdString(GitPresentation::line(status(ChangeState::clean()), true));
    const auto labels = bar.gitView()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel *label) {
        return label->text() == line;
    })) << "the git item shows the repository's line";

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&bar, &activate);
    f.settle();
    // The whole list is compared, so this also proves that opening the session and receiving the
    // first answer nudged nothing: the activation accounts for the single entry.
    EXPECT_EQ(git.nudged(), std::vector<std::string>{"/work/app"});

    model.tabs().setOpenSession(std::nullopt);
    f.settle();
    EXPECT_TRUE(bar.gitView()->isHidden());
}

} // namespace
} // namespace corvane::ui
