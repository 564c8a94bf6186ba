#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Runner/ActionTarget.h"
#include "WindowModel/SessionRows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::frontKey;
using testing::key;

using testing::installed;

// A conversation another process on this computer holds.
ExternalSessionSurvey heldElsewhere() {
    ExternalSessionSurvey survey;
    ExternalSession session{{std::nullopt, ProviderID::claudeCode},
                            ExternalSession::Match::sameConversation,
                            testing::liveRecord(42, 7),
                            ExternalSession::Holder::agent};
    survey.matches = {session};
    survey.takenAt = testing::at(2);
    return survey;
}

struct Resuming : ActionsFixture {
    Resuming() {
        runner.parts().installations->setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode), installed()}});
    }
};

TEST(SessionResuming, AClearCheckResumesAndOpensTheSession) {
    Resuming f;
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
    AppModel &window = f.window();
    SessionSummary session = testing::summary("claude:a");

    window.resuming().resume(session, std::nullopt);
    EXPECT_TRUE(window.resuming().isStarting(key("claude:a"))) << "marked at once";
    f.settle();
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a claim"));
    EXPECT_EQ(frontKey(window), "claude:a");
    EXPECT_TRUE(window.resuming().resumeRequested().empty());
}

// Opening a listed session (a double click, Return on the selection) goes through the same steps:
// the window's tabs reach the resuming facet by themselves.
TEST(SessionResuming, OpeningAListedSessionResumesIt) {
    Resuming f;
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
    AppModel &window = f.window();
    window.opening().openAndResume(testing::summary("claude:a"));
    EXPECT_TRUE(window.resuming().isStarting(key("claude:a")));
    f.settle();
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a claim"));
    EXPECT_EQ(frontKey(window), "claude:a");
}

TEST(SessionResuming, AConversationHeldElsewhereAsksAndEachAnswerActs) {
    Resuming f;
    AppModel &window = f.window();
    SessionSummary session = testing::summary("claude:a");
    f.runner.launcher->elsewhere.push_back(heldElsewhere());
    window.resuming().resume(session, std::nullopt);
    f.settle();
    ASSERT_TRUE(window.resuming().externalPrompt());
    EXPECT_EQ(frontKey(window), "none") << "nothing opens while the question is open";
    EXPECT_FALSE(f.runner.launcher->log.has("resume claude:a claim"));
    EXPECT_TRUE(window.resuming().resumeRequested().empty());

    // Starting a second agent beside it resumes without claiming remote control.
    core::ExternalSessionPrompt prompt = *window.resuming().externalPrompt();
    f.runner.launcher->launches.push_back(f.runner.launchOf(2, "claude:a"));
    window.resuming().resumeAlongsideExternal(prompt);
    EXPECT_FALSE(window.resuming().externalPrompt()) << "the dialog goes at once";
    f.settle();
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a defer"));
    EXPECT_EQ(frontKey(window), "claude:a");

    window.resuming().dismissExternalPrompt();
    EXPECT_FALSE(window.resuming().externalPrompt());
}

TEST(SessionResuming, WithoutARunnerNothingIsMarked) {
    ActionsFixture f;
    AppModel &window = f.window(WindowID::primary(), false);
    window.resuming().resume(testing::summary("claude:a"), std::nullopt);
    EXPECT_FALSE(window.resuming().isStarting(key("claude:a")));
}

TEST(SessionResuming, AWindowClosedWhileResumingOpensNothing) {
    Resuming f;
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
    AppModel &window = f.window();
    window.resuming().resume(testing::summary("claude:a"), std::nullopt);
    f.windows.clear(); // closed while the resume target is looked up
    f.settle();
    EXPECT_TRUE(f.openKeys().empty());
    EXPECT_FALSE(f.runner.launcher->log.has("resume claude:a claim"))
        << "nothing is resumed for a window that is gone";
}

// Resumed in another folder, a session whose folder went shows the chosen folder from the
// start, as the agent runs there: its tab and the front name that folder and miss none, and so
// does the session the resume opens.
TEST(SessionResuming, ASessionResumedInAnotherFolderShowsThatFolder) {
    Resuming f;
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
    AppModel &window = f.window();
    QTemporaryDir there;
    const std::filesystem::path chosen = there.path().toStdString();
    const SessionSummary moved = testing::SessionRow{.key = "claude:a",
                                                     .projectPath = "/work/gone",
                                                     .projectMissing = true,
                                                     .availability = SessionAvailability::folderMissing,
                                                     .workingDirectory = "/work/gone"}
                                     .summary();
    f.fixture.openSessions.list({moved});
    window.tabs().setOpenSession(moved);
    const auto showsChosen = [&](const std::optional<SessionSummary> &shown) {
        return shown && shown->project() && shown->project()->path == chosen &&
               !shown->project()->isMissing && shown->workingDirectory() == chosen &&
               shown->availability() == SessionAvailability::ok;
    };

    window.resuming().resume(ActionTarget::of(moved, f.runner.parts().lookup), chosen);
    EXPECT_TRUE(showsChosen(window.tabs().openSession())) << "the front, as the resume starts";
    EXPECT_TRUE(showsChosen(f.fixture.openSessions.sessions().front())) << "the tab";
    f.settle();
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a in " + chosen.string()));
    EXPECT_TRUE(showsChosen(window.tabs().openSession())) << "once it runs";
}


// A resume that finds the session's folder gone leaves the session marked so in the index (the
// launcher has it checked again): the window then shows the session the resume was asked for as
// the store holds it, so the bar offers to locate the folder, though the panel that would have
// noticed is hidden; and it is that session, not whatever is in front by then.
TEST(SessionResuming, AResumeThatFindsTheFolderGoneShowsTheSessionMarkedSo) {
    for (const bool frontMoves : {false, true}) {
        SCOPED_TRACE(frontMoves ? "the front moved meanwhile" : "the front stays");
        Resuming f;
        f.fixture.addSession("claude:a", "2026-01-01 10:00:00.000");
        f.fixture.addSession("claude:b", "2026-01-02 10:00:00.000");
        const SessionSummary a = *f.fixture.store.session(key("claude:a"));
        const SessionSummary b = *f.fixture.store.session(key("claude:b"));
        ASSERT_EQ(a.availability(), SessionAvailability::ok);
        // What the launcher does when it finds the folder gone: the index marks the sessions
        // kept there, then the resume fails.
        f.runner.launcher->startHook = [&]() -> core::SessionLauncher::Launch {
            f.fixture.database.writer.write([](core::SQLiteConnection &db) {
                db.execute("UPDATE sessions SET availability = 'folder_missing'");
                return 0;
            });
            throw CorvaneError::projectFolderMissing("/work/app");
        };
        AppModel &window = f.window();
        f.fixture.openSessions.list({a, b});
        window.tabs().setOpenSession(a);

        window.resuming().resume(a, std::nullopt);
        if (frontMoves)
            window.tabs().setOpenSession(b);
        f.settle();
        ASSERT_TRUE(f.runner.launcher->log.has("resume claude:a claim"));
        const auto missing = [](const SessionSummary &shown) {
            return shown.availability() == SessionAvailability::folderMissing;
        };
        EXPECT_TRUE(missing(f.fixture.openSessions.sessions().front())) << "the resumed one's tab";
        ASSERT_TRUE(window.tabs().openSession());
        EXPECT_EQ(frontKey(window), frontMoves ? "claude:b" : "claude:a");
        if (frontMoves)
            EXPECT_EQ(*window.tabs().openSession(), b) << "another front is not touched";
        else
            EXPECT_TRUE(missing(*window.tabs().openSession())) << "the front";
    }
}

} // namespace
} // namespace corvane::ui
