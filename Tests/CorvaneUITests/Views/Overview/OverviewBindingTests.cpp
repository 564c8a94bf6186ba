/*
 * Checks the step between a window's overview model and the grid of cards it draws. The first
 * tests turn a hand-made OverviewCard into an OverviewCardPresentation and compare its words,
 * times, dot and header highlight. The last two build a whole grid with OverviewBinding::makeView
 * from the window's facets, overview and actions: the grid follows the model while it is on
 * screen, and its callbacks carry choices back to the window. They call settle() after most
 * changes, before looking at the result.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Browser/SessionOverviewModel.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Overview/OverviewBinding.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

// Builds a pinned session titled "Fix it" in /work/app that is not running, so tests vary just the
// content and the index's prompt, or set other fields on the returned card.
OverviewCard cardOf(std::optional<SessionOverviewModel::Content> content,
                    std::optional<std::string> indexPrompt = std::nullopt) {
    const std::filesystem::path folder = "/work/app";
    ProjectRef project{folder, folder, std::nullopt, std::nullopt, false, std::nullopt};
    SessionSummary session(*SessionKey::fromRawValue("claude:a"), ProviderID::claudeCode, "Fix it",
                           SessionSummary::DisplayNameSource::firstQuery, project, folder, folder,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, Date{},
                           std::nullopt, SessionOrigin::interactive, SessionAvailability::ok, true,
                           false, {}, std::nullopt, 1, {}, {});
    OverviewCard card{session, OverviewCard::State::of(OverviewCard::State::Kind::notRunning)};
    card.content = std::move(content);
    card.indexPrompt = std::move(indexPrompt);
    return card;
}

TEST(OverviewBinding, ACardShowsWhatTheReaderHoldsOrSaysWhyNot) {
    const MachineID studio = MachineID::fromIdentity("studio");
    // Stands in for the caller's wording of a copy in progress; its result is expected unchanged
    // as the placeholder.
    auto copyWords = [](const MachineID &) { return std::string("Copying from studio…"); };
    const Date said = date::fromSecondsSinceReferenceDate(800'000'000);
    using Content = SessionOverviewModel::Content;
    struct Case {
        std::string name;
        OverviewCard card;
        std::optional<std::string> prompt, reply, placeholder;
        bool hasTime = false;
    };
    // The placeholder depends on both sources. Content that is still nullopt gives none, since
    // nothing is known yet. An empty read says "No conversation yet." unless the index has a
    // prompt, which then shows in its place. A transcript still to be copied shows the index's
    // prompt and the copying words together.
    const std::vector<Case> cases = {
        {"nothing read yet", cardOf(std::nullopt), std::nullopt, std::nullopt, std::nullopt},
        {"an empty conversation", cardOf(Content::read(OverviewExcerpt({}, {}, {}, {}))),
         std::nullopt, std::nullopt, "No conversation yet."},
        {"an empty read with the index's prompt",
         cardOf(Content::read(OverviewExcerpt({}, {}, {}, {})), "Fix the build"), "Fix the build",
         std::nullopt, std::nullopt},
        {"a transcript still to be copied", cardOf(Content::notCopiedYet(studio), "Fix the build"),
         "Fix the build", std::nullopt, "Copying from studio…"},
        {"a read exchange", cardOf(Content::read(OverviewExcerpt("Why?", said, "Because.", {}))),
         "Why?", "Because.", std::nullopt, true},
    };
    for (const Case &c : cases) {
        const OverviewCardPresentation shown =
            OverviewBinding::presentation(c.card, OverviewCardSize::medium, said, copyWords);
        EXPECT_EQ(shown.prompt, c.prompt) << c.name;
        EXPECT_EQ(shown.reply, c.reply) << c.name;
        EXPECT_EQ(shown.placeholder, c.placeholder) << c.name;
        EXPECT_EQ(shown.saidAt.has_value(), c.hasTime) << c.name;
        EXPECT_EQ(shown.folder, "app") << c.name;
        EXPECT_TRUE(shown.isPinned) << c.name;
        EXPECT_EQ(shown.stateWord, "Not running") << c.name;
    }
    // The card's time is when its exchange was said, the reply's time before the prompt's, as
    // the session list tells times and with no word before it: not the session's last activity.
    const Date replied = said + std::chrono::hours(2);
    // 26 hours after the prompt and 24 after the reply, so both were said on an earlier day than
    // `now`.
    const Date nextDay = said + std::chrono::hours(26);
    struct Said {
        std::string name;
        OverviewExcerpt excerpt;
        Date now;
        std::string time;
    };
    // The expected times come from SessionDate::string itself, so the cases hold in any locale and
    // time zone. They pin which moment is chosen: with a prompt at `said` and a reply two hours
    // later, the reply's time shows.
    const std::vector<Said> times = {
        {"a prompt alone", OverviewExcerpt("Why?", said, {}, {}), nextDay,
         SessionDate::string(said, nextDay)},
        {"a reply", OverviewExcerpt("Why?", said, "Because.", replied), nextDay,
         SessionDate::string(replied, nextDay)},
        {"a reply the same day", OverviewExcerpt("Why?", said, "Because.", replied),
         replied + std::chrono::minutes(5),
         SessionDate::string(replied, replied + std::chrono::minutes(5))},
    };
    for (const Said &c : times)
        EXPECT_EQ(OverviewBinding::presentation(cardOf(Content::read(c.excerpt)),
                                                OverviewCardSize::medium, c.now, copyWords)
                      .saidAt,
                  c.time)
            << c.name;
    // cases.back() has to remain the read exchange, because the label below contains both its
    // prompt and its reply; add new cases above it.
    const auto spoken =
        OverviewBinding::presentation(cases.back().card, OverviewCardSize::medium, said, copyWords)
            .accessibilityLabel;
    EXPECT_EQ(spoken, "Fix it, app, Not running, You: Why?, Agent: Because.");
}

// The card's header dot follows the one rule of every open-session mark: dim when the session
// is not live, a ring when its state is unknown or its waiting answer has been read.
TEST(OverviewBinding, ACardsDotIsTheLiveDotOfItsState) {
    using State = OverviewCard::State;
    using Kind = State::Kind;
    const ReportedActivity running{SessionState::running(), std::nullopt};
    const ReportedActivity waiting{SessionState::waitingForInput(), std::nullopt};
    // Differs from `waiting` in nothing but its attention reason, which is enough to keep the dot
    // filled below.
    const ReportedActivity asking{SessionState::waitingForInput(),
                                  AttentionReason::waitingForInput()};
    const ReportedActivity permission{SessionState::waitingForPermission(), std::nullopt};
    // Takes the expected colour from the shared rule, so the dot has to agree with it whatever
    // colours that rule picks.
    const auto colour = [](const ReportedActivity &activity) {
        return presentation::indicatorColor(activity);
    };
    struct Case {
        std::string name;
        State state;
        IndicatorColor color;
        bool isRing;
        double opacity;
    };
    // The flag given to State::reported says whether a turn is unread. It matters for plain
    // waiting: true gives a filled dot, false a ring. Permission and a waiting state with an
    // attention reason stay filled although their flag is false.
    const std::vector<Case> cases = {
        {"not running: a dim filled dot", State::of(Kind::notRunning), IndicatorColor::secondary,
         false, 0.25},
        {"stopped: a dim filled dot", State::ended(ExitStatus::exited(0)),
         IndicatorColor::secondary, false, 0.25},
        {"unknown: a full ring", State::of(Kind::unknown), IndicatorColor::secondary, true, 1},
        {"running, nothing reported: the running colour", State::of(Kind::running), colour(running),
         false, 1},
        {"waiting with an unread turn: filled", State::reported(waiting, true), colour(waiting),
         false, 1},
        {"waiting, turn read: a ring", State::reported(waiting, false), colour(waiting), true, 1},
        {"another activity: filled in its colour", State::reported(permission, false),
         colour(permission), false, 1},
        {"waiting with an attention never reads as read", State::reported(asking, false),
         colour(asking), false, 1},
    };
    for (const Case &c : cases) {
        OverviewCard card = cardOf(std::nullopt);
        card.state = c.state;
        // The card has no content, so no time is told and no copying words are asked for; an empty
        // date and an empty callback will do.
        const OverviewCardPresentation shown =
            OverviewBinding::presentation(card, OverviewCardSize::medium, Date{}, {});
        EXPECT_EQ(shown.dot.color, c.color) << c.name;
        EXPECT_EQ(shown.dot.isRing, c.isRing) << c.name;
        EXPECT_EQ(shown.dot.opacity, c.opacity) << c.name;
    }
}

// The card the window returns to lies on the same in-front highlight as the open-session rows,
// tinted by the session's own terminal theme and marked on its leading edge, reaching past the
// header's content into the card's padding; the desktop's accent plays no part.
TEST(OverviewBinding, TheReturnCardsHeaderLiesOnItsThemesInFrontHighlight) {
    struct Case {
        std::string name;
        const TerminalTheme &theme;
        bool darkWindow;
    };
    const std::vector<Case> cases = {
        {"nord in a light window", TerminalTheme::nord(), false},
        {"solarized light in a dark window", TerminalTheme::solarizedLight(), true},
        {"dracula in a dark window", TerminalTheme::dracula(), true},
    };
    for (const Case &c : cases) {
        OverviewCard card = cardOf(std::nullopt);
        card.theme = c.theme;
        card.isReturn = true;
        OverviewCardPresentation shown =
            OverviewBinding::presentation(card, OverviewCardSize::medium, Date{}, {});
        // Set by hand because a card without content has no time, and the geometry checks below
        // need the footer's time to be laid out.
        shown.saidAt = "10:42";
        OverviewCardView view;
        QPalette palette = view.palette();
        // The view learns whether its window is dark from this palette colour, which is why it is
        // set before present().
        palette.setColor(QPalette::Window, c.darkWindow ? QColor(0x2b, 0x2b, 0x2b) : Qt::white);
        // Fixed here so that the check of the fill against the theme's accent does not depend on
        // the palette of the machine running the test.
        palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
        view.setPalette(palette);
        view.resize(300, 198);
        view.present(shown, OverviewCardSize::medium, false);

        const std::optional<InFrontHighlight> highlight = view.headerHighlight();
        ASSERT_TRUE(highlight) << c.name;
        // Equality with make() shows that the view passes the right theme, edge, radius and
        // darkness. The single fields are checked as well, because a change inside make() would
        // alter both sides of this comparison alike.
        EXPECT_EQ(*highlight,
                  InFrontHighlight::make(c.theme, InFrontHighlight::Edge::leading, 6, c.darkWindow))
            << c.name;
        EXPECT_EQ(highlight->fill, c.theme.accent()) << c.name;
        EXPECT_EQ(highlight->fillOpacity, 0.3) << c.name;
        EXPECT_EQ(highlight->cornerRadius, 6) << c.name;
        EXPECT_EQ(highlight->edge, InFrontHighlight::Edge::leading) << c.name;
        // The mark is measured against a fixed grey for each kind of window, since a theme's
        // colour that reads well on dark ground may vanish on light.
        const ThemeColor ground =
            c.darkWindow ? ThemeColor{0x32, 0x32, 0x32} : ThemeColor{0xE8, 0xE8, 0xE8};
        EXPECT_GE(highlight->mark.contrastRatio(ground), 3.0) << c.name << ": a readable bar";

        // The footer's time ends where the card's content ends.
        const QRectF area = view.headerHighlightRect();
        // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge
        // that QRectF::right() gives for the highlight.
        const double contentRight = view.saidAtRect().right() + 1;
        // The highlight reaches 7 past the content on both sides. If the content ended at 288 in
        // this 300 wide view, the area would run from 300 - 288 - 7 = 5 to 295.
        EXPECT_DOUBLE_EQ(area.right(), contentRight + 7) << c.name;
        EXPECT_DOUBLE_EQ(area.left(), view.width() - contentRight - 7) << c.name;
    }

    OverviewCard other = cardOf(std::nullopt);
    // Has a theme but is not the return card, so a theme alone must not bring the highlight.
    other.theme = TerminalTheme::nord();
    OverviewCardView view;
    view.present(OverviewBinding::presentation(other, OverviewCardSize::medium, Date{}, {}),
                 OverviewCardSize::medium, false);
    EXPECT_FALSE(view.headerHighlight()) << "only the card the window returns to";
}

TEST(OverviewBinding, TheGridFollowsTheWindowAndHandsBackChoices) {
    ActionsFixture f;
    // The sessions must be in the store first: the list below dereferences what the store finds
    // for their keys.
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    AppModel &app = f.window(WindowID::primary(), false);
    f.fixture.openSessions.list(
        {*f.fixture.store.session(key("claude:a")), *f.fixture.store.session(key("claude:b"))});
    f.settle();

    std::unique_ptr<OverviewGridView> grid(
        OverviewBinding::makeView(ViewServices::overviewFacets(app), ViewServices::overview(app),
                                  ViewServices::overviewActions(app)));
    f.settle();
    EXPECT_TRUE(grid->shownKeys().empty()) << "out of sight, the grid presents nothing";
    grid->show();
    // Checked without a settle() in between, so showing the grid has to present the cards before
    // show() returns.
    EXPECT_EQ(grid->shownKeys(), (std::vector<std::string>{"claude:a", "claude:b"}))
        << "drawn as it shows";

    // Out of sight it follows nothing; shown again it presents what changed meanwhile.
    grid->hide();
    f.fixture.openSessions.remove({key("claude:a")});
    f.settle();
    // The hidden grid still holds its old cards although claude:a has left the window's list.
    EXPECT_EQ(grid->shownKeys(), (std::vector<std::string>{"claude:a", "claude:b"}));
    grid->show();
    f.settle();
    EXPECT_EQ(grid->shownKeys(), std::vector<std::string>{"claude:b"});
    // Listing claude:a adds it beside claude:b, which is why two cards are expected.
    f.fixture.openSessions.list({*f.fixture.store.session(key("claude:a"))});
    f.settle();
    EXPECT_EQ(grid->shownKeys().size(), 2u) << "shown, it follows the window again";

    // Calls the callback the binding installed, as a choice of size in the view would; the new
    // size has to arrive in the window's layout.
    grid->onSetSize(OverviewCardSize::large);
    f.settle();
    EXPECT_EQ(app.layout().overviewCardSize(), OverviewCardSize::large);

    // The grid knows cards by raw key strings, so the binding has to turn this one back into the
    // session that the window opens.
    grid->onOpen("claude:b");
    f.settle();
    ASSERT_TRUE(app.tabs().openSession());
    EXPECT_EQ(app.tabs().openSession()->key().rawValue(), "claude:b");
}

// The cards the overview reader asked for, in order; nothing is in them.
QCoro::Task<ConversationTurns> readForTheGrid(std::vector<std::string> *asked, SessionKey card,
                                              int) {
    // Records the key when the read runs, so `asked` shows the reads and their order, repeats
    // included.
    asked->push_back(card.rawValue());
    co_return ConversationTurns{};
}

// The overview reader reads for the window while its grid is on screen. A grid that outlives
// its window's model reaches nothing of it: neither drawing, nor choices, nor the reader.
TEST(OverviewBinding, TheReaderReadsWhileTheGridShowsAndAGridOutlivingItsModelDoesNothing) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    // Declared before the reader, which keeps a reference to it through its lambda and may read
    // until it is destroyed.
    std::vector<std::string> asked;
    SessionOverviewModel reader(
        [&asked](SessionKey card, int turns) {
            // The lambda is not a coroutine itself. It passes its capture as an argument, which is
            // copied into the coroutine's frame; captures of a lambda coroutine would live in the
            // lambda object and could be gone when the body resumes.
            return readForTheGrid(&asked, std::move(card), turns);
        },
        {}, SessionOverviewModel::defaultInterval, *f.fixture.clock, f.fixture.sleeper);
    WindowContext context = f.context(false);
    // The context holds a plain pointer, so the reader must outlive the AppModel; it is declared
    // above it for that reason.
    context.overview = &reader;
    // Held by pointer so that the test can destroy the model while the grid lives on.
    auto app = std::make_unique<AppModel>(WindowID::primary(), std::move(context));
    app->setWindows(&f.fixture.peers);
    f.fixture.openSessions.list({*f.fixture.store.session(key("claude:a"))});
    f.settle();

    std::unique_ptr<OverviewGridView> grid(
        OverviewBinding::makeView(ViewServices::overviewFacets(*app), ViewServices::overview(*app),
                                  ViewServices::overviewActions(*app)));
    f.settle();
    EXPECT_TRUE(asked.empty()) << "out of sight, nothing is read";
    grid->show();
    f.settle();
    EXPECT_EQ(asked, std::vector<std::string>{"claude:a"});
    grid->hide();
    // Gives the session a later activity, which makes its card count as changed. The UPDATE needs
    // no WHERE because the test added a single session.
    f.fixture.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("UPDATE sessions SET last_activity_at = '2024-03-01 11:00:00.000'");
        return 0;
    });
    // Fetched from the store again after the write, so the open sessions get the new activity time
    // and not the old summary.
    f.fixture.openSessions.refresh(*f.fixture.store.session(key("claude:a")));
    f.settle();
    // Lets the reader's whole interval pass on the fixture's sleeper. Without this, the count
    // below could stay at 1 merely because the next read was not due yet.
    f.fixture.sleeper.advance(SessionOverviewModel::defaultInterval);
    f.settle();
    EXPECT_EQ(asked.size(), 1u) << "hidden, the window stops reading";
    grid->show();
    f.settle();
    // The second "claude:a" is the read that was held back while the grid was hidden.
    EXPECT_EQ(asked, (std::vector<std::string>{"claude:a", "claude:a"}))
        << "shown again, the card that changed meanwhile is read";
    EXPECT_EQ(grid->shownKeys(), std::vector<std::string>{"claude:a"});

    app.reset();
    f.settle();
    f.fixture.openSessions.list({});
    // The callbacks are still set after the model is gone, so each must notice that and do nothing
    // instead of reaching into a destroyed window.
    grid->onSetSize(OverviewCardSize::large);
    grid->onOpen("claude:a");
    grid->onLeave();
    grid->hide();
    // Showing the grid normally presents the window's cards; now it has to keep those it last
    // drew.
    grid->show();
    f.settle();
    EXPECT_EQ(grid->shownKeys(), std::vector<std::string>{"claude:a"}) << "drawn no more";
    // Destroyed before the reader and the fixture, with a last settle() so that work still waiting
    // runs while both exist.
    grid.reset();
    f.settle();
}

} // namespace
} // namespace corvane::ui
