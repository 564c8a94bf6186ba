/*
 * Drives the sidebar's session column against real window models built by fixtures and checks both
 * directions of the binding: a user's click, key or menu entry changes the model, and a change in
 * the model or the store is drawn in the column. Most tests follow one path: add sessions, wait
 * until the browser lists them, build the view with SidebarScenes::makeView, act, settle, then
 * read the rows back through shownRows. Settling comes between an act and its check because
 * deliveries reach the view through the event loop. Rows are addressed by key, such as "group:"
 * plus a project id or a session's raw key, so a check survives a change of row numbers.
 */
#include "Projects/ProjectsFixture.h"
#include "Views/Sidebar/ShownRows.h"
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Projects/ProjectNoticeBar.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Window/MenuCommands.h"
#include "CorvaneUI/Views/Window/SidebarScenes.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

// Reads the keys from the view's item model from top to bottom, so a comparison covers the order
// as well as the content. Rows hidden in a folded folder are absent from the result, which is how
// the tests tell folded from open.
std::vector<std::string> shownKeys(const SessionListView &view) {
    std::vector<std::string> keys;
    for (int row = 0; row < shownRows(view).rowCount(); ++row)
        keys.push_back(shownRows(view).item(row).key);
    return keys;
}

// Walks one view through a whole round: restored state, unfolding a folder, choosing a row, a
// selection made by the model, and folding the column. Each step starts from the state the one
// before it left.
TEST(SessionListBinding, TheColumnFollowsTheWindowAndHandsItTheUsersChoices) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.addSession("claude:b", "2026-01-03T10:00:00Z");
    auto model = f.restoredWindow();
    // The rows arrive some time after the window is restored, and groups().front() below needs at
    // least one group, so the test stops here if they do not come.
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 2; }));

    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*model));
    f.settle();
    ASSERT_TRUE(view->showsList()) << "restored with nothing open: the list shows";
    const std::string group = "group:" + model->browser().groups().front().id.rawValue();
    EXPECT_EQ(shownKeys(*view), std::vector<std::string>{group})
        << "a folder with nothing open or running starts folded";

    // Emitting the view's own signal stands for a click on the header. The binding has to pass it
    // to the window, and the rows appear only when the window's answer comes back to the view.
    Q_EMIT view->groupToggled(model->browser().groups().front().id, true);
    f.settle();
    // The newest activity comes first within a folder: b was active on January 3 and a on January
    // 2.
    EXPECT_EQ(shownKeys(*view), (std::vector<std::string>{group, "claude:b", "claude:a"}));

    // Choosing one row alone brings its session to the front of the window.
    const QModelIndex row = shownRows(*view).index(shownRows(*view).rowOf("claude:a"));
    // ClearAndSelect leaves this row as the sole selection, which is the case that opens a
    // session. The selection model is used directly, so no mouse position or shown window is
    // needed.
    view->list()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    f.settle();
    ASSERT_TRUE(model->tabs().openSession());
    EXPECT_EQ(model->tabs().openSession()->key().rawValue(), "claude:a");
    EXPECT_EQ(model->tabs().listSelection().size(), 1u);

    // The model's selection is drawn back without counting as the user's.
    model->tabs().setListSelection({*SessionKey::fromRawValue("claude:b")});
    // After this the list must mark b while a stays open. If drawing the model's selection were
    // heard as a user's choice, b would be opened and the last check of this step would fail.
    f.settle();
    EXPECT_TRUE(view->list()->selectionModel()->isSelected(
        shownRows(*view).index(shownRows(*view).rowOf("claude:b"))));
    EXPECT_EQ(model->tabs().openSession()->key().rawValue(), "claude:a");

    // The toggle has to report its state to assistive technology as well as hide the list, so both
    // are checked after one click.
    view->foldToggle()->click();
    f.settle();
    EXPECT_FALSE(view->showsList());
    EXPECT_EQ(view->foldToggle()->accessibleDescription(), "Collapsed");
}

// The project notice bar stands under the list's content and over the group-archive undo bar,
// so that the two notes of the foot read from the list down.
TEST(SessionListBinding, TheProjectNoticeBarStandsBetweenTheListAndTheUndoBar) {
    WindowFixture f;
    auto model = f.restoredWindow();
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*model));
    f.settle();
    auto *column = qobject_cast<QVBoxLayout *>(view->layout());
    ProjectNoticeBar *bar = nullptr;
    // The search asks Qt for plain frames and lets dynamic_cast pick the bar by its C++ type, so
    // it does not depend on the bar having a meta-object of its own.
    for (QFrame *frame : view->findChildren<QFrame *>())
        if (auto *notice = dynamic_cast<ProjectNoticeBar *>(frame))
            bar = notice;
    ASSERT_TRUE(column && bar && view->undoBar());
    const int barAt = column->indexOf(bar);
    // The list sits inside a container, and it is that container which is an item of the column,
    // hence parentWidget(). Asking for the list itself would give -1, and the comparison would
    // then prove nothing about the order.
    EXPECT_GT(barAt, column->indexOf(view->list()->parentWidget()));
    // Being exactly one apart also rules out anything placed between the two bars, such as a
    // second divider.
    EXPECT_EQ(barAt + 1, column->indexOf(view->undoBar()));
    EXPECT_EQ(qobject_cast<QFrame *>(column->itemAt(barAt - 1)->widget())->frameShape(),
              QFrame::HLine)
        << "its divider stands right above it";
}

// Finds an entry by its exact title, including the ellipsis or the count in it. The result points
// into the given vector, so it is good only while that vector is alive and unchanged.
const SessionMenuEntry *entryTitled(const std::vector<SessionMenuEntry> &menu,
                                    const std::string &title) {
    auto found = std::find_if(menu.begin(), menu.end(),
                              [&](const SessionMenuEntry &e) { return e.title == title; });
    // Null means the menu has no such entry. Callers assert on it before they dereference it, and
    // other tests use it to show that an entry is not offered.
    return found == menu.end() ? nullptr : &*found;
}

// Rows whose summary and live state stay are not worked out again on a delivery: a row whose run
// or summary changed must still be drawn anew, and the others must stay as they were.
TEST(SessionListBinding, ARowIsDrawnAnewWhenItsRunOrItsSummaryChanges) {
    testing::ActionsFixture f;
    f.fixture.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.fixture.addSession("claude:b", "2026-01-03T10:00:00Z");
    AppModel &model = f.window();
    model.start();
    f.settle();
    ASSERT_TRUE(f.fixture.waitFor([&] { return model.browser().rows().size() == 2; }));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(model));
    // A live run always has a tab: a's is there before its run, and the list stays unfolded.
    for (const SessionSummary &listed : model.browser().rows())
        if (listed.key().rawValue() == "claude:a")
            f.fixture.openSessions.list({listed});
    // With a session tab listed, the list would otherwise be free to fold, and the checks below
    // read drawn rows.
    model.flags().setSessionListExpanded(true);
    f.settle();
    Q_EMIT view->groupToggled(model.browser().groups().front().id, true);
    f.settle();
    // Looks the row up again on each call, since a delivery may replace the presentation. A
    // missing key is reported as a failure, and max() then turns -1 into row 0 so that the lookup
    // is not made with a negative row.
    auto row = [&](const char *key) -> const SessionRowPresentation & {
        const int at = shownRows(*view).rowOf(key);
        EXPECT_GE(at, 0) << key;
        return *view->rowPresentation(std::max(at, 0));
    };
    // The idle opacity is remembered instead of written as a number, so the test asks only that a
    // running row is fully opaque and an idle one is fainter.
    const double idle = row("claude:a").mark.opacity;
    ASSERT_LT(idle, 1.0) << "nothing runs yet";

    // The run belongs to a alone, so b's mark must still equal the remembered idle value
    // afterwards. That catches a refresh which treats a run as belonging to the whole folder.
    f.recordRun("claude:a", 1, 0, std::nullopt,
                ReportedActivity(SessionState::running(), std::nullopt));
    f.settle();
    EXPECT_EQ(row("claude:a").mark.opacity, 1.0) << "its run started";
    EXPECT_EQ(row("claude:b").mark.opacity, idle);

    // The name is written to the store and comes back to the row through a later delivery, so the
    // test polls the row's title instead of settling once.
    f.fixture.store.setUserName("Paging", *SessionKey::fromRawValue("claude:b"));
    ASSERT_TRUE(f.fixture.waitFor([&] { return row("claude:b").title == "Paging"; }));
    EXPECT_EQ(row("claude:a").mark.opacity, 1.0) << "the running row is kept as it was";
    // The folder's header and the two sessions make three rows: the rename replaced a row and did
    // not add one.
    EXPECT_EQ(shownRows(*view).rowCount(), 3);
}

// A run's report reads and redraws that session's row alone: the other rows keep their lines
// (a row redrawn for every report costs a list of thousands its whole layout), and the row
// shows the new activity, the turn it left unread and its run.
TEST(SessionListBinding, ARunsReportRedrawsOnlyThatSessionsRow) {
    testing::ActionsFixture f;
    f.fixture.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.fixture.addSession("claude:b", "2026-01-03T10:00:00Z");
    f.fixture.addSession("claude:c", "2026-01-04T10:00:00Z");
    AppModel &model = f.window();
    model.start();
    f.settle();
    ASSERT_TRUE(f.fixture.waitFor([&] { return model.browser().rows().size() == 3; }));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(model));
    // The numbers 1 and 2 become the execution ids that the surveys below are keyed by. Session c
    // gets no run, so it shows what happens to a row that no report speaks of.
    f.recordRun("claude:a", 1);
    f.recordRun("claude:b", 2);
    f.settle();
    Q_EMIT view->groupToggled(model.browser().groups().front().id, true);
    f.settle();
    const ReportedActivity running(SessionState::running(), std::nullopt);
    const ReportedActivity waiting(SessionState::waitingForInput(), std::nullopt);
    // Puts a complete survey in the launcher and has the runner read it, the way a periodic
    // refresh would. Both runs are given each time, so the difference between two calls is the
    // activity values alone and not a run that went missing.
    auto report = [&](const ReportedActivity &a, const ReportedActivity &b) {
        core::LiveSurvey survey;
        survey.activity.insert_or_assign(testing::executionID(1), a);
        survey.activity.insert_or_assign(testing::executionID(2), b);
        f.runner.launcher->liveSurvey = survey;
        f.runner.run(f.runner.runner->survey().refresh());
        f.settle();
    };
    // Gives the present row of a key; like the lookup in the test above, it reports a missing key
    // and falls back to row 0.
    auto at = [&](const char *key) {
        const int row = shownRows(*view).rowOf(key);
        EXPECT_GE(row, 0) << key;
        return std::max(row, 0);
    };
    // Returns the address of the row's item. The test compares addresses for a and c: an unchanged
    // address is taken as the sign that the row was kept and not rebuilt with equal content.
    auto line = [&](const char *key) { return &shownRows(*view).item(at(key)); };
    // This first report sets the baseline. It comes before the addresses are taken and before the
    // spy exists, so its own redraws do not count.
    report(running, running);
    const SessionListItem *a = line("claude:a");
    const SessionListItem *c = line("claude:c");
    ASSERT_EQ(line("claude:b")->row.inputs().activity, running);

    // From here each dataChanged is recorded, which makes the number of signals and the rows they
    // cover the measure of how much was redrawn.
    QSignalSpy changed(&shownRows(*view), &QAbstractItemModel::dataChanged);
    report(running, waiting);
    // a is reported as running both times and only b moves from running to waiting, so one signal
    // is expected.
    ASSERT_EQ(changed.size(), 1);
    // The first two arguments of dataChanged are the top-left and bottom-right index. Both must
    // lie on b's row, or the signal would cover neighbours too.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), at("claude:b"));
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), at("claude:b"));
    EXPECT_EQ(line("claude:a"), a) << "another run's row keeps its line";
    EXPECT_EQ(line("claude:c"), c) << "a row with no run keeps its line";
    // The line is fetched again, because b's item is the one expected to have been replaced. The
    // reference is used before the next report, which may replace it once more.
    const SessionRowInputs &b = line("claude:b")->row.inputs();
    EXPECT_TRUE(b.isRunning);
    EXPECT_EQ(b.activity, waiting);
    EXPECT_TRUE(b.hasUnreadTurn) << "its turn ended while another session was in front";
    // The inputs say what the row knows and the presentation what it shows. Checking both catches
    // an input that was updated while the drawn row stayed old.
    const SessionRowPresentation &shown = *view->rowPresentation(at("claude:b"));
    EXPECT_EQ(shown.mark.opacity, 1.0);
    EXPECT_NE(shown.accessibilityLabel.find("unread"), std::string::npos)
        << shown.accessibilityLabel;
    EXPECT_EQ(line("claude:a")->row.inputs().activity, running);

    // The same report again changes nothing; the run's next turn clears the unread mark.
    changed.clear();
    // The survey object is new but its values are equal, so the comparison has to go by value for
    // the signal count to stay at 0.
    report(running, waiting);
    EXPECT_EQ(changed.size(), 0);
    report(running, running);
    // The unread mark was set by the turn that ended in waiting. Running again means a new turn
    // has begun, and the mark goes with that change.
    EXPECT_FALSE(line("claude:b")->row.inputs().hasUnreadTurn);
    EXPECT_EQ(line("claude:b")->row.inputs().activity, running);
    // a's line is still the one taken before the spy, after three further reports that told the
    // same of it.
    EXPECT_EQ(line("claude:a"), a);

    // A report heard while the column is folded shows once it unfolds.
    view->foldToggle()->click();
    f.settle();
    // Both activities are swapped while no list is shown. A column that skipped the work while
    // folded and did not catch up would still show a running and b running or waiting as of the
    // last drawing.
    report(waiting, running);
    view->foldToggle()->click();
    f.settle();
    ASSERT_TRUE(view->showsList());
    EXPECT_EQ(line("claude:a")->row.inputs().activity, waiting);
    EXPECT_EQ(line("claude:b")->row.inputs().activity, running);
}

// The running state flagged on a closed Earlier fold is kept between deliveries too: it must
// follow a run of a session the fold hides.
TEST(SessionListBinding, AClosedEarlierFoldFlagsTheRunOfASessionItHides) {
    testing::ActionsFixture f;
    f.fixture.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.fixture.addSession("claude:b", "2026-01-03T10:00:00Z");
    AppModel &model = f.window();
    model.start();
    f.settle();
    ASSERT_TRUE(f.fixture.waitFor([&] { return model.browser().rows().size() == 2; }));
    // Tiers go by calendar days, so a fixed UTC calendar keeps the split from depending on the
    // time zone of the machine that runs the test.
    model.tiers().setCalendar(Calendar::utc());
    ListActivity activity;
    const Date now = f.fixture.clock->now();
    // One prompt a day for ago = 0 to 7 gives eight different days of use. That history is what
    // lets the tiers tell recent sessions from earlier ones: a was used now and stays, b was last
    // used 60 days ago and falls under Earlier.
    for (int ago = 0; ago < 8; ++ago)
        activity.promptTimes.push_back(now - std::chrono::hours(24 * ago));
    activity.threads[ActivityThread::session(testing::key("claude:a"))] = {now, false};
    activity.threads[ActivityThread::session(testing::key("claude:b"))] = {
        now - std::chrono::hours(24 * 60), false};
    // The tiers are applied before the view is made, so the fold is there from the first drawing
    // and the later change of its mark is the only thing under test.
    model.tiers().applyTiers(activity);
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(model));
    f.settle();
    const ProjectKey group = model.browser().groups().front().id;
    Q_EMIT view->groupToggled(group, true);
    f.settle();
    // The fold's key is "earlier:" plus the id of its group. It is looked up on each call because
    // the item may be replaced when the run starts.
    auto fold = [&]() -> const SessionListItem & {
        const int at = shownRows(*view).rowOf("earlier:" + group.rawValue());
        EXPECT_GE(at, 0);
        return shownRows(*view).item(std::max(at, 0));
    };
    // The count of 1 is b alone. It also proves that the tiers took effect, without which the
    // checks on the mark would say nothing.
    ASSERT_EQ(fold().count, 1);
    EXPECT_FALSE(fold().isExpanded);
    EXPECT_FALSE(fold().mark) << "nothing runs yet";

    // b has no row of its own while the fold is closed, so a refresh that looked only at drawn
    // session rows would find nothing to update. The fold has to be drawn anew for it.
    f.recordRun("claude:b", 1);
    f.settle();
    EXPECT_EQ(fold().mark, SessionState::running()) << "the hidden session runs";
}

TEST(SessionListBinding, RowMenusAndTheFilterBarActOnTheWindow) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.addSession("claude:b", "2026-01-03T10:00:00Z");
    auto model = f.restoredWindow();
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 2; }));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*model));
    f.settle();
    // isVisibleTo answers whether the bar would show if the view did, so the checks work without a
    // window on the screen.
    ASSERT_TRUE(view->filterBar()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->filterBar()->archivedChip()->isVisibleTo(view.get()))
        << "nothing archived yet";
    EXPECT_FALSE(view->filterBar()->machineButton()->isVisibleTo(view.get()));

    const SessionSummary a = *model->tabs().session(*SessionKey::fromRawValue("claude:a"));
    // With this option the menu covers the selected rows when the clicked row is one of them.
    // Nothing is selected yet, so the first menu is about a alone and offers the renaming of a
    // single session.
    const SessionActionsMenu::Options options{.honoursSelection = true};
    auto menu = SessionActionsMenu::entries(ViewServices::sessionMenu(*model), a, options);
    ASSERT_TRUE(entryTitled(menu, "Rename…"));
    // Running the entry does not rename anything. It leaves a question in the model for the window
    // to show as a sheet, and the test clears that question before going on.
    SessionActionsMenu::run(ViewServices::sessionMenu(*model), *entryTitled(menu, "Rename…"),
                            options);
    EXPECT_TRUE(model->questions().renamingSession()) << "the rename sheet is asked for";
    model->questions().setRenamingSession(std::nullopt);

    // With both rows selected, the menu of either acts on both.
    model->tabs().setListSelection(
        {*SessionKey::fromRawValue("claude:a"), *SessionKey::fromRawValue("claude:b")});
    f.settle();
    // Entries are worked out when the menu is made, so a new menu is needed to take in the
    // selection. The 2 in the title below is the count of selected rows.
    menu = SessionActionsMenu::entries(ViewServices::sessionMenu(*model), a, options);
    ASSERT_TRUE(entryTitled(menu, "Archive 2 Sessions"));
    SessionActionsMenu::run(ViewServices::sessionMenu(*model),
                            *entryTitled(menu, "Archive 2 Sessions"), options);
    // Both conditions are needed: the store shows that b, which was not the clicked row, was
    // archived too, and the probe's rows are what tells the window that archived sessions exist at
    // all.
    ASSERT_TRUE(f.waitFor([&] {
        return f.store.session(*SessionKey::fromRawValue("claude:b"))->isArchived() &&
               !model->archivedProbe().rows().empty();
    }));
    f.settle();
    ASSERT_TRUE(view->filterBar()->archivedChip()->isVisibleTo(view.get()))
        << "archived sessions exist: the chip shows";

    // The click has to reach the window's filter, and the chip's checked state is then read as the
    // view draws it.
    view->filterBar()->archivedChip()->click();
    f.settle();
    EXPECT_TRUE(model->browser().filter().showArchived);
    EXPECT_TRUE(view->filterBar()->archivedChip()->isChecked());
}

// Archiving the front session from the menu bar takes its row out of the list while it stays in
// the selection: the menu of the rows still shown counts only them.
TEST(SessionListBinding, ARowsMenuCountsOnlyTheSelectedRowsTheListShows) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.addSession("claude:b", "2026-01-03T10:00:00Z");
    f.addSession("claude:c", "2026-01-04T10:00:00Z");
    auto model = f.restoredWindow();
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 3; }));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*model));
    f.settle();
    const auto key = [](const char *raw) { return *SessionKey::fromRawValue(raw); };
    // The menu bar's command acts on the session in front and not on the list's selection, so b is
    // opened here and all three rows are selected afterwards.
    model->tabs().setOpenSession(*model->tabs().session(key("claude:b")));
    f.settle();
    model->tabs().setListSelection({key("claude:a"), key("claude:b"), key("claude:c")});
    f.settle();
    // Only b is archived although three rows are selected, and the list falls from three rows to
    // two. The selection is left holding a key that has no row.
    ASSERT_TRUE(MenuCommands::run(*model, "toggleArchive", {}));
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 2; }));
    f.settle();
    ASSERT_EQ(model->tabs().listSelection().size(), 3u) << "the selection still holds the row";

    const SessionActionsMenu::Options options{.honoursSelection = true};
    const SessionSummary c = *model->tabs().session(key("claude:c"));
    // c is both clicked and selected, so the menu takes the selection: three keys less the hidden
    // b leaves two, which is the number in the titles below.
    const auto menu = SessionActionsMenu::entries(ViewServices::sessionMenu(*model), c, options);
    EXPECT_TRUE(entryTitled(menu, "Pin 2 Sessions"));
    EXPECT_TRUE(entryTitled(menu, "Archive 2 Sessions"));
    // The first title would appear if b were still counted, the second if b, being archived, were
    // offered its own way back.
    for (const char *title : {"Pin 3 Sessions", "Unarchive 1 Session"})
        EXPECT_FALSE(entryTitled(menu, title)) << title;
    const SessionMenuEntry *archive = entryTitled(menu, "Archive 2 Sessions");
    ASSERT_TRUE(archive);
    std::vector<std::string> targets;
    for (const SessionSummary &target : archive->targets)
        targets.push_back(target.key().rawValue());
    // The targets follow the list, newest first: c of January 4, then a of January 2. The
    // selection was given as a, b, c, so its order is not what decides.
    EXPECT_EQ(targets, (std::vector<std::string>{"claude:c", "claude:a"})) << "as the list draws";
}

// A folder the desktop's file manager does not take is told in the window's failure banner, as
// the file panel tells a file it cannot reveal; a folder it takes says nothing.
TEST(SessionListBinding, AFolderTheDesktopCannotRevealIsToldInTheWindow) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    auto model = f.restoredWindow();
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 1; }));
    // No parent is given, so the unique_ptr is the banner's owner. It is made before the loop to
    // show that it reacts to a failure that comes later.
    const std::unique_ptr<FailureBanner> banner(
        FailureBanner::forWindow(model->questions(), nullptr));
    const SessionSummary a = *model->tabs().session(*SessionKey::fromRawValue("claude:a"));
    std::vector<std::filesystem::path> revealed;
    // The folder that is taken goes first, because the other pass leaves a failure in the window
    // and the check that there is none would then fail.
    for (const bool takes : {true, false}) {
        SCOPED_TRACE(takes ? "taken" : "not taken");
        // Only the call to the desktop is replaced, so no file manager is started. The rest of the
        // services are the window's own, including the path by which a failure is told.
        SessionActionsMenu::Services services = ViewServices::sessionMenu(*model);
        services.revealExternally = [&revealed, takes](const std::filesystem::path &folder) {
            revealed.push_back(folder);
            return takes;
        };
        const auto menu = SessionActionsMenu::entries(services, a, {});
        const SessionMenuEntry *reveal = entryTitled(menu, "Reveal Folder in the File Manager");
        ASSERT_TRUE(reveal);
        SessionActionsMenu::run(services, *reveal, {});
        f.settle();
        if (takes) {
            EXPECT_FALSE(model->questions().launchFailure()) << "the file manager took it";
            EXPECT_TRUE(banner->isHidden());
            continue;
        }
        const std::optional<CorvaneError> &failure = model->questions().launchFailure();
        ASSERT_TRUE(failure);
        // The error keeps what happened apart from why, and the banner shows the two in separate
        // labels.
        EXPECT_EQ(failure->userMessage(),
                  "\u201Capp\u201D could not be shown in the file manager.");
        EXPECT_EQ(failure->underlyingDescription(), "No application was found to show its folder.");
        EXPECT_FALSE(banner->isHidden());
        EXPECT_EQ(banner->messageLabel()->text().toStdString(), failure->userMessage());
        EXPECT_FALSE(banner->suggestionLabel()->isHidden()) << "the banner says why";
        EXPECT_EQ(banner->suggestionLabel()->text().toStdString(),
                  "No application was found to show its folder.");
    }
    // Two equal entries mean that each pass asked exactly once, with the session's working
    // directory, whatever the answer was.
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>(2, *a.workingDirectory()));
}

TEST(SessionListBinding, AGroupArchivedFromItsMenuCanBeUndoneFromTheBar) {
    WindowFixture f;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    f.addSession("claude:b", "2026-01-03T10:00:00Z");
    auto model = f.restoredWindow();
    ASSERT_TRUE(f.waitFor([&] { return model->browser().rows().size() == 2; }));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*model));
    f.settle();
    EXPECT_TRUE(view->undoBar()->isHidden());

    // The group is copied, because archiving its sessions takes them out of the browser's list
    // while the menu is still being used.
    const ProjectGroup group = model->browser().groups().front();
    const auto menu = SessionActionsPresentation::group(
        SessionActionsMenu::groupFacts(ViewServices::sessionMenu(*model), group));
    const SessionMenuEntry *archive = entryTitled(menu, "Archive 2 Sessions");
    ASSERT_TRUE(archive);
    // The group's entry carries its own targets, so it runs with default options and needs no
    // selection.
    SessionActionsMenu::run(ViewServices::sessionMenu(*model), *archive, {});
    auto archived = [&](const char *key) {
        return f.store.session(*SessionKey::fromRawValue(key))->isArchived();
    };
    // The archiving is awaited in the store first and in the bar second: the bar's message is read
    // right after, and it needs the bar to be filled.
    ASSERT_TRUE(f.waitFor([&] { return archived("claude:a") && archived("claude:b"); }));
    ASSERT_TRUE(f.waitFor([&] { return !view->undoBar()->isHidden(); }));
    EXPECT_EQ(view->undoMessage()->text().toStdString(), "Archived 2 sessions in No folder")
        << "the fixture rows have no resolved folder";

    // One click must bring back both sessions, so the wait asks for both to be unarchived.
    view->undoButton()->click();
    ASSERT_TRUE(f.waitFor([&] { return !archived("claude:a") && !archived("claude:b"); }));
}

// The folder's menu makes a project of the folder or adds it to a project that does not list it
// yet: each item brings up its sheet.
TEST(SessionListBinding, AGroupMenuMakesAProjectOfItsFolderOrAddsItToOne) {
    testing::ProjectsFixture f;
    f.addProject("p", "Tools", {testing::folderRule("/work/app")});
    const UserProjectID docs = f.addProject("q", "Docs");
    f.addProject("r", "Old", {}, /*archived=*/true);
    const SessionSummary session = testing::MemberRow("claude:a").summary();
    // The sessions are handed to the browser directly as a grouped list, with no store to wait
    // for, so the group is there at once.
    f.window->browser().apply(GroupedSessionList::next(GroupedSessionList::empty(), {session}));
    const ProjectGroup group = f.window->browser().groups().front();

    QMenu menu;
    // A real QMenu is filled here instead of a list of entries, because the submenu and the
    // actions' triggers are what this test is about.
    SessionActionsMenu::fillGroup(menu, ViewServices::sessionMenu(*f.window), group, {});
    auto titled = [](const QMenu &in, const QString &title) -> QAction * {
        for (QAction *action : in.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    QAction *into = titled(menu, "Add Folder to Project");
    ASSERT_TRUE(into && into->menu());
    QStringList offered;
    for (QAction *action : into->menu()->actions())
        offered << action->text();
    EXPECT_EQ(offered, QStringList{"Docs"}) << "Tools lists the folder; Old is archived";

    QAction *make = titled(menu, "Make Project…");
    ASSERT_TRUE(make);
    make->trigger();
    ASSERT_TRUE(f.operations().projectSheet());
    // The sheet is a variant, and get_if gives null for any other kind, so the assertion checks
    // which sheet came up before its folder is read.
    const auto *made = std::get_if<ProjectSheet::Make>(&f.operations().projectSheet()->which);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->folder.key.rawValue(), "/work/app");

    // The second choice takes the place of the first in the same projectSheet, now as an Include
    // with the chosen project's id and the same folder.
    titled(*into->menu(), "Docs")->trigger();
    const auto *include = std::get_if<ProjectSheet::Include>(&f.operations().projectSheet()->which);
    ASSERT_TRUE(include);
    EXPECT_EQ(include->into, docs);
    EXPECT_EQ(include->folder.key.rawValue(), "/work/app");
}

// Down on the last row of an open folder steps into the folded folder below: the window unfolds
// it, selects its first session, and the list scrolls there and carries the keyboard on from it.
TEST(SessionListBinding, TheDownArrowStepsIntoAFoldedFolderBelow) {
    testing::ProjectsFixture f;
    std::vector<SessionSummary> sessions;
    for (const auto &[key, folder] :
         {std::pair{"claude:a1", "/work/app"}, std::pair{"claude:a2", "/work/app"},
          std::pair{"claude:b1", "/work/api"}, std::pair{"claude:b2", "/work/api"}})
        sessions.push_back(testing::MemberRow(key, {}, folder).summary());
    f.window->browser().apply(GroupedSessionList::next(GroupedSessionList::empty(), sessions));
    std::unique_ptr<SessionListView> view(SidebarScenes::makeView(*f.window));
    f.settle();
    // The groups are copied and addressed by position, so the test holds for whichever folder the
    // browser puts first. The same goes for the sessions, taken by front() and back().
    const std::vector<ProjectGroup> groups = f.window->browser().groups();
    ASSERT_EQ(groups.size(), 2u);
    f.window->flags().setSessionListExpanded(true);
    // Only the upper folder is opened. The lower one stays folded, which is the condition for the
    // arrow to step into it.
    f.window->navigation().setExpanded(true, groups[0]);
    f.window->tabs().setListSelection({groups[0].sessions.back().key()});
    f.settle();
    ASSERT_TRUE(view->showsList());
    // The event is sent straight to the list, so it needs no keyboard focus, and the settling lets
    // the window's answer be drawn before the checks.
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view->list(), &event);
        f.settle();
    };

    press(Qt::Key_Down);
    const SessionKey first = groups[1].sessions.front().key();
    EXPECT_EQ(f.window->tabs().listSelection(), WindowTabs::KeySet{first});
    EXPECT_FALSE(f.window->navigation().isCollapsed(groups[1]));
    const int row = shownRows(*view).rowOf(first.rawValue());
    ASSERT_GE(row, 0) << "the folder below is drawn open";
    // The selection alone is not enough: the next arrow key starts from the current index, so that
    // has to move to the new row as well.
    EXPECT_EQ(view->list()->currentIndex().row(), row);

    press(Qt::Key_Up);
    // The session is the first of its folder, so the row above it, row - 1, is that folder's own
    // header.
    EXPECT_EQ(view->list()->currentIndex().row(), row - 1)
        << "the folder above is open: the list moves by itself, onto the folder's header";

    // Up from a folder's first session into the folded folder above lands on its last session.
    f.window->navigation().setExpanded(false, groups[0]);
    f.window->tabs().setListSelection({first});
    f.settle();
    // The last key press left the current index on the header, and folding the upper folder moved
    // the rows up, so the row is looked up anew and made current. Without this the Up key would
    // start from the wrong place.
    view->list()->setCurrentIndex(shownRows(*view).index(shownRows(*view).rowOf(first.rawValue())));
    press(Qt::Key_Up);
    EXPECT_EQ(f.window->tabs().listSelection(),
              WindowTabs::KeySet{groups[0].sessions.back().key()});
    EXPECT_FALSE(f.window->navigation().isCollapsed(groups[0]));
}

// A new installation's welcome tells, above the list of every window, what was found; "Got it"
// in one window puts the note away in all of them, and for the next launch too.
TEST(SessionListBinding, TheWelcomeNoteShowsInEveryWindowUntilOneDismissesIt) {
    WindowFixture f;
    // The file lies in the fixture's own folder and its path is kept, so a second store can read
    // at the end what the first one wrote.
    const std::string defaultsFile = f.folder.filePath("defaults.json").toStdString();
    auto defaults = std::make_unique<DefaultsStore>(defaultsFile);
    WelcomeState welcome(defaults.get());
    WindowContext context = f.context();
    // Both windows are built from this one context and so share one welcome state. That is how a
    // dismissal in one reaches the other.
    context.welcome = &welcome;
    f.addSession("claude:a", "2026-01-02T10:00:00Z");
    std::vector<std::unique_ptr<AppModel>> windows;
    std::vector<std::unique_ptr<SessionListView>> views;
    for (const WindowID &id :
         {WindowID::primary(), WindowID::openingFor(*SessionKey::fromRawValue("claude:a"))}) {
        windows.push_back(std::make_unique<AppModel>(id, context));
        windows.back()->setWindows(&f.peers);
        windows.back()->start();
    }
    f.settle();
    for (const auto &window : windows) {
        ASSERT_TRUE(f.waitFor([&] { return window->browser().rows().size() == 1; }));
        // The second window opens for a session, so its list is unfolded by hand; the note is only
        // shown above an unfolded list.
        window->flags().setSessionListExpanded(true);
        views.emplace_back(SidebarScenes::makeView(*window));
    }
    f.settle();
    ASSERT_TRUE(welcome.isDecided() && !welcome.hasFinished()) << "nothing was ever opened here";

    for (const auto &view : views) {
        ASSERT_FALSE(view->welcomeNote()->isHidden());
        EXPECT_EQ(view->welcomeNoteText()->text().toStdString(),
                  "1 Claude Code session, read where they're saved. Nothing was copied, changed "
                  "or started.");
        EXPECT_TRUE(view->welcomeNoteFolds()->isHidden()) << "nothing is under Earlier";
        EXPECT_TRUE(view->earlierNote()->isHidden()) << "the welcome's note takes its place";
    }

    // A folded list has no room for it.
    windows[1]->flags().setSessionListExpanded(false);
    f.settle();
    EXPECT_TRUE(views[1]->welcomeNote()->isHidden());
    windows[1]->flags().setSessionListExpanded(true);
    f.settle();

    // Only the first window's button is clicked, and the loop after it checks both views.
    views[0]->welcomeNoteButton()->click();
    f.settle();
    for (const auto &view : views)
        EXPECT_TRUE(view->welcomeNote()->isHidden());
    EXPECT_FALSE(welcome.hasFinished()) << "the welcome itself goes on";
    // The views were built on the windows' models, so they are destroyed first.
    views.clear();
    windows.clear();
    f.settle();
    // A new store on the same file reads only what was saved, as the next launch would. The
    // dismissal must be found there and not just in memory.
    defaults = std::make_unique<DefaultsStore>(defaultsFile);
    EXPECT_TRUE(WelcomeState(defaults.get()).isListNoteDismissed());
}

} // namespace
} // namespace corvane::ui
