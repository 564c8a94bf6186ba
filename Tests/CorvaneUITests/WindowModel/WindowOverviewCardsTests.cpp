/*
 * Checks how a window's overview turns open sessions and their runs into cards, and when that
 * overview may be seen. A run recorded with the runner decides a card's state and which transcript
 * it draws from, while the open list decides which cards exist and in what order. The overview
 * takes the window over when no session is in front, and choosing a card puts a session back in
 * front. Runs and list changes are settled before the results are read.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowOverviewCards.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using State = OverviewCard::State;

TEST(WindowOverviewCards, AStateReadsAsTheRunStands) {
    const ReportedActivity works(SessionState::running(), std::nullopt);
    struct Case {
        std::string name;
        // The outer optional says whether the row has an ended run at all, and the inner one is
        // the exit status handed to recordRun. A plain std::nullopt in the table leaves the outer
        // one empty, so such rows record no ended run.
        std::optional<std::optional<ExitStatus>> ended; // a held run that ended with the status
        bool live = false;
        std::optional<ReportedActivity> activity; // what the live run reported
        std::string label;
        bool unexpected = false;
    };
    // Just a non-zero code or a signal counts as unexpected. An unknown end and a dropped
    // connection say nothing of a failure in the run, so both read as a plain "Exited". A live run
    // reads "Running" until it reports an activity, whose label then takes over.
    const std::vector<Case> cases = {
        {"nothing holds it", std::nullopt, false, std::nullopt, "Not running"},
        {"code 0", ExitStatus::exited(0), false, std::nullopt, "Exited"},
        {"unknown end", ExitStatus::unknown(), false, std::nullopt, "Exited"},
        {"dropped connection", ExitStatus::connectionDropped(), false, std::nullopt, "Exited"},
        {"code 1", ExitStatus::exited(1), false, std::nullopt, "Exited unexpectedly", true},
        {"a signal", ExitStatus::signalled(9), false, std::nullopt, "Exited unexpectedly", true},
        {"live without a report", std::nullopt, true, std::nullopt, "Running"},
        {"live and working", std::nullopt, true, works, "Working"},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each row keeps a run recorded for one case from deciding the state
        // in the next.
        ActionsFixture f;
        f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
        AppModel &app = f.window();
        // A row with neither an ended nor a live run records nothing, which is how "Not running"
        // comes about.
        if (c.ended)
            f.recordRun("claude:a", 1, 0, std::nullopt, std::nullopt, *c.ended);
        else if (c.live)
            f.recordRun("claude:a", 1, 0, std::nullopt, c.activity);
        f.settle();
        const State state =
            WindowOverviewCards::state(app, *f.fixture.store.session(key("claude:a")));
        EXPECT_EQ(state.label(), c.label) << c.name;
        EXPECT_EQ(state.isUnexpectedExit(), c.unexpected) << c.name;
        // An ended run is still held by the runner but does not count as running, so this follows
        // the live flag alone.
        EXPECT_EQ(state.isRunning(), c.live) << c.name;
    }
}

// The unread mark is added for speech alone, and just when the session waits for input: "Waiting
// for input, unread". A permission request keeps its plain spoken label although hasUnreadTurn()
// still answers true, so callers must not derive one from the other.
TEST(WindowOverviewCards, OnlyAnUnreadFinishedTurnIsSpokenAsUnread) {
    const ReportedActivity waits(SessionState::waitingForInput(), std::nullopt);
    const ReportedActivity asks(SessionState::waitingForPermission(),
                                AttentionReason::permissionRequested());
    EXPECT_EQ(State::reported(waits, true).spokenLabel(), "Waiting for input, unread");
    EXPECT_EQ(State::reported(waits, true).label(), "Waiting for input");
    EXPECT_EQ(State::reported(waits, false).spokenLabel(), "Waiting for input");
    EXPECT_EQ(State::reported(asks, true).spokenLabel(), "Needs permission");
    EXPECT_TRUE(State::reported(asks, true).hasUnreadTurn());
}

TEST(WindowOverviewCards, CardsFollowTheOpenListAndTheOverviewShowsOnlyWithoutAFront) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    // This window has no runner, so the cards below fall back to "Not running" and the default
    // theme.
    AppModel &app = f.window(WindowID::primary(), false);
    const SessionSummary a = *f.fixture.store.session(key("claude:a"));
    const SessionSummary b = *f.fixture.store.session(key("claude:b"));

    EXPECT_FALSE(app.overview().canShowOverview());
    EXPECT_FALSE(app.menuState().overview.canShow);
    // With no open sessions the request is ignored, not remembered as a pending one.
    app.overview().showOverview();
    EXPECT_FALSE(app.overview().isShowingOverview()) << "nothing open anywhere";
    EXPECT_TRUE(WindowOverviewCards::cards(app).empty());

    // "claude:b" is listed first on purpose: the cards must come out as b, a, following the open
    // list.
    f.fixture.openSessions.list({b, a});
    app.tabs().setOpenSession(a);
    f.settle();
    EXPECT_FALSE(app.overview().isShowingOverview()) << "a front session hides the overview";
    EXPECT_TRUE(app.overview().canShowOverview());
    EXPECT_TRUE(app.menuState().overview.canShow) << "the menu asks the same";

    // Leaving the front for the overview remembers it as the card to return to.
    WindowOverviewCards::toggleOverview(app);
    f.settle();
    // Stops the test here on failure, because the cards are read by index below and need both the
    // overview and two entries.
    ASSERT_TRUE(app.overview().isShowingOverview());
    const auto cards = WindowOverviewCards::cards(app);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].session.key().rawValue(), "claude:b");
    EXPECT_EQ(cards[1].session.key().rawValue(), "claude:a");
    EXPECT_EQ(cards[0].state.label(), "Not running") << "no runner";
    EXPECT_EQ(cards[0].theme, TerminalTheme::corvaneLight());
    EXPECT_EQ(cards[0].indexPrompt, std::nullopt) << "the fixture rows have no last prompt";
    EXPECT_FALSE(cards[0].isReturn);
    // "claude:a" was in front when the overview was opened, so its card is the one marked for
    // going back, although it is second in the list.
    EXPECT_TRUE(cards[1].isReturn);

    // A card chosen opens its session as a plain tab click does.
    WindowOverviewCards::openFromOverview(app, b);
    f.settle();
    ASSERT_TRUE(app.tabs().openSession());
    EXPECT_EQ(app.tabs().openSession()->key().rawValue(), "claude:b");
    EXPECT_FALSE(app.overview().isShowingOverview());
}

TEST(WindowOverviewCards, AnUnaskedOverviewIsMarkedAskedRatherThanLeft) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &app = f.window(WindowID::primary(), false);
    f.fixture.openSessions.list({*f.fixture.store.session(key("claude:a"))});
    // No session is put in front, so a listed session is enough for the overview to appear without
    // being asked for.
    f.settle();
    ASSERT_TRUE(app.overview().isShowingOverview()) << "no front, no welcome pane";
    EXPECT_FALSE(app.overview().overviewAsked());
    WindowOverviewCards::toggleOverview(app);
    // The toggle looks at whether the overview was asked for, not just at whether it is visible.
    // Here there is no front to go back to, so the first toggle keeps it on screen and records the
    // request.
    EXPECT_TRUE(app.overview().isShowingOverview());
    EXPECT_TRUE(app.overview().overviewAsked());
}

TEST(WindowOverviewCards, ARunWritingAnotherSessionGivesItsTranscript) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &app = f.window();
    const SessionSummary a = *f.fixture.store.session(key("claude:a"));
    // Without a run the card reads the session's own transcript.
    EXPECT_EQ(WindowOverviewCards::source(app, a).transcript, a.key());

    f.recordRun("claude:a", 1);
    // This is a copy of the held run, so the added conversation has no effect until the run is
    // recorded again under the same key.
    auto run = *f.runner.parts().lookup->running(key("claude:a"));
    run.writing.insert(core::LiveConversation{
        {std::nullopt, ProviderID::claudeCode}, ProviderSessionID("other"), std::nullopt});
    f.runner.runner->record(run, key("claude:a"));
    f.settle();
    const auto source = WindowOverviewCards::source(app, a);
    // The run stays filed under "claude:a", but the card follows what it writes: the provider and
    // the session identifier "other" combine into "claude:other". A card's transcript key can
    // therefore differ from its session key.
    EXPECT_EQ(source.transcript.rawValue(), "claude:other");
    EXPECT_TRUE(source.isLive);
}

} // namespace
} // namespace corvane::ui
