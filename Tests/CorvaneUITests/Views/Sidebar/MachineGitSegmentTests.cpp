/*
 * Checks how the git part of a remote session's row picks its source and words it.
 * MachineGitSegment::make takes the session, the computer's name, a kept reading, a live
 * observation and the current time, and returns a shape with title and help; the first two tests
 * call it directly. The last test puts the result in the view and presents it again as time
 * passes. Expected texts come partly from GitPresentation and MachineWording, so these tests pin
 * which source is used more than the exact wording.
 */
#include "Views/Sidebar/SidebarSessionFixtures.h"

#include "CorvaneUI/Presentation/GitPresentation.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using Shape = MachineGitSegment::Shape;

// Only the change state varies between the statuses made here, so a difference between two cases
// can come from nothing else.
GitStatus gitStatus(ChangeState changes) {
    return GitStatus{.repositoryName = "app",
                     .worktreeRoot = "/work/app",
                     .gitDirectory = "/work/app/.git",
                     .commonGitDirectory = "/work/app/.git",
                     .head = GitHead::branch("main"),
                     .generation = 1,
                     .changes = std::move(changes),
                     .upstream = std::nullopt,
                     .watchesWorkingTree = false};
}

TEST(MachineGitSegment, TakesTheBestSourceAtHand) {
    const SessionSummary recorded = listed({.machine = "studio", .branch = "feature"});
    const SessionSummary unrecorded = listed({.machine = "studio"});
    // Serves both as the time of the kept reading and as the present, so its age is zero and the
    // help says just now.
    const Date now{};
    const GitStatus clean = gitStatus(ChangeState::clean());
    const GitStatus checking = gitStatus(ChangeState::checking());
    // Dereferencing needs a line to be there; the recorded session has the branch feature to make
    // one from.
    const auto transcript = *GitPresentation::transcriptLine(recorded);
    struct Case {
        std::string name;
        SessionSummary session;
        std::optional<GitKeptReading> kept;
        std::optional<GitObservation> observation;
        Shape shape;
        std::string title;
        std::string help;
        bool checking = false;
    };
    // The cases run from the strongest source to none. The first gives a kept reading, an
    // observation and a recorded branch all at once, so it shows the kept one winning; the next
    // ones drop the kept reading, and the last has nothing at all, which leaves title and help
    // empty.
    const std::vector<Case> cases = {
        {"a kept reading wins over the observation", recorded,
         GitKeptReading{clean, now, "the connection dropped"},
         GitObservation::unavailable("no answer"), Shape::kept, GitPresentation::line(clean, false),
         MachineWording::gitDetail(clean, "Studio") + "\nlast read just now · the connection "
                                                      "dropped"},
        {"a live gitStatus still counting its changes", recorded, std::nullopt,
         GitObservation::repository(checking), Shape::live, GitPresentation::line(checking, true),
         MachineWording::gitDetail(checking, "Studio"), true},
        {"git not found shows the recorded branch", recorded, std::nullopt,
         GitObservation::gitNotFound(), Shape::transcript, transcript,
         "From the transcript; not read live on Studio."},
        {"git unavailable says why", recorded, std::nullopt,
         GitObservation::unavailable("ssh timed out"), Shape::transcript, transcript,
         "From the transcript; ssh timed out."},
        {"nothing recorded and nothing read", unrecorded, std::nullopt, std::nullopt,
         Shape::nothing, "", ""},
    };
    for (const Case &c : cases) {
        const auto segment =
            MachineGitSegment::make(c.session, "Studio", c.kept, c.observation, now);
        EXPECT_EQ(segment.shape, c.shape) << c.name;
        EXPECT_EQ(segment.title, c.title) << c.name;
        EXPECT_EQ(segment.help, c.help) << c.name;
        EXPECT_EQ(segment.showsChecking, c.checking) << c.name;
    }
}

TEST(MachineGitSegment, AFolderWithoutARepositoryShowsItsLabelOrTheTranscript) {
    const SessionSummary session = listed({.machine = "studio", .branch = "feature"});
    // Whether a folder without a repository has a label is decided by GitPresentation, so the test
    // asks it and then expects the matching branch: the label's own text without a branch mark, or
    // else the transcript.
    const auto label = GitPresentation::label(GitObservation::notARepository(), false);
    const auto segment = MachineGitSegment::make(session, "Studio", std::nullopt,
                                                 GitObservation::notARepository(), Date{});
    if (label) {
        EXPECT_EQ(segment.shape, Shape::label);
        EXPECT_EQ(segment.title, label->text);
        EXPECT_FALSE(segment.showsBranch);
    } else {
        EXPECT_EQ(segment.shape, Shape::transcript);
    }
}

TEST(MachineGitSegment, TheKeptReadingsAgeMovesOn) {
    const GitStatus clean = gitStatus(ChangeState::clean());
    const Date readAt{};
    const GitKeptReading kept{clean, readAt, "away"};
    const SessionSummary session = listed({.machine = "studio"});
    // The lambda below reads this by reference, so moving it forward changes the age the next
    // segment gets. It is declared before the view, as are the session and the reading, and so
    // outlives any copy of the lambda the view may hold.
    Date now = readAt;
    MachineGitSegmentView view;
    auto present = [&] {
        return MachineGitSegment::make(session, "Studio", kept, std::nullopt, now);
    };
    // The view gets a finished segment and also the function that can make it afresh.
    view.show(present(), present);
    EXPECT_TRUE(view.segment().help.ends_with("last read just now · away"));
    // Five minutes after the reading, the same kept reading must say 5 min ago instead of just
    // now.
    now = readAt + std::chrono::minutes(5);
    view.show(present(), present);
    EXPECT_TRUE(view.segment().help.ends_with("last read 5 min ago · away"));
    // Asks about visibility relative to the view, because the view itself is never shown here and
    // isVisible would be false in any case.
    EXPECT_FALSE(view.checkingLabel()->isVisibleTo(&view));
}

} // namespace
} // namespace corvane::ui
