/*
 * Drives a SessionListView through Qt events and checks what it shows, emits and scrolls to. Most
 * tests take one path: session summaries are grouped and turned into items, the items go into a
 * SessionListState, and present() hands that state to the view; a test then edits the same state
 * and presents it again. ListFixture holds the view and records its signals and callback, so a
 * test sends input and reads the vectors straight after. Rows are looked up by key, because a
 * group's header takes a row as well. The views are widgets, so a QApplication must exist before a
 * test builds one.
 */
#include "Browser/SummaryFixture.h"
#include "Views/Common/Animations.h"
#include "Views/Sidebar/ShownRows.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Sidebar/RowPainting.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Sidebar/SessionRowDelegate.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folder;
using testing::summary;
using testing::SummarySpec;

// Fills in the groups alone and leaves the other inputs at their defaults, under which a group
// comes out expanded. The items start with the group's header, so a session is never row 0.
SessionListItems itemsOf(const std::vector<SessionSummary> &sessions) {
    SessionListPresentation::ListInputs inputs;
    inputs.groups = ProjectGroup::group(sessions);
    return SessionListPresentation::items(inputs);
}

// Each key doubles as the session's title, and the shared folder puts the sessions into a single
// group. That is why a test can expect "claude:b" as a name and "shop" as the header.
std::vector<SessionSummary> shop(std::initializer_list<const char *> keys) {
    std::vector<SessionSummary> sessions;
    for (const char *key : keys)
        sessions.push_back(summary(SummarySpec(key).named(key).in(folder("/home/ada/shop"))));
    return sessions;
}

// The lambdas connected below capture this. That pointer stays good because the view is a widget
// held by value, which makes the fixture impossible to copy or move.
struct ListFixture {
    SessionListView view;
    std::vector<std::string> clicks;
    std::vector<std::string> doubleClicks;
    std::vector<std::vector<SessionKey>> selections;
    std::vector<std::vector<SessionKey>> opened;
    std::vector<std::pair<std::string, bool>> toggledGroups;
    // A made-up clock in milliseconds, stamped on the mouse events. It lets a test put clicks 60
    // ms or 5 s apart without waiting.
    ulong time = 10'000;

    ListFixture() {
        view.resize(320, 600);
        QObject::connect(&view, &SessionListView::sessionClicked,
                         [this](const SessionKey &key) { clicks.push_back(key.rawValue()); });
        QObject::connect(&view, &SessionListView::sessionDoubleClicked,
                         [this](const SessionKey &key) { doubleClicks.push_back(key.rawValue()); });
        QObject::connect(
            &view, &SessionListView::selectionEdited,
            [this](const std::vector<SessionKey> &keys) { selections.push_back(keys); });
        // A callback with an answer rather than a signal: true means the Return key was taken,
        // false lets it go on to the list. Tests that need the other answer put their own function
        // here.
        view.onOpenSelection = [this](std::vector<SessionKey> keys) {
            opened.push_back(std::move(keys));
            return true;
        };
        QObject::connect(&view, &SessionListView::groupToggled,
                         [this](const ProjectKey &group, bool expand) {
                             toggledGroups.emplace_back(group.rawValue(), expand);
                         });
        // Shown at once, because scroll bars report themselves visible only when every parent is
        // shown too.
        view.show();
    }

    // The point is in the viewport's coordinates and is worked out afresh at each call, so it
    // follows scrolling and updates. The key must belong to a presented item, since a row that is
    // not found has no rectangle to aim at.
    QPoint centreOf(const std::string &key) {
        const int row = shownRows(view).rowOf(key);
        return view.list()->visualRect(shownRows(view).index(row)).center();
    }

    // Goes to the viewport, which is where an item view receives its mouse events. The buttons
    // argument is the state after the event, so a release reports none held. sendEvent returns
    // once the event is handled, which is why the recorded vectors can be read on the next line.
    void send(QEvent::Type type, const std::string &key, ulong at) {
        QMouseEvent event(type, centreOf(key), view.list()->viewport()->mapToGlobal(centreOf(key)),
                          Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        // An event built by hand carries no time of its own; without this, all clicks would seem
        // to happen at the same moment.
        event.setTimestamp(at);
        QApplication::sendEvent(view.list()->viewport(), &event);
    }

    // A press and release, `gap` milliseconds after the last event.
    void click(const std::string &key, ulong gap) {
        // The clock stays at the press, so the next gap counts from there: a first click with gap
        // 1000 presses at 11000 and releases at 11001, and a following gap of 60 presses at 11060.
        time += gap;
        send(QEvent::MouseButtonPress, key, time);
        send(QEvent::MouseButtonRelease, key, time + 1);
    }

    // A double click as the window system delivers it: press, release, press, double click,
    // release.
    void doubleClick(const std::string &key, ulong gap) {
        click(key, gap);
        // The second press comes 50 ms after the first, and the double click event shares its
        // time. Started at 12000, the sequence is 12000, 12001, 12050, 12050, 12051, and the clock
        // is left at 12050.
        time += 50;
        send(QEvent::MouseButtonPress, key, time);
        send(QEvent::MouseButtonDblClick, key, time);
        send(QEvent::MouseButtonRelease, key, time + 1);
    }
};

// One state is changed step by step and presented again, so the checks also cover how the view
// leaves its previous look.
TEST(SessionListView, ShowsTheListItsPlaceholderOrNothingWhenFolded) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a"}));
    f.view.present(state);
    EXPECT_TRUE(f.view.showsList());
    EXPECT_EQ(f.view.foldToggle()->text(), "Recent Folders");
    EXPECT_EQ(f.view.foldToggle()->accessibleDescription(), "Expanded");

    // The placeholder stands in for rows, so the items are emptied in the same step.
    state.items.clear();
    state.placeholder = ListPlaceholder{"No sessions yet", "tray", "Start one."};
    f.view.present(state);
    EXPECT_TRUE(f.view.showsPlaceholder());
    EXPECT_EQ(f.view.placeholderView()->titleText(), "No sessions yet");
    EXPECT_TRUE(f.view.foldToggle()->isHidden()) << "no empty header above the placeholder";

    // The placeholder is still set here; folding hides it as well as the list.
    state.isExpanded = false;
    state.title = "All Folders";
    f.view.present(state);
    EXPECT_FALSE(f.view.showsList());
    EXPECT_FALSE(f.view.showsPlaceholder());
    EXPECT_FALSE(f.view.foldToggle()->isHidden()) << "folded, the header is how to unfold";
    EXPECT_EQ(f.view.foldToggle()->accessibleDescription(), "Collapsed");
    EXPECT_EQ(f.view.foldToggle()->toolTip().toStdString(),
              "Show every Claude Code and Codex session on this computer, by the folder it "
              "started in");

    EXPECT_TRUE(f.view.failureBanner()->isHidden());
    // A message with optional advice. The list is still folded at this point, so the checks also
    // show that the banner does not depend on the list being open.
    state.failure = std::pair(std::string("The list could not be read."),
                              std::optional<std::string>("Try again later."));
    f.view.present(state);
    EXPECT_FALSE(f.view.failureBanner()->isHidden());
    EXPECT_EQ(f.view.failureBanner()->messageLabel()->text(), "The list could not be read.");
    EXPECT_FALSE(f.view.failureBanner()->suggestionLabel()->isHidden());
    // Drops the advice and keeps the message; the whole failure is cleared further down.
    state.failure->second.reset();
    f.view.present(state);
    EXPECT_TRUE(f.view.failureBanner()->suggestionLabel()->isHidden())
        << "no advice: one line only";
    state.failure.reset();
    f.view.present(state);
    EXPECT_TRUE(f.view.failureBanner()->isHidden());
}

// With a remote computer known, the filter bar does not stand alone over the placeholder of an
// empty list; once the filter is what empties the list, header and filter show, the way back.
TEST(SessionListView, TheFilterStandsOverThePlaceholderOnlyWhenItNarrowsTheList) {
    ListFixture f;
    SessionListState state;
    state.placeholder = ListPlaceholder{"No sessions yet", "tray", "Start one."};
    state.filterBar =
        FilterBarState{SessionFilter({}, std::nullopt, std::nullopt, true, false, false, false,
                                     false, SessionFilter::Sort::lastActivity, false, std::nullopt),
                       {MachineBadge(MachineID::fromIdentity("lab"), "Lab", "server.rack",
                                     MachineBadge::Look::plain, "Lab", std::nullopt)},
                       false};
    f.view.present(state);
    ASSERT_TRUE(f.view.showsPlaceholder());
    EXPECT_TRUE(f.view.filterBar()->isHidden()) << "no lone computer filter at the top";
    EXPECT_TRUE(f.view.foldToggle()->isHidden());

    // Items and placeholder stay as they were; only the chosen computer changes, so the header and
    // the bar can have appeared for no other reason.
    state.filterBar->filter.machine = MachineScope::thisMac();
    f.view.present(state);
    EXPECT_FALSE(f.view.filterBar()->isHidden());
    EXPECT_FALSE(f.view.foldToggle()->isHidden());

    // The placeholder is left in the state on purpose of the check: when there are items, they win
    // over it.
    state.filterBar->filter.machine.reset();
    state.items = itemsOf(shop({"claude:a"}));
    f.view.present(state);
    EXPECT_TRUE(f.view.showsList());
    EXPECT_FALSE(f.view.filterBar()->isHidden()) << "over a list the filter shows as always";
}

// What a pointer's tooltip and assistive technology read of each line: a session row's from
// its presentation, made when first asked, a header's and a fold's from the item.
// In a sidebar narrower than a line of advice, the advice wraps within the pane: every line
// lies inside it, none is cut at its edge ("Claude Code and C…").
TEST(SessionListView, ThePlaceholdersAdviceWrapsWithinANarrowSidebar) {
    ListFixture f;
    // Narrower than the fixture's 320, and set before the state is presented.
    f.view.resize(240, 600);
    SessionListState state;
    // The longest advice: while the index is still being read.
    state.placeholder = ListPlaceholder{
        "Reading your sessions…", "hourglass",
        "Claude Code and Codex sessions on this computer appear here as they are found."};
    f.view.present(state);
    // Lets pending layout work run, so that the label has its final place and size before they are
    // measured.
    QApplication::processEvents();
    ASSERT_TRUE(f.view.showsPlaceholder());
    const QLabel *advice = f.view.placeholderView()->descriptionLabel();
    // The label sits inside nested widgets, so its corner is mapped into the view's coordinates
    // before it is compared with the view's width.
    const QRect inView(advice->mapTo(&f.view, QPoint(0, 0)), advice->size());
    EXPECT_LE(inView.right(), f.view.width()) << "the advice runs past the sidebar";
    EXPECT_GE(inView.left(), 0);
    // heightForWidth gives the height the wrapped text needs at the width the label got; a lower
    // label would cut off the last lines.
    EXPECT_GE(advice->height(), advice->heightForWidth(advice->width()))
        << "the advice is cut after its first lines";
}

TEST(SessionListView, EachLineTellsItsHelpAndItsReadOutTexts) {
    ListFixture f;
    const SessionSummary session =
        summary(SummarySpec("claude:a").named("Fix the login").in(folder("/home/ada/shop")));
    SessionListState state;
    state.items = itemsOf({session});
    f.view.present(state);
    const auto &model = shownRows(f.view);
    // Reads through the model by role, the same way a view, a tooltip or assistive technology asks
    // for a line's texts.
    auto text = [&](const std::string &key, int role) {
        return model.data(model.index(model.rowOf(key)), role).toString().toStdString();
    };
    // A header's key is "group:" followed by the raw value of its project's key, which keeps it
    // apart from session keys in the same list.
    const std::string header = "group:" + ProjectKey::local("/home/ada/shop").rawValue();
    EXPECT_EQ(text("claude:a", Qt::ToolTipRole), presentation::rowHelp(session));
    EXPECT_EQ(text("claude:a", Qt::DisplayRole), "Fix the login");
    // Only the start is compared, as more may follow the name and the product.
    EXPECT_TRUE(text("claude:a", Qt::AccessibleTextRole).starts_with("Fix the login, Claude Code"))
        << text("claude:a", Qt::AccessibleTextRole);
    EXPECT_EQ(text(header, Qt::ToolTipRole), "/home/ada/shop");
    EXPECT_EQ(text(header, Qt::DisplayRole), "shop");
    EXPECT_EQ(text(header, Qt::AccessibleDescriptionRole), "Expanded");
}

// A row's time is when the session was last active, which the overview's cards do not show:
// over the time the row says so, while the rest of the row keeps its own help.
TEST(SessionListView, ARowsTimeSaysWhatItCountsOverIt) {
    ListFixture f;
    // A fixed moment, passed in through the state, keeps the expected text independent of the
    // computer's clock.
    const Date now = Date(std::chrono::seconds(2'000'000'000));
    const SessionSummary session = summary(SummarySpec("claude:a")
                                               .in(folder("/home/ada/shop"))
                                               .active(now - std::chrono::minutes(12)));
    SessionListState state;
    state.now = now;
    state.items = itemsOf({session});
    f.view.present(state);
    const QModelIndex index = shownRows(f.view).index(shownRows(f.view).rowOf("claude:a"));
    // timeArea needs the option the row is painted with. initFrom does not set the item's font, so
    // the font is given separately, and the rectangle is the row's own; with other values the area
    // would lie elsewhere.
    QStyleOptionViewItem option;
    option.initFrom(f.view.list());
    option.font = f.view.list()->font();
    option.rect = f.view.list()->visualRect(index);
    const QRect time = SessionRowDelegate::timeArea(
        option, *index.data(SessionRowDelegate::itemRole).value<const SessionListItem *>(),
        *f.view.rowPresentation(index.row()));
    // Qt asks a widget for its tooltip with a help event. Sending one directly avoids the hover
    // delay, and the same helper can then probe two points of one row.
    auto tipAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, f.view.list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.view.list()->viewport(), &help);
        return QToolTip::text().toStdString();
    };
    EXPECT_EQ(tipAt(time.center()),
              "Last active " + RelativeTime::string(session.lastActivityAt(), now));
    // The middle of the row lies outside the time's area, so the row's general help answers there.
    EXPECT_EQ(tipAt(option.rect.center()), presentation::rowHelp(session));
    // The application has a single tooltip, so it is put away before another test looks at it.
    QToolTip::hideText();
}

// Rows tell their time from the moment of the state shown, not from their items: a later moment
// re-presents every row and tells the list's views so, while the same moment tells nothing.
TEST(SessionListView, ALaterMomentRetellsEveryRowsTimeAndTheSameMomentNothing) {
    ListFixture f;
    const Date now = Date(std::chrono::seconds(2'000'000'000));
    const SessionSummary session = summary(
        SummarySpec("claude:a").in(folder("/home/ada/shop")).active(now - std::chrono::minutes(5)));
    SessionListState state;
    state.now = now;
    state.items = itemsOf({session});
    f.view.present(state);
    const int row = shownRows(f.view).rowOf("claude:a");
    // A row that is not found would make every later lookup meaningless, so the test stops here.
    ASSERT_GE(row, 0);
    const std::string before = f.view.rowPresentation(row)->timeText;
    EXPECT_EQ(before, RelativeTime::string(session.lastActivityAt(), now));

    // Connected after the first present(), so that filling the list is not counted.
    QSignalSpy changed(&shownRows(f.view), &QAbstractItemModel::dataChanged);
    // The items are built again from the same session. Equal contents at an equal moment must stay
    // silent, even though the list was handed over anew.
    state.items = itemsOf({session});
    f.view.present(state);
    EXPECT_EQ(changed.count(), 0) << "the same rows at the same moment";

    // The session was 5 minutes old and is now 3 hours and 5 minutes old, while the session itself
    // is unchanged; only the moment can alter the text.
    state.now = now + std::chrono::hours(3);
    state.items = itemsOf({session});
    f.view.present(state);
    ASSERT_EQ(changed.count(), 1);
    // dataChanged carries the first and the last changed index. One signal may span many rows, so
    // the session's row need only lie within that range.
    const auto first = changed.front()[0].value<QModelIndex>().row();
    const auto last = changed.front()[1].value<QModelIndex>().row();
    EXPECT_TRUE(first <= row && row <= last);
    const std::string after = f.view.rowPresentation(row)->timeText;
    EXPECT_EQ(after, RelativeTime::string(session.lastActivityAt(), state.now));
    EXPECT_NE(after, before);
    EXPECT_NE(shownRows(f.view)
                  .data(shownRows(f.view).index(row), Qt::AccessibleTextRole)
                  .toString()
                  .toStdString()
                  .find(after),
              std::string::npos)
        << "what is read out follows";
}

TEST(SessionListView, SelectionAndScrollSurviveAnUpdateAroundThem) {
    ListFixture f;
    std::vector<SessionSummary> sessions;
    for (int n = 0; n < 60; ++n)
        sessions.push_back(summary(SummarySpec("claude:s" + std::to_string(n))
                                       .named("session " + std::to_string(n))
                                       .in(folder("/home/ada/shop"))));
    SessionListState state;
    state.items = itemsOf(sessions);
    // The selection is given by key, not by row number, so it keeps its meaning when rows are
    // added around it.
    state.selection = {"claude:s40"};
    f.view.present(state);
    f.view.list()->scrollTo(shownRows(f.view).index(shownRows(f.view).rowOf("claude:s40")));
    const int scrolled = f.view.list()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // A persistent index follows its row through insertions and removals but becomes invalid when
    // the model is reset. Its validity after the second present() therefore shows that the rows
    // were updated and not rebuilt.
    const QPersistentModelIndex selected =
        shownRows(f.view).index(shownRows(f.view).rowOf("claude:s40"));

    // A new session arrives far below, and one above the selection changes.
    sessions.push_back(summary(SummarySpec("claude:new").in(folder("/home/ada/shop"))));
    // The same key with another title: a change to a known session, not a new one.
    sessions[45] = summary(SummarySpec("claude:s45").named("renamed").in(folder("/home/ada/shop")));
    state.items = itemsOf(sessions);
    f.view.present(state);

    EXPECT_TRUE(selected.isValid());
    EXPECT_TRUE(f.view.list()->selectionModel()->isSelected(selected));
    EXPECT_EQ(f.view.list()->verticalScrollBar()->value(), scrolled);
    // selectionEdited is meant for what the user does. If present() set it off, whoever answers
    // the signal by presenting again would go round in circles.
    EXPECT_TRUE(f.selections.empty()) << "drawing the model's selection is no user change";
}

// A fold opened under a short list brings the vertical scroll bar: the rows narrow to what it
// leaves, so that their times at the right edge stay in sight and nothing scrolls sideways.
TEST(SessionListView, RowsNarrowToTheScrollBarThatALongerListBrings) {
    ListFixture f;
    std::vector<SessionSummary> sessions;
    for (int n = 0; n < 3; ++n)
        sessions.push_back(
            summary(SummarySpec("claude:s" + std::to_string(n)).in(folder("/home/ada/shop"))));
    SessionListState state;
    state.items = itemsOf(sessions);
    f.view.present(state);
    // Settles the layout with three rows first, so the width is worked out without a scroll bar
    // before the longer list arrives.
    QApplication::processEvents();
    for (int n = 3; n < 60; ++n)
        sessions.push_back(
            summary(SummarySpec("claude:s" + std::to_string(n)).in(folder("/home/ada/shop"))));
    state.items = itemsOf(sessions);
    f.view.present(state);
    QApplication::processEvents();

    QListView &list = *f.view.list();
    ASSERT_TRUE(list.verticalScrollBar()->isVisible());
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    // The range is checked as well as the bar's visibility, since a hidden bar could still leave
    // the content scrollable sideways.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0);
    // One row was laid out before the vertical bar appeared and the other came with it; both must
    // end up within the narrower viewport.
    for (const char *key : {"claude:s0", "claude:s59"}) {
        const QRect row = list.visualRect(shownRows(f.view).index(shownRows(f.view).rowOf(key)));
        EXPECT_LE(row.right(), list.viewport()->width()) << key;
    }
}

// By the fixture's clock, the presses fall at 11000 for the first click, 12000 and 12050 for the
// double click, 12110 for the third click, and 17110 for the last one.
TEST(SessionListView, AClickRevealsADoubleClickOpensAndATripleClicksThirdRunsNothing) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a", "claude:b"}));
    f.view.present(state);

    f.click("claude:a", 1000);
    EXPECT_EQ(f.clicks, std::vector<std::string>{"claude:a"});
    // A user's click also reports the new selection, which present() does not.
    ASSERT_FALSE(f.selections.empty());
    EXPECT_EQ(f.selections.back(), std::vector<SessionKey>{testing::key("claude:a")});

    f.doubleClick("claude:b", 1000);
    // The first press of a double click counts as a click, so "claude:b" is added once. The second
    // press becomes the double click and must not add it again.
    EXPECT_EQ(f.clicks, (std::vector<std::string>{"claude:a", "claude:b"}));
    EXPECT_EQ(f.doubleClicks, std::vector<std::string>{"claude:b"});

    f.click("claude:b", 60); // the third click of a triple click
    EXPECT_EQ(f.clicks.size(), 2u);
    EXPECT_EQ(f.doubleClicks.size(), 1u);

    f.click("claude:a", 5000); // a click long after is a click again
    EXPECT_EQ(f.clicks.size(), 3u);
}

TEST(SessionListView, ReturnOpensTheSelectionAndAHeaderClickFoldsItsGroup) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a", "claude:b"}));
    state.selection = {"claude:a", "claude:b"};
    f.view.present(state);

    // Key events go to the list itself, while mouse events go to its viewport.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.view.list(), &enter);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened.front().size(), 2u);

    const std::string header = state.items.front()->key;
    ASSERT_EQ(state.items.front()->kind, SessionListItem::Kind::groupHeader);
    f.click(header, 1000);
    ASSERT_EQ(f.toggledGroups.size(), 1u);
    // The flag is the state asked for, not the present one: an expanded group asks for false.
    EXPECT_FALSE(f.toggledGroups.front().second) << "an expanded group folds";
    EXPECT_TRUE(f.clicks.empty());
    // Row 0 is the header that was just clicked.
    EXPECT_FALSE(f.view.list()->selectionModel()->isRowSelected(0, {}))
        << "headers never join the selection";
}

// A folder found by typing its name opens with the right arrow and closes with the left; with a
// modifier, on a fold already so, or on a session row, the arrows stay the list's.
TEST(SessionListView, TheRightAndLeftArrowsOpenAndCloseTheFoldUnderTheKeyboard) {
    ListFixture f;
    SessionListPresentation::ListInputs inputs;
    inputs.groups = ProjectGroup::group(shop({"claude:a"}));
    // Every project counts as collapsed, so the items hold the header and no session.
    inputs.isCollapsed = [](const ProjectKey &) { return true; };
    SessionListState state;
    state.items = SessionListPresentation::items(inputs);
    f.view.present(state);
    ASSERT_EQ(state.items.size(), 1u) << "the folded folder's header alone";
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(f.view.list(), &event);
    };

    // Type-ahead compares the typed letters with the start of each row's display text, so "sho"
    // finds "shop" and makes its row current.
    f.view.list()->keyboardSearch(QStringLiteral("sho"));
    ASSERT_EQ(f.view.list()->currentIndex().row(), 0) << "type-ahead finds the folder";
    // Neither key may toggle: Left because the fold is closed already, Shift+Right because of the
    // modifier.
    press(Qt::Key_Left);
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(f.toggledGroups.empty());
    press(Qt::Key_Right);
    ASSERT_EQ(f.toggledGroups.size(), 1u);
    EXPECT_TRUE(f.toggledGroups.back().second) << "opened";

    // The test supplies the opened group itself, playing the window that answers the toggle with a
    // new state.
    state.items = itemsOf(shop({"claude:a"}));
    f.view.present(state);
    // Puts the keyboard back on the header, row 0, after the update.
    f.view.list()->setCurrentIndex(shownRows(f.view).index(0));
    press(Qt::Key_Right);
    EXPECT_EQ(f.toggledGroups.size(), 1u) << "already open";
    press(Qt::Key_Left);
    ASSERT_EQ(f.toggledGroups.size(), 2u);
    EXPECT_FALSE(f.toggledGroups.back().second) << "closed";

    // The arrows act on the header under the keyboard only. On a session inside the open group,
    // Left must not close the group around it.
    f.view.list()->setCurrentIndex(shownRows(f.view).index(shownRows(f.view).rowOf("claude:a")));
    press(Qt::Key_Left);
    EXPECT_EQ(f.toggledGroups.size(), 2u) << "a session row folds nothing";
}

TEST(SessionListView, TheWelcomeNoteTellsWhatWasFoundAndWhetherEarlierHoldsTheRest) {
    // No fixture is needed without mouse input, and this view is never shown. That is why the
    // checks use isHidden, which tells whether a widget was hidden itself; isVisible would be
    // false for all of them.
    SessionListView view;
    int dismissed = 0;
    QObject::connect(&view, &SessionListView::welcomeNoteDismissed, [&] { ++dismissed; });
    SessionListState state;
    state.welcomeNote = SessionListState::WelcomeNote{"3 Codex sessions, read where", false};
    view.present(state);
    ASSERT_FALSE(view.welcomeNote()->isHidden());
    // Child labels come in the order they were added, so the first one is the note's heading.
    const QList<QLabel *> lines = view.welcomeNote()->findChildren<QLabel *>();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front()->text().toStdString(), "Already on this computer");
    EXPECT_EQ(view.welcomeNoteText()->text().toStdString(), "3 Codex sessions, read where");
    EXPECT_TRUE(view.welcomeNoteFolds()->isHidden());
    state.welcomeNote->folds = true;
    view.present(state);
    EXPECT_FALSE(view.welcomeNoteFolds()->isHidden());
    EXPECT_EQ(view.welcomeNoteFolds()->text().toStdString(),
              "Showing the last few days and conversations you came back to; the rest is under "
              "Earlier.");
    EXPECT_EQ(view.welcomeNoteButton()->text().toStdString(), "Got it");
    // Presses the button without a mouse event, which works on a view that is not shown. The note
    // then goes away because the next state no longer carries it.
    view.welcomeNoteButton()->click();
    EXPECT_EQ(dismissed, 1);
    state.welcomeNote.reset();
    view.present(state);
    EXPECT_TRUE(view.welcomeNote()->isHidden());
}

TEST(SessionListView, TheEarlierNoteAndTheUndoBarShowWhileAsked) {
    SessionListView view;
    int dismissed = 0, undone = 0;
    QObject::connect(&view, &SessionListView::earlierNoteDismissed, [&] { ++dismissed; });
    QObject::connect(&view, &SessionListView::undoArchiveAsked, [&] { ++undone; });
    SessionListState state;
    // Note and bar are independent parts of the state; they are shown together here and separated
    // further down.
    state.showsEarlierNote = true;
    state.undoMessage = "Archived 3 sessions in shop";
    view.present(state);
    EXPECT_FALSE(view.earlierNote()->isHidden());
    EXPECT_FALSE(view.undoBar()->isHidden());
    EXPECT_EQ(view.undoBar()->accessibleName().toStdString(), "Archived 3 sessions in shop");
    EXPECT_TRUE(view.undoKey()->isHidden()) << "no undo manager, no key to point to";
    // The key hint has its own flag, so the bar can offer its button while the shortcut would do
    // nothing.
    state.undoShowsShortcut = true;
    view.present(state);
    EXPECT_FALSE(view.undoKey()->isHidden());
    EXPECT_EQ(view.undoKey()->text().toStdString(), "Ctrl+Z");
    view.earlierNoteButton()->click();
    view.undoButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(undone, 1);

    // A folded list has no room for the note; the bar stays below.
    state.isExpanded = false;
    view.present(state);
    EXPECT_TRUE(view.earlierNote()->isHidden());
    EXPECT_FALSE(view.undoBar()->isHidden());
    // The list is still folded, so it is the missing message alone that hides the bar.
    state.undoMessage.reset();
    view.present(state);
    EXPECT_TRUE(view.undoBar()->isHidden());
}

// The up and down arrows are offered to the window first, which steps into a folded neighbour
// group; with a modifier, or when the window declines, the list moves by itself. The Menu key
// and Shift+F10 open the menu of the row under the keyboard.
TEST(SessionListView, TheKeyboardStepsAcrossGroupsAndOpensTheRowsMenu) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a", "claude:b"}));
    f.view.present(state);
    std::vector<int> steps;
    // Captured by reference, so the test can change the window's answer between key presses
    // without setting a new callback.
    bool takesStep = false;
    f.view.onStepAcrossGroups = [&](int direction) {
        steps.push_back(direction);
        return takesStep;
    };
    std::vector<std::string> menus;
    QObject::connect(
        &f.view, &SessionListView::sessionMenuAsked,
        [&](const SessionKey &key, const QPoint &) { menus.push_back(key.rawValue()); });
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(f.view.list(), &event);
    };
    // Presenting a state makes no row current, so there is no row whose menu could open.
    press(Qt::Key_Menu);
    EXPECT_TRUE(menus.empty()) << "no row under the keyboard yet";
    const QModelIndex first = shownRows(f.view).index(shownRows(f.view).rowOf("claude:a"));
    f.view.list()->setCurrentIndex(first);

    press(Qt::Key_Up, Qt::ShiftModifier);
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(steps.empty()) << "modified arrows are the list's";
    // Arrow keys can arrive with the keypad modifier, on macOS as a rule, so it must not count as
    // a modifier like Shift or Alt. Down is passed on as 1 and Up as -1.
    press(Qt::Key_Down, Qt::KeypadModifier);
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(f.view.list()->currentIndex().row(), shownRows(f.view).rowOf("claude:b"))
        << "declined: the list moved by itself";
    takesStep = true;
    // Left to itself the list would move from "claude:b" up to "claude:a"; staying on "claude:b"
    // shows that a taken step ends there.
    press(Qt::Key_Up);
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    EXPECT_EQ(f.view.list()->currentIndex().row(), shownRows(f.view).rowOf("claude:b"))
        << "taken: the list stays where the window put it";

    press(Qt::Key_Menu);
    press(Qt::Key_F10, Qt::ShiftModifier);
    press(Qt::Key_F10);
    // Three presses give two menus: the Menu key and Shift+F10 ask for one, a plain F10 does not.
    EXPECT_EQ(menus, (std::vector<std::string>{"claude:b", "claude:b"}));
}

// Return opens the selection when the window takes it; a declined Return reaches the list.
TEST(SessionListView, ReturnTheWindowDeclinesTravelsOn) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a"}));
    state.selection = {"claude:a"};
    f.view.present(state);
    bool takes = false;
    f.view.onOpenSelection = [&](std::vector<SessionKey>) { return takes; };
    // The item view emits activated from its own handling of the Enter key, so the count tells
    // whether the key got that far.
    QSignalSpy activated(f.view.list(), &QAbstractItemView::activated);
    f.view.list()->setCurrentIndex(shownRows(f.view).index(shownRows(f.view).rowOf("claude:a")));

    // The keypad's Enter is a different key from Return and carries the keypad modifier, yet it
    // has to open the selection as well.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(f.view.list(), &enter);
    EXPECT_EQ(activated.count(), 1) << "the list saw the key";
    takes = true;
    QApplication::sendEvent(f.view.list(), &enter);
    EXPECT_EQ(activated.count(), 1) << "the window took it";
}

// A scroll target far down the list comes to the middle, inside a 0.1 s ease-out, and takes the
// keyboard's place without changing the selection; a key that is not drawn scrolls nowhere.
TEST(SessionListView, RevealingARowScrollsItToTheMiddle) {
    ListFixture f;
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i)
        names.push_back("claude:s" + std::to_string(i));
    std::vector<SessionSummary> sessions;
    for (const std::string &key : names)
        sessions.push_back(summary(SummarySpec(key).named(key).in(folder("/home/ada/shop"))));
    SessionListState state;
    state.items = itemsOf(sessions);
    f.view.present(state);
    // Starts the record afresh, so that the empty check at the end speaks of revealRow alone.
    f.selections.clear();

    // Items and rows correspond one to one here, so the key of item 60 is found again at row 60.
    const std::string far = state.items[60]->key;
    f.view.revealRow(far);
    const auto glides = testing::runningAnimations(*f.view.list()->verticalScrollBar());
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 100);
    EXPECT_EQ(glides.front()->easingCurve().type(), QEasingCurve::OutQuad);
    // The animation has started, but no event loop has run since, so the bar still stands at its
    // old value.
    EXPECT_EQ(f.view.list()->verticalScrollBar()->value(), 0) << "not yet moved";
    testing::finishAnimations(*f.view.list()->verticalScrollBar());
    const QRect shown = f.view.list()->visualRect(shownRows(f.view).index(60));
    const int middle = f.view.list()->viewport()->height() / 2;
    // The row's centre may miss the middle by up to one row height. With a middle of 250 and rows
    // 40 high, anything from 210 to 290 passes.
    EXPECT_LE(std::abs(shown.center().y() - middle), shown.height());
    EXPECT_EQ(f.view.list()->currentIndex().row(), 60);
    EXPECT_TRUE(f.selections.empty());

    const int scrolled = f.view.list()->verticalScrollBar()->value();
    f.view.revealRow("claude:gone");
    EXPECT_TRUE(testing::runningAnimations(*f.view.list()).empty());
    EXPECT_EQ(f.view.list()->verticalScrollBar()->value(), scrolled);
}

// A session row drags as that session's payload, named by its title; a folder header drags
// nothing.
TEST(SessionListView, ASessionRowDragsItsSessionAndAHeaderNothing) {
    ListFixture f;
    SessionListState state;
    state.items = itemsOf(shop({"claude:a", "claude:b"}));
    f.view.present(state);

    const QModelIndex row = shownRows(f.view).index(shownRows(f.view).rowOf("claude:b"));
    // The drag is only built, never run, so the test has to own it and delete it.
    std::unique_ptr<QDrag> drag(f.view.dragOf(row));
    ASSERT_TRUE(drag);
    // Reads the payload back out of the mime data, so writing and reading are checked together.
    const auto payload = DraggedTab::from(drag->mimeData());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->key, "claude:b");
    // The name alone, in the callout font: smaller than the row's own title.
    const QFont callout = RowPainting::calloutFont(f.view.list()->font());
    // Makes sure the two fonts differ in size; otherwise the picture below could match while drawn
    // in the row's font.
    ASSERT_LT(callout.pointSizeF(), f.view.list()->font().pointSizeF());
    // Compared as images, because pixmaps cannot be compared pixel by pixel themselves.
    EXPECT_EQ(
        drag->pixmap().toImage(),
        DraggedTab::namePreview(*f.view.list(), QStringLiteral("claude:b"), callout).toImage());
    EXPECT_TRUE(shownRows(f.view).flags(row) & Qt::ItemIsDragEnabled);

    const QModelIndex header = shownRows(f.view).index(0);
    ASSERT_EQ(state.items.front()->kind, SessionListItem::Kind::groupHeader);
    // No drag object is made for a header, so there is nothing to delete here.
    EXPECT_EQ(f.view.dragOf(header), nullptr);
    EXPECT_FALSE(shownRows(f.view).flags(header) & Qt::ItemIsDragEnabled);
}

// A computer with a very long name has its copying line cut in the middle, to the column's width,
// rather than widening the sidebar; a short line stays whole.
TEST(SessionListView, ACopyingLineIsCutInTheMiddleNotWidened) {
    SessionListView view;
    view.resize(320, 600);
    view.show();
    SessionListState state;
    view.present(state);
    // Measured with no copying lines, as the width that the long name must not raise.
    const int narrowest = view.minimumSizeHint().width();
    const std::string name(200, 'w');
    state.copyingLines = {{"Copying " + name + "'s sessions… 3 of 10", std::nullopt},
                          {"Copying beta's sessions…", std::nullopt}};
    view.present(state);

    const QStringList lines = view.copyingLines()->shownTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Copying w"));
    EXPECT_TRUE(lines[0].endsWith("3 of 10"));
    EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
    // Uncut, the line would have 228 characters: 8 before the name, 200 in it and 20 after. Fewer
    // than 200 means that part of the name was left out, while the start and the count at the end
    // were kept.
    EXPECT_LT(lines[0].size(), 200);
    EXPECT_EQ(lines[1], "Copying beta's sessions…");
    EXPECT_EQ(view.minimumSizeHint().width(), narrowest);

    // The lines follow the new width without another present(). The list read earlier is a copy,
    // so it still holds the shorter text to compare with.
    view.resize(900, 600);
    EXPECT_GT(view.copyingLines()->shownTexts()[0].size(), lines[0].size())
        << "a wider column shows more of it";
}

// The undo bar's message takes at most two lines, the second cut at its end; a short one stays
// whole, and the bar still reads out all of it.
TEST(SessionListView, TheUndoMessageTakesAtMostTwoLines) {
    SessionListView view;
    view.resize(320, 600);
    view.show();
    SessionListState state;
    // Thirty separate words, 260 characters with their spaces, give the message places to wrap and
    // far more text than two lines of a 320 pixel view can hold.
    std::string name;
    for (int i = 0; i < 30; ++i)
        name += "folder" + std::to_string(i) + " ";
    state.undoMessage = "Archived 3 sessions in " + name;
    view.present(state);
    // The wrapping depends on the width the label gets, so the layout has to settle before the
    // text is read.
    QApplication::processEvents();

    // The line break is part of the label's text, so the number of lines can be counted from it.
    const QStringList lines = view.undoMessage()->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Archived 3 sessions in"));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The name read out comes from the state's message and not from the shortened label, so
    // nothing is lost to someone who listens.
    EXPECT_EQ(view.undoBar()->accessibleName().toStdString(), *state.undoMessage);

    state.undoMessage = "Archived 3 sessions in shop";
    view.present(state);
    QApplication::processEvents();
    // Equality also rules out a line break or an ellipsis left over from the longer message.
    EXPECT_EQ(view.undoMessage()->text(), "Archived 3 sessions in shop");
}

} // namespace
} // namespace corvane::ui
