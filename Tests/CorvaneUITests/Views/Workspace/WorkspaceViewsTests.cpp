/*
 * Drives the views around a window's session area through the models they follow, and reads the
 * outcome back from the widgets. A test changes shared state, such as the open list, the front
 * session or a computer's state, settles the fixture so that the views catch up, and then checks
 * texts, visibility and geometry. The Workspace helper binds a main window to a restored model.
 * Tests about other computers publish machine states through a test port, and wait until the
 * machines model has them before they settle the views.
 */
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/BusySpinner.h"
#include "CorvaneUI/Views/Common/CloseOrStopButton.h"
#include "CorvaneUI/Views/Common/CutLabel.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/MenuBarPresentation.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Notices/FormatNoticeBanner.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/Views/Sidebar/SessionActionsMenu.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Window/WorkspaceBinding.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/Views/Workspace/QueuedPromptsView.h"
#include "CorvaneUI/Views/Workspace/RemoteNoteItem.h"
#include "CorvaneUI/Views/Workspace/RemoteOverlayView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/Views/Workspace/SegmentDivider.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/Views/Workspace/SessionTabView.h"
#include "CorvaneUI/Views/Workspace/StopNoticeView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/Views/Workspace/TurnView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "Machines/PublishedMachines.h"
#include "Views/Common/WaitMarks.h"

#include "Views/Workspace/WorkspaceFixtures.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTextDocument>

#include <cmath>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::PublishedMachines;
using testing::WindowFixture;

// The keys of the strip's tabs in the order its row lays them out.
std::vector<std::string> tabKeys(const TabStripView &strip) {
    std::vector<std::string> keys;
    const QLayout &row = *strip.widget()->layout();
    // Walks the layout and not a list of the model's, so the result is the order a person sees.
    // Whatever in the row is no tab is passed over: the cast gives null for another widget, and
    // also for a layout item that has no widget.
    for (int i = 0; i < row.count(); ++i)
        if (const auto *tab = dynamic_cast<const SessionTabView *>(row.itemAt(i)->widget()))
            keys.push_back(tab->session().key().rawValue());
    return keys;
}

// The text must be a well-formed key. The parse result is dereferenced unchecked, so a malformed
// text would not come out as a failed expectation.
SessionKey key(const char *raw) {
    return *SessionKey::fromRawValue(raw);
}

// A main window bound to its model over one fixture. Members are destroyed in reverse order, so
// the window goes before the model it shows, and the model before the fixture that supplied it.
// `binding` is a bare pointer that this struct does not delete.
struct Workspace {
    WindowFixture f;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    WorkspaceBinding *binding = nullptr;

    Workspace() {
        model = f.restoredWindow();
        window = std::make_unique<MainWindow>();
        window->showPanes();
        window->resize(900, 600);
        binding = WorkspaceBinding::attach(*window, *model);
        f.settle();
    }

    // Adds to the open list that all windows of the fixture share; bringing a session to one
    // window's front is a separate step, as in preview(). A single settle after the last session
    // serves the whole batch.
    void open(std::initializer_list<SessionSummary> sessions) {
        for (const SessionSummary &session : sessions)
            f.openSessions.add(session);
        f.settle();
    }
    // Brings a session without a terminal to the front, where it is previewed.
    void preview(const SessionSummary &session) {
        open({session});
        model->opening().open(session, false);
        f.settle();
    }
};

TEST(TabStrip, ShowsTheSharedOpenListInOrderInEveryWindow) {
    Workspace w;
    auto other = w.f.makeWindow(WindowID::openingFor(key("claude:other")));
    // The second window is a model and a strip without a MainWindow. Its strip is built straight
    // from that model's services, so equal orders in both show that a strip follows the shared
    // list and not something its own window keeps.
    TabStripView otherStrip(ViewServices::openSessionTab(*other),
                            SessionActionsMenu::forWindow(ViewServices::sessionMenu(*other)));
    w.open({fixtures::keyed("claude:a", "First"), fixtures::keyed("claude:b", "Second"),
            fixtures::keyed("codex:c", "Third")});
    TabStripView &strip = *w.binding->tabStrip();
    const std::vector<std::string> order{"claude:a", "claude:b", "codex:c"};
    EXPECT_EQ(tabKeys(strip), order);
    EXPECT_EQ(tabKeys(otherStrip), order);

    // A tab dropped on another takes its place, in both windows.
    SessionTabView *target = strip.tab(key("claude:a"));
    // The payload made by mimeData() is the test's to delete, hence the unique_ptr. Third goes to
    // the slot First had, so a, b, c becomes c, a, b.
    std::unique_ptr<QMimeData> dragged(DraggedTab::mimeData(key("codex:c")));
    EXPECT_TRUE(target->takeDrop(dragged.get()));
    w.f.settle();
    const std::vector<std::string> moved{"codex:c", "claude:a", "claude:b"};
    EXPECT_EQ(tabKeys(strip), moved);
    EXPECT_EQ(tabKeys(otherStrip), moved);

    // Bad payloads are refused; a tab dropped on itself, or a key that is not open, moves
    // nothing but is taken.
    QMimeData malformed;
    // The key has a provider and nothing after its colon. It is encoded under the tab's own MIME
    // type, so the refusal comes from reading the content and not from the type.
    malformed.setData(DraggedTab::mimeType, DraggedTab{"claude:"}.encode());
    EXPECT_FALSE(strip.tab(key("claude:b"))->takeDrop(&malformed));
    std::unique_ptr<QMimeData> itself(DraggedTab::mimeData(key("claude:b")));
    EXPECT_TRUE(strip.tab(key("claude:b"))->takeDrop(itself.get()));
    std::unique_ptr<QMimeData> closed(DraggedTab::mimeData(key("claude:zzz")));
    EXPECT_TRUE(strip.tab(key("claude:b"))->takeDrop(closed.get()));
    w.f.settle();
    // takeDrop() answers whether the payload was taken, not whether a tab moved. The order is
    // therefore compared once more with the one the first drop left.
    EXPECT_EQ(tabKeys(strip), moved);
}

// A tab dragged from one window and dropped on a tab of another moves in the one open list that
// every window shows: the drop reorders it, both strips show the new order, and the session
// comes to neither window's front, which stay as they were.
TEST(TabStrip, ATabDraggedFromOneWindowDropsOnATabOfAnother) {
    // The dragged tab takes the index its target had, so the side it lands on depends on the
    // direction. Third dragged left onto First gets index 0 and stands before it; First dragged
    // right onto Third gets index 2 and stands after it. Dropped on itself, a tab leaves the order
    // as it was.
    struct Case {
        const char *dragged;
        const char *onto;
        std::vector<std::string> order;
    } cases[] = {
        {"codex:c", "claude:a", {"codex:c", "claude:a", "claude:b"}},
        {"claude:a", "codex:c", {"claude:b", "codex:c", "claude:a"}},
        {"claude:b", "claude:b", {"claude:a", "claude:b", "codex:c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.dragged) + " onto " + c.onto);
        // Each case needs a fixture of its own, because the shared list would keep the order the
        // previous drop made. It is declared before the second model and window, so those are
        // destroyed while the fixture they came from still exists.
        Workspace first;
        std::unique_ptr<AppModel> secondModel =
            first.f.restoredWindow(WindowID::openingFor(key("claude:b")));
        MainWindow secondWindow;
        secondWindow.showPanes();
        secondWindow.resize(900, 600);
        WorkspaceBinding &second = *WorkspaceBinding::attach(secondWindow, *secondModel);
        const SessionSummary a = fixtures::keyed("claude:a", "First");
        const SessionSummary b = fixtures::keyed("claude:b", "Second");
        first.open({a, b, fixtures::keyed("codex:c", "Third")});
        // The windows get different front sessions, First here and Second there. A drop that
        // brought the dragged session forward in the receiving window would then show in the last
        // two checks, whichever of the other tabs was dragged.
        first.model->opening().open(a, false);
        secondModel->opening().open(b, false);
        // A strip has its row only while the sidebar is hidden, so both sidebars go before the
        // tabs are used as source and target.
        for (AppModel *model : {first.model.get(), secondModel.get()})
            model->layout().setSidebarVisible(false);
        first.f.settle();
        TabStripView &from = *first.binding->tabStrip();
        TabStripView &to = *second.tabStrip();
        ASSERT_TRUE(first.window->workspace()->showsTopRow());
        ASSERT_TRUE(secondWindow.workspace()->showsTopRow());

        // The payload as the first window's tab makes it when its drag starts, dropped where the
        // pointer lets go over the second window's tab.
        SessionTabView &source = *from.tab(key(c.dragged));
        // The drag is made but not run, as QDrag::exec() would wait for a real pointer to let go.
        // The events below carry its payload by hand instead.
        QDrag *drag =
            DraggedTab::make(source, source.session().key(),
                             QString::fromStdString(source.session().displayName()), source.font());
        SessionTabView &target = *to.tab(key(c.onto));
        const QPoint over = target.rect().center();
        // In a real drag Qt offers a widget the enter event first and delivers no drop to one that
        // refused it. sendEvent() goes round that routing, so the test has to check for itself
        // that both events were accepted.
        QDragEnterEvent enter(over, Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the tab takes a session's drag";
        QDropEvent drop(QPointF(over), Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        first.f.settle();

        // The list itself is read as well as the two strips, so a strip that had only rearranged
        // its own row could not pass for a move in the shared list.
        std::vector<std::string> shared;
        for (const SessionSummary &open : first.f.openSessions.sessions())
            shared.push_back(open.key().rawValue());
        EXPECT_EQ(shared, c.order);
        EXPECT_EQ(tabKeys(from), c.order) << "the window it came from";
        EXPECT_EQ(tabKeys(to), c.order) << "the window it was dropped on";
        EXPECT_EQ(testing::frontKey(*first.model), "claude:a");
        EXPECT_EQ(testing::frontKey(*secondModel), "claude:b");
    }
}

// The row needs both conditions, and each step changes one of them: sidebar hidden with no tab,
// hidden with one tab, then shown with that tab still open.
TEST(TabStrip, ShowsOnlyWhileTheSidebarIsHiddenAndATabIsOpen) {
    Workspace w;
    WorkspaceView &workspace = *w.window->workspace();
    w.model->layout().setSidebarVisible(false);
    w.f.settle();
    EXPECT_FALSE(workspace.showsTopRow()) << "no tabs: no row at all";
    w.open({fixtures::keyed("claude:a", "First")});
    EXPECT_TRUE(workspace.showsTopRow());
    w.model->layout().setSidebarVisible(true);
    w.f.settle();
    EXPECT_FALSE(workspace.showsTopRow());
}

TEST(TabStrip, ClicksOpenOrSelectAndTheOpenTabIsRevealed) {
    Workspace w;
    // Thirty long titles make the row much wider than the 900-pixel window, so the last tab starts
    // out of view and opening it has to scroll. They are added directly, with one settle for the
    // lot further down.
    for (int i = 0; i < 30; ++i)
        w.f.openSessions.add(
            fixtures::keyed("claude:s" + std::to_string(i),
                            "A rather long session title number " + std::to_string(i)));
    w.model->layout().setSidebarVisible(false);
    w.f.settle();
    TabStripView &strip = *w.binding->tabStrip();
    // The window is shown so that the tabs are laid out at their real places; the scroll target
    // and the last tab's x are compared with each other below.
    w.window->show();
    w.f.settle();

    SessionTabView *last = strip.tab(key("claude:s29"));
    // The click is sent to the tab widget itself, so it arrives although the tab lies outside the
    // visible part of the row.
    QTest::mouseClick(last, Qt::LeftButton);
    w.f.settle();
    ASSERT_TRUE(w.model->tabs().openSession());
    EXPECT_EQ(w.model->tabs().openSession()->key(), key("claude:s29"));
    EXPECT_TRUE(last->presentation().hasSelectionBackground);
    EXPECT_GT(strip.scrollTarget(), 0) << "the row scrolls to bring the far tab into view";
    // The tab's left edge is the upper limit: a target beyond it would scroll the start of the tab
    // out of view again.
    EXPECT_LE(strip.scrollTarget(), last->x());

    // Ctrl and Shift clicks select and never open.
    QTest::mouseClick(strip.tab(key("claude:s3")), Qt::LeftButton, Qt::ControlModifier);
    // This click comes after the Ctrl click on s3 and has to leave s3 selected, since the checks
    // below look at s3 after both. The front session has to stay s29 through both as well.
    QTest::mouseClick(strip.tab(key("claude:s5")), Qt::LeftButton, Qt::ShiftModifier);
    w.f.settle();
    EXPECT_EQ(w.model->tabs().openSession()->key(), key("claude:s29"));
    EXPECT_TRUE(w.model->tabs().tabSelection().contains(key("claude:s3")));
    EXPECT_EQ(strip.tab(key("claude:s3"))->presentation().borderWidth, 1.5);
}

TEST(SessionTab, TheCloseButtonTakesThePlaceOfTheHintUnderThePointer) {
    Workspace w;
    w.open(
        {fixtures::keyed("claude:a", "First"), fixtures::keyed("claude:b", "Pinned", "app", true)});
    TabStripView &strip = *w.binding->tabStrip();
    SessionTabView *plain = strip.tab(key("claude:a"));
    // The hover is an event sent by hand, because the window is not shown and no pointer is over
    // it. The same event serves both tabs.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(plain, &enter);
    w.f.settle();
    EXPECT_EQ(plain->presentation().trailing, SessionTabPresentation::Trailing::closeOrStop);
    EXPECT_STREQ(plain->closeButton()->symbol(), "xmark.circle.fill");
    // The session was only added to the open list and nothing runs for it, so the help speaks of
    // an ended process.
    EXPECT_EQ(plain->closeButton()->toolTip().toStdString(),
              "Close this tab (Ctrl+Shift+W). Its process has ended.");
    EXPECT_EQ(plain->closeButton()->accessibleName().toStdString(), "Close First");

    // This session was made with the pinned flag, the argument after the folder. The same hover
    // leaves its hint in place, so a pinned tab offers no close button under the pointer.
    SessionTabView *pinned = strip.tab(key("claude:b"));
    QApplication::sendEvent(pinned, &enter);
    w.f.settle();
    EXPECT_EQ(pinned->presentation().trailing, SessionTabPresentation::Trailing::shortcutHint);
}

TEST(Workspace, AFrontSessionWithoutATerminalIsPreviewedWithItsResumeBar) {
    Workspace w;
    const SessionSummary session = fixtures::keyed("claude:a", "First");
    w.preview(session);
    WorkspaceView &workspace = *w.window->workspace();
    EXPECT_TRUE(workspace.showsStandIn());
    SessionStandInView &standIn = *w.binding->standIn();
    EXPECT_FALSE(standIn.showsStarting());
    EXPECT_FALSE(standIn.resumeBar()->isHidden());
    EXPECT_FALSE(standIn.resumeBar()->resumeButton()->isHidden());
    EXPECT_FALSE(standIn.resumeBar()->hintLabel()->isHidden());
    // With no turns to show, the notice takes the transcript's place, whole and on one line.
    const QLabel &notice = *standIn.overlay();
    EXPECT_FALSE(notice.isHidden());
    EXPECT_EQ(notice.text().toStdString(), "No conversation to show yet.");
    // Room for two line heights is asked for although the text needs one, so a label squeezed flat
    // fails. The width check after it is what shows that the words do not wrap.
    EXPECT_GE(notice.contentsRect().height(), notice.fontMetrics().height() * 2);
    EXPECT_GE(notice.contentsRect().width(), notice.fontMetrics().horizontalAdvance(notice.text()));

    // While the resume is under way the view says so.
    w.model->resuming().setRestarting({session.key()});
    w.f.settle();
    EXPECT_TRUE(standIn.showsStarting());
    EXPECT_EQ(standIn.startingText()->text().toStdString(), "Restarting Claude Code…");

    // With no front session the empty state is back.
    w.model->resuming().setRestarting({});
    w.model->tabs().setOpenSession(std::nullopt);
    w.f.settle();
    EXPECT_FALSE(workspace.showsStandIn());
}

// A turn's text reads as it was written, markup and runs of spaces too, and its lines stand 2 pt
// further apart than the font's own spacing.
TEST(Workspace, ATurnsTextIsVerbatimWithTwoPointsBetweenItsLines) {
    // Builds a turn's view on its own, outside any window, in a font of a fixed 13 pixels. The two
    // heights compared further down thus differ only by their texts.
    const auto turnOf = [](const std::string &text) {
        SessionPreviewPresentation::Row row;
        row.turn = {0, ConversationTurn::Role::assistant, text, std::nullopt, 0};
        QFont font = QApplication::font();
        font.setPixelSize(13);
        return std::make_unique<TurnView>(row, TurnView::Look{font, Qt::black, Qt::gray});
    };
    // Tags, an entity, double spaces, a line break and a tab are what reading the text as HTML
    // would swallow or change, so getting this string back whole rules that out.
    const std::string written = "<b>not bold</b> &amp;  two  spaces\n\tand a tab";
    const auto verbatim = turnOf(written);
    const QLabel &label = *verbatim->text();
    QTextDocument shown;
    // The label may hold the text plain or as HTML made from it. Either is put through a
    // QTextDocument, so the check is on what a reader sees and not on how the label stores it.
    if (label.textFormat() == Qt::PlainText)
        shown.setPlainText(label.text());
    else
        shown.setHtml(label.text());
    EXPECT_EQ(shown.toPlainText().toStdString(), written);

    const auto one = turnOf("one");
    const auto three = turnOf("one\ntwo\nthree");
    const int width = 400;
    const double lineSpacing = QFontMetricsF(one->text()->font()).lineSpacing();
    // Taking one line's height from three lines' leaves two steps from line to line, and whatever
    // the label adds once, such as a margin, cancels out. With a font spacing of 15 the difference
    // should be 2 * (15 + 2) = 34, give or take 1.
    const int twoLinesMore =
        three->text()->heightForWidth(width) - one->text()->heightForWidth(width);
    EXPECT_NEAR(twoLinesMore, 2 * (lineSpacing + 2), 1.0);
}

// A conversation continued in a new session last week shows that week's day at the divider, not
// a bare time; a long waiting prompt stands on two lines, the second cut with "…".
TEST(Workspace, ThePreviewsDividerNamesItsDayAndALongWaitingPromptIsCut) {
    Workspace w;
    const SessionSummary session = fixtures::keyed("claude:a", "First");
    w.preview(session);
    // Eight days back cannot be today, whatever the hour the test runs at, so a bare time would
    // not do for the divider.
    const Date lastWeek = std::chrono::system_clock::now() - std::chrono::hours(24 * 8);
    using Role = ConversationTurn::Role;
    // The last field goes 1, 1, 0, which is one change between neighbours and matches the single
    // divider expected below. The third turn has no time, so the divider's time can come only from
    // the turns before it.
    w.model->preview().setPreview({{0, Role::assistant, "Done.", lastWeek, 1},
                                   {1, Role::user, "Carry on.", lastWeek, 1},
                                   {2, Role::assistant, "Started.", std::nullopt, 0}});
    std::string longPrompt;
    // The phrase has 23 characters, so 200 of them make 4600, far more than two lines hold here.
    // With the short prompt and the one with three written lines, this covers a text that fits,
    // one with too many line breaks and one that is too wide.
    for (int word = 0; word < 200; ++word)
        longPrompt += "then tidy the importer ";
    w.model->preview().setQueuedPrompts({{0, "Run the tests", std::nullopt},
                                         {1, "one\ntwo\nthree", std::nullopt},
                                         {2, longPrompt, std::nullopt}});
    w.f.settle();
    SessionStandInView &standIn = *w.binding->standIn();
    ASSERT_EQ(standIn.turnLabels().size(), 3u);
    const auto dividers = standIn.dividers();
    ASSERT_EQ(dividers.size(), 1u);
    EXPECT_EQ(dividers.front()->label()->text().toStdString(),
              "Continued in a new session · " + SessionDate::dateAndTime(lastWeek));

    const QueuedPromptsView &queued = *standIn.queuedPrompts();
    EXPECT_FALSE(queued.isHidden());
    EXPECT_EQ(queued.title()->text().toStdString(), "3 prompts waiting");
    const auto prompts = queued.prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0]->text().toStdString(), "Run the tests");
    // The labels carry their line breaks in the text itself, so splitting at the newline gives the
    // lines as they were laid out.
    const QStringList many = prompts[1]->text().split(QLatin1Char('\n'));
    ASSERT_EQ(many.size(), 2) << "at most two lines";
    EXPECT_EQ(many[0].toStdString(), "one");
    const QStringList cut = prompts[2]->text().split(QLatin1Char('\n'));
    ASSERT_EQ(cut.size(), 2);
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    // The ellipsis counts towards the width. A second line wider than the label would be clipped,
    // and the mark that says something was cut would be the first thing lost.
    EXPECT_LE(prompts[2]->fontMetrics().horizontalAdvance(cut[1]),
              prompts[2]->contentsRect().width());
}

// The runner deletes a run's terminal when the run is resumed, while the window still shows it;
// the window renders in between (the empty state, the stand-in) and then gets the new run's
// terminal, which the allocator may well place where the old one was. The workspace lets go of
// the deleted terminal and puts the new one in its place each time.
TEST(Workspace, ATerminalDeletedWhileShownIsLetGoAndTheNextOneIsShown) {
    // `render` is what the window draws after one run's terminal is gone and before the next is
    // shown. "nothing" is the case where the next terminal follows directly on the deletion.
    struct Case {
        const char *between;
        std::function<void(WorkspaceView &, QWidget &standIn)> render;
    };
    const Case cases[] = {
        {"nothing", [](WorkspaceView &, QWidget &) {}},
        {"the empty state",
         [](WorkspaceView &workspace, QWidget &) { workspace.showEmpty("Nothing runs"); }},
        {"the stand-in",
         [](WorkspaceView &workspace, QWidget &standIn) {
             workspace.setStandIn(&standIn);
             workspace.setStandIn(nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.between);
        WorkspaceView workspace;
        QWidget standIn;
        workspace.resize(900, 600);
        workspace.show();
        // Repeating the round gives the allocator the chance to hand out the address of a terminal
        // just deleted. A workspace that compared bare addresses would then take the new terminal
        // for the one it already shows.
        for (int resume = 0; resume < 3; ++resume) {
            // The QPointer does not own the terminal. It turns null when the terminal is
            // destroyed, which is how the test knows that the deletion has really happened before
            // it looks at the workspace.
            QPointer<CorvaneTerminalView> shown(new CorvaneTerminalView);
            workspace.showSession(shown);
            EventLoop::drain();
            ASSERT_TRUE(workspace.isAncestorOf(shown));
            EXPECT_TRUE(shown->isVisible());
            EXPECT_EQ(workspace.sessionContent(), shown.data());
            // deleteLater() only queues the deletion, and draining the event loop carries it out.
            // The terminal is still inside the workspace at that moment.
            shown->deleteLater();
            EventLoop::drain();
            ASSERT_FALSE(shown);
            EXPECT_EQ(workspace.sessionContent(), nullptr);
            c.render(workspace, standIn);
        }
        workspace.setStandIn(nullptr);
    }
}

// A session that does not run has the file panel beside its preview as a terminal would, and
// the menu's file items act on that panel; the menu's title says what is shown.
TEST(Workspace, TheFilePanelStandsBesideThePreviewAndTheMenusFileItemsActOnIt) {
    Workspace w;
    const SessionSummary session = fixtures::keyed("claude:a", "First");
    w.preview(session);
    WorkspaceView &workspace = *w.window->workspace();
    ASSERT_TRUE(workspace.showsStandIn());
    ASSERT_TRUE(workspace.files().filePanel());
    // Builds the menus anew from the model's present state at each call and looks the item up by
    // its id. A missing item gives "(none)", which fails the comparison with a readable text.
    auto panelItem = [&] {
        const MenuState state = w.model->menuState();
        MenuBarContext context;
        // The context holds just the address of the state, so the state has to stay in scope until
        // the menus have been read.
        context.state = &state;
        context.parts.fileWorkspace = true;
        for (const MenuSpec &menu : MenuBarPresentation::present(context))
            for (const MenuItemSpec &item : menu.items)
                if (item.id == "toggleFilePanel")
                    return item.title;
        return std::string("(none)");
    };
    // The panel starts hidden, so the first toggle shows it and the second hides it. The item
    // names what the next toggle would do: with the panel shown it reads "Hide File Panel".
    for (const bool shown : {true, false}) {
        w.window->onCommand("toggleFilePanel");
        w.f.settle();
        // isVisibleTo() asks whether the panel would show if the workspace did. isVisible() would
        // be false throughout, as this window is never shown.
        EXPECT_EQ(workspace.files().filePanel()->isVisibleTo(&workspace), shown);
        EXPECT_TRUE(w.binding->standIn()->isVisibleTo(&workspace)) << "the preview stays";
        EXPECT_EQ(panelItem(), shown ? "Hide File Panel" : "Show File Panel");
    }

    WorkspaceFiles &files = w.model->files();
    // The file commands get the fixture's own folder as their root, since the session's /work/app
    // is just a made-up path.
    files.root().follow(std::filesystem::path(w.f.folder.path().toStdString()), std::nullopt);
    for (const char *command : {"newFile", "newFolder"}) {
        // Clearing the alert keeps the one newFile raised from passing for the answer to
        // newFolder.
        files.setAlert(std::nullopt);
        w.window->onCommand(command);
        ASSERT_TRUE(files.alert()) << command;
        // The alert's value is a variant: newFolder has to hold the NewFolder alternative, and
        // newFile has to hold a different one.
        EXPECT_EQ(std::holds_alternative<WorkspaceFiles::Alert::NewFolder>(files.alert()->value),
                  std::string(command) == "newFolder");
    }
}

TEST(Workspace, TheStandInGoesWithTheWindowWhetherOrNotItWasEverShown) {
    for (const bool shown : {false, true}) {
        Workspace w;
        if (shown) {
            const SessionSummary session = fixtures::keyed("claude:a", "First");
            w.open({session});
            w.model->opening().open(session, false);
            w.f.settle();
            ASSERT_TRUE(w.window->workspace()->showsStandIn());
        }
        const QPointer<SessionStandInView> standIn(w.binding->standIn());
        w.window.reset();
        EXPECT_TRUE(standIn.isNull()) << (shown ? "shown" : "never shown");
    }
}

TEST(Workspace, AMissingFolderOffersAnotherFolderOrToLocateIt) {
    Workspace w;
    // After the folder come pinned, archived and folder missing. The last flag marks the session's
    // project, and the bar answers by hiding Resume and offering two other buttons.
    const SessionSummary session = fixtures::keyed("claude:a", "First", "gone", false, false, true);
    w.open({session});
    w.model->opening().open(session, false);
    w.f.settle();
    ResumeBarView &bar = *w.binding->standIn()->resumeBar();
    EXPECT_TRUE(bar.resumeButton()->isHidden());
    EXPECT_FALSE(bar.elsewhereButton()->isHidden());
    EXPECT_FALSE(bar.locateButton()->isHidden());
    EXPECT_EQ(bar.missingLabel()->text().toStdString(),
              "The folder this session ran in is not there any more.");
}

TEST(SessionTexts, HelpAndRefusalsFollowTheOpenListAndTheComputer) {
    WindowFixture f;
    auto model = f.restoredWindow();
    const SessionSummary here = fixtures::keyed("claude:a", "Here");
    // What follows the @ in a key names the computer the session is on; a key without it belongs
    // to this one. No computer has been published to this model, so its name is unknown and the
    // texts fall back to "another computer".
    const SessionSummary there = fixtures::keyed("claude:r@0123456789ab", "There");
    f.openSessions.add(here);
    f.openSessions.add(there);
    const SessionTexts::Sources texts = ViewServices::sessionTexts(*model);
    EXPECT_EQ(SessionTexts::closeButtonHelp(texts, here),
              "Close this tab (Ctrl+Shift+W). Its process has ended.");
    EXPECT_EQ(SessionTexts::tabHelp(texts, here), "Here");
    EXPECT_EQ(SessionTexts::stopLabel(texts, here), "Stop Here");
    EXPECT_EQ(SessionTexts::stopLabel(texts, there), "Stop There on another computer");
    EXPECT_EQ(SessionTexts::connectionDroppedSentence(texts, here),
              "The connection to its computer dropped. The agent may go on running there until "
              "its computer notices, which can take a while.");
    EXPECT_EQ(SessionTexts::remoteOverlay(texts, here, std::nullopt), std::nullopt);

    // Kept tabs whose computers have not been read yet can be neither closed nor stopped.
    f.openSessions.awaitServer({here.key(), there.key()});
    // The same session was said to have ended a moment ago. Once its key is awaited, that is no
    // longer known, so the help changes although the session itself has not.
    EXPECT_EQ(SessionTexts::closeButtonHelp(texts, here),
              "Whether this session is still running is unknown until Corvane's sessions on this "
              "computer can be read, so it stays listed. Ctrl+Shift+W only puts the view away.");
    EXPECT_EQ(SessionTexts::closeRefusal(texts, there),
              RemoteSessionWording::keptTabStays("another computer", false));
    // Both sessions are awaited now, yet each gets its own wording: the one here is about this
    // computer's unread sessions, the other about a computer that is away.
    EXPECT_EQ(SessionTexts::remoteOverlay(texts, here, std::nullopt),
              RemoteSessionWording::unreadThisComputer(std::nullopt));
    EXPECT_EQ(SessionTexts::remoteOverlay(texts, there, std::nullopt),
              RemoteSessionWording::overlay("another computer", std::nullopt, true));
}

TEST(Workspace, AKeptTabOnAComputerAwayShowsWhyInPlaceOfThePreview) {
    Workspace w;
    const SessionSummary there = fixtures::keyed("claude:r@0123456789ab", "There");
    w.open({there});
    w.f.openSessions.awaitServer({there.key()});
    w.model->opening().open(there, false);
    w.f.settle();
    SessionStandInView &standIn = *w.binding->standIn();
    ASSERT_TRUE(standIn.showsRemoteOverlay());
    EXPECT_EQ(standIn.remoteOverlay()->title()->text().toStdString(),
              RemoteSessionWording::overlay("another computer", std::nullopt, true).title);
}

TEST(StopNotice, ShowsTheLatestNoticeAndAnnouncesEachOne) {
    WindowFixture f;
    std::vector<std::string> announced;
    WindowContext context = f.context();
    // The recorder replaces the context's own announcer before the context moves into the model.
    // It captures the vector by reference, so the vector is declared ahead of the model and
    // outlives it.
    context.announce = [&announced](const std::string &text) { announced.push_back(text); };
    AppModel model(WindowID::primary(), std::move(context));
    model.setWindows(&f.peers);
    QWidget host;
    host.resize(1200, 600);
    // The view is a local object that also has a parent. Being declared after the host, it is
    // destroyed first and leaves the host's children by itself; the other way round the host would
    // delete an object it had not allocated.
    StopNoticeView view(model.context().announce, model.tabClosing(), &host);
    f.settle();
    EXPECT_TRUE(view.isHidden()) << "no notice: nothing drawn, no hover taken";

    StopNotices &notices = model.tabClosing().stopNotices();
    notices.post("Stopped “First”.", std::nullopt);
    f.settle();
    EXPECT_FALSE(view.isHidden());
    EXPECT_TRUE(view.resumeButton()->isHidden());
    // The row is kept and read again after the next notice, so the capsule and its layout have to
    // survive a change of notice. The right margin is 12 while the words come last and 6 once the
    // Resume button does.
    auto *row = static_cast<QHBoxLayout *>(view.capsule()->layout());
    EXPECT_EQ(row->contentsMargins().right(), 12);
    EXPECT_LE(view.capsule()->width(), StopNoticeView::maxWidth);

    notices.post("Stopped “First”.", fixtures::keyed("claude:a", "First"));
    f.settle();
    EXPECT_FALSE(view.resumeButton()->isHidden());
    EXPECT_EQ(row->contentsMargins().right(), 6);
    EXPECT_EQ(announced, (std::vector<std::string>{"Stopped “First”.", "Stopped “First”."}))
        << "a new notice is announced again, even with the same text";

    // Dismissing adds no announcement; the view just hides once the notice is gone.
    notices.dismiss();
    f.settle();
    EXPECT_TRUE(view.isHidden());
}

// The capsule is as wide as its words on one line, up to its limit: a short text never wraps,
// a long one wraps within the limit and is cut after its second line.
TEST(StopNotice, TheCapsuleTakesItsWordsWidthUpToItsLimit) {
    WindowFixture f;
    AppModel model(WindowID::primary(), f.context());
    model.setWindows(&f.peers);
    QWidget host;
    host.resize(1200, 600);
    StopNoticeView view([](const std::string &) {}, model.tabClosing(), &host);
    host.show();
    StopNotices &notices = model.tabClosing().stopNotices();
    // The last text is four runs of 40 wide letters with spaces between them: too long for the
    // limit on one line, but with places to break. The middle one brings a Resume button, which
    // must not take so much room that the words wrap.
    const struct {
        std::string text;
        bool resumable;
        int lines;
    } cases[] = {
        {"Stopped \u201cCodex \u00b7 starting\u201d.", false, 1},
        {"Stopped \u201cFirst\u201d. It is listed under Earlier.", true, 1},
        {"Stopped \u201c" + std::string(40, 'w') + " " + std::string(40, 'w') + " " +
             std::string(40, 'w') + " " + std::string(40, 'w') + "\u201d.",
         false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        notices.post(c.text, c.resumable ? std::optional(fixtures::keyed("claude:a", "First"))
                                         : std::nullopt);
        f.settle();
        QLabel *words = nullptr;
        // The label is found by its whole text, so a text that is cut after its second line must
        // be cut in the drawing and not in what the label holds.
        for (QLabel *label : view.capsule()->findChildren<QLabel *>())
            if (label->text() == QString::fromStdString(c.text))
                words = label;
        ASSERT_NE(words, nullptr);
        const int line = words->fontMetrics().lineSpacing();
        // Rounds the height to the nearest whole number of lines, so a few stray pixels do not
        // count as a line. With a spacing of 16, a height of 17 gives (17 + 8) / 16 = 1 and a
        // height of 33 gives 2.
        const int lines = (words->height() + line / 2) / line;
        EXPECT_EQ(lines, c.lines) << "the words " << words->width() << "x" << words->height()
                                  << " in a capsule " << view.capsule()->width() << " wide";
        EXPECT_LE(view.capsule()->width(), StopNoticeView::maxWidth);
        if (c.lines == 2) {
            // A text that wraps has to use the whole limit; a narrower capsule would have broken
            // the line sooner than necessary.
            EXPECT_EQ(view.capsule()->width(), StopNoticeView::maxWidth);
        }
    }
}

TEST(RemoteNoteItem, ShowsTheLatestNoteWhollyInItsHelpAndAnnouncesEachOne) {
    WindowFixture f;
    std::vector<std::string> announced;
    WindowContext context = f.context();
    context.announce = [&announced](const std::string &text) { announced.push_back(text); };
    AppModel model(WindowID::primary(), std::move(context));
    model.setWindows(&f.peers);
    RemoteNoteItem item(model.context().announce, model.remoteNotes());
    // 80 pixels are far too few for the sentence below, so the item has to cut it, and the help is
    // then the place where it can be read whole.
    item.resize(80, 20);
    f.settle();
    EXPECT_TRUE(item.isHidden());

    const std::string text =
        "studio dropped the connection; its sessions come back when it answers again.";
    model.remoteNotes().note(text);
    f.settle();
    EXPECT_FALSE(item.isHidden());
    EXPECT_EQ(item.toolTip().toStdString(), text);
    EXPECT_TRUE(item.text().contains(QStringLiteral("…"))) << "cut in the middle to fit";
    // The text is the same as before, so an item that only looked for a changed string would miss
    // this note. The announcements count it as a second one.
    model.remoteNotes().note(text);
    f.settle();
    EXPECT_EQ(announced, (std::vector<std::string>{text, text}));
}

TEST(NoticeBars, TheFormatBannersStandAboveTheArrangementNotice) {
    Workspace w;
    w.model->layout().showArrangementNotice("2 windows did not fit on the display.");
    w.f.settle();
    ASSERT_NE(w.binding->arrangementBar(), nullptr);
    QLayout *column = w.binding->arrangementBar()->parentWidget()->layout();
    // indexOf() gives -1 for a widget that is not in this layout, and -1 would pass the comparison
    // that follows. This check rules that out first.
    ASSERT_GE(column->indexOf(w.binding->formatBanners()), 0) << "in the same column";
    EXPECT_LT(column->indexOf(w.binding->formatBanners()),
              column->indexOf(w.binding->arrangementBar()));
}

// A failure of the window's own (a project change that did not save) stands first in the
// column while the model holds it.
TEST(NoticeBars, TheWindowsOwnFailureStandsFirstWhileItLasts) {
    Workspace w;
    // The banner is there from the start and is hidden or shown as needed, unlike the arrangement
    // bar, which the binding has only while there is a notice.
    auto *banner = w.window->findChild<FailureBanner *>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isHidden());
    const CorvaneError failure = CorvaneError::editNotSaved("disk full");
    w.model->questions().setLaunchFailure(failure);
    w.f.settle();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->messageLabel()->text().toStdString(), failure.userMessage());
    // The label is hidden exactly when the failure has no suggestion, so the check holds whichever
    // way this failure is worded.
    EXPECT_EQ(banner->suggestionLabel()->isHidden(), !failure.recoverySuggestion());
    QLayout *column = banner->parentWidget()->layout();
    EXPECT_LT(column->indexOf(banner), column->indexOf(w.binding->formatBanners()));
    w.model->questions().setLaunchFailure(std::nullopt);
    w.f.settle();
    EXPECT_TRUE(banner->isHidden());
}

TEST(NoticeBars, TheArrangementNoticeFollowsTheModelAndItsDismissButton) {
    Workspace w;
    EXPECT_EQ(w.binding->arrangementBar(), nullptr);
    w.model->layout().showArrangementNotice("2 windows did not fit on the display.");
    w.f.settle();
    NoticeBar *bar = w.binding->arrangementBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message()->text().toStdString(), "2 windows did not fit on the display.");
    auto *dismiss = bar->findChild<QPushButton *>();
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->toolTip().toStdString(), "Dismiss");
    // The button clears the notice in the model, and the bar goes as a result. `bar` and `dismiss`
    // may be gone after the settle, so the checks ask the model and the binding again.
    dismiss->click();
    w.f.settle();
    EXPECT_EQ(w.model->layout().arrangementNotice(), std::nullopt);
    EXPECT_EQ(w.binding->arrangementBar(), nullptr);
}

TEST(NoticeBars, ALongMessageIsCutAfterItsLastLine) {
    std::string text;
    // The sentence has 40 characters with its trailing space, so the message is 2400 long and
    // cannot fit in a bar 500 pixels wide.
    for (int i = 0; i < 60; ++i)
        text += "Not every window fitted on the display. ";
    std::unique_ptr<NoticeBar> arrangement(makeArrangementNoticeBar(text, [] {}));
    arrangement->resize(500, 60);
    // The message is set again after the resize, so that it is cut for this width and not for the
    // one the bar had when it was made.
    arrangement->setMessage(text);
    const QString shown = arrangement->message()->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    // QString counts UTF-16 units and std::string counts bytes. The text is plain ASCII, so the
    // two sizes can be compared; the ellipsis counts as one unit.
    EXPECT_LT(shown.size(), static_cast<qsizetype>(text.size()));

    bool dismissed = false;
    std::unique_ptr<NoticeBar> phone(makePhoneConsoleNoticeBar(
        "Corvane’s console in the Claude app is waiting for an answer in Settings › Claude App.",
        true, [] {}, nullptr));
    EXPECT_EQ(phone->maxLines(), 3);
    std::vector<std::string> titles;
    for (QPushButton *button : phone->findChildren<QPushButton *>())
        titles.push_back(button->text().toStdString());
    EXPECT_EQ(titles, std::vector<std::string>{"Open Settings…"})
        << "the waiting notice has no Got it";
    // The callbacks are the other way round here: none for the settings and one for dismissing.
    // Each of the two bars ends up with just the button whose callback it was given.
    std::unique_ptr<NoticeBar> once(
        makePhoneConsoleNoticeBar("Now in your app.", false, nullptr, [&] { dismissed = true; }));
    auto buttons = once->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text().toStdString(), "Got it");
    buttons.front()->click();
    EXPECT_TRUE(dismissed);
}

// A machines service that publishes nothing and records the computers asked to connect.
class ConnectingMachines final : public PublishedMachines {
public:
    void connect(const MachineID &machine) override {
        // The lock is the one the base class keeps for its feeds. Holding it lets connect() run on
        // another thread than the one that reads asked().
        std::lock_guard guard(lock);
        connected.push_back(machine.rawValue());
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the lock
    // itself.
    std::vector<std::string> asked() {
        std::lock_guard guard(lock);
        return connected;
    }

private:
    // Raw machine ids in the order of the requests. Repeats are kept, so a test can count how
    // often a computer was asked for.
    std::vector<std::string> connected;
};

// Starts watching the port's computers; whether the port was asked for them in time.
bool watching(WindowFixture &f, PublishedMachines &port, MachinesModel &machines) {
    machines.start();
    // The model need not have asked by the time start() returns, so the feeds are polled, each
    // time under the port's lock. The result is false if no feed turns up before waitFor() gives
    // up.
    return f.waitFor([&] {
        std::lock_guard guard(port.lock);
        return !port.feeds.empty();
    });
}

WindowContext withMachines(WindowContext context, MachinesModel &machines) {
    // The context keeps a bare pointer, so the machines model has to outlive both the context and
    // the window model made from it.
    context.machines = &machines;
    return context;
}

// A window's model over a machines service the test publishes computers on, watched from the
// start: `watched` tells whether the service was asked for them in time.
template <class Port = PublishedMachines> struct ModelOverMachines {
    WindowFixture f;
    Port port;
    MachinesModel machines{port, f.background};
    // Members are initialised in the order they stand in, so the watch begins during construction,
    // after the port and the machines model exist and before the window model does. A constructor
    // cannot use ASSERT_TRUE, so the outcome is kept for the tests to assert first.
    bool watched = watching(f, port, machines);
    AppModel model{WindowID::primary(), withMachines(f.context(), machines)};

    ModelOverMachines() { model.setWindows(&f.peers); }
};

// A computer the service tells of, to publish in a state.
Machine studioComputer() {
    // The same values each time, so the tests can publish this computer in different states and
    // still mean the same one. They put its id after the @ of a session key to place a session on
    // it.
    return Machine("studio-identity", "studio", "studio@host", "desktopcomputer", true, {}, Date{});
}

// Shows the window at a size that has room for the session area, with the model's workspace.
WorkspaceBinding *shownAndBound(MainWindow &window, AppModel &model) {
    window.showPanes();
    window.resize(900, 600);
    // The binding is attached before the window is shown, so the window comes up with the model's
    // workspace already in it. It has to be really shown, because some tests look for spinners and
    // positions on it.
    WorkspaceBinding *binding = WorkspaceBinding::attach(window, model);
    window.show();
    return binding;
}

TEST(RemoteOverlay, ItsButtonAsksTheSessionsComputerToConnectWhateverItsTitle) {
    ModelOverMachines<ConnectingMachines> w;
    ASSERT_TRUE(w.watched);
    RemoteOverlayView view(ViewServices::sessionTexts(w.model), w.model.shownRun(), true);
    const SessionSummary there = fixtures::keyed("claude:r@0123456789ab", "There");
    using Action = RemoteSessionWording::Overlay::Action;
    struct Case {
        Action action;
        const char *title;
    } cases[] = {{Action::tryNow, "Try Now"}, {Action::connect, "Connect"}};
    // Grows by one id for each click, so the comparison fails if a click asks twice or not at all.
    // No computer was published here: the id comes from the session's key alone.
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        view.present(there, {"Away", std::string("detail"), c.action, false});
        ASSERT_TRUE(view.actionButton()->isVisibleTo(&view)) << c.title;
        EXPECT_EQ(view.actionButton()->text().toStdString(), c.title);
        view.actionButton()->click();
        w.f.settle();
        expected.push_back("0123456789ab");
        EXPECT_EQ(w.port.asked(), expected) << c.title;
    }
    view.present(there, {"Waiting", std::nullopt, std::nullopt, true});
    // This overlay has no action, so there is nothing for a button to do. The view is never shown,
    // hence the question whether the button is visible to the view.
    EXPECT_FALSE(view.actionButton()->isVisibleTo(&view)) << "nothing to do: no button";
    EXPECT_TRUE(view.showsSpinner());

    // A session on this computer has no computer to connect.
    view.present(fixtures::keyed("claude:a", "Here"),
                 {"Unread", std::nullopt, Action::tryNow, false});
    view.actionButton()->click();
    w.f.settle();
    // The button was clicked for a session whose key names no computer, so the list of requests
    // has to be the same as after the two cases.
    EXPECT_EQ(w.port.asked(), expected);
}

// The card's title row stands in the card's middle as a whole, the computer's mark 7 points
// from the title (the spinner between them while an answer is awaited), however much wider than
// the row the detail makes the card. The mark stood far left of the centred title.
TEST(RemoteOverlay, TheComputersMarkStandsBesideItsTitleInTheCardsMiddle) {
    ModelOverMachines<> w;
    ASSERT_TRUE(w.watched);
    RemoteOverlayView view(ViewServices::sessionTexts(w.model), w.model.shownRun(), false);
    view.resize(900, 500);
    view.show();
    const SessionSummary there = fixtures::keyed("claude:r@0123456789ab", "There");
    // Long enough to make the card wider than its title row, without which the row would be in the
    // middle whatever the layout did.
    const std::string detail =
        "If this session is still running there, it comes back here once another computer "
        "answers.";
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "waiting, with the spinner" : "with nothing awaited");
        view.present(there, {"another computer is not connected", detail,
                             RemoteSessionWording::Overlay::Action::connect, waiting});
        w.f.settle();
        QLabel *mark = nullptr;
        // The mark is known by being a visible label with a picture, as the title and the detail
        // are labels too.
        for (QLabel *label : view.findChildren<QLabel *>())
            if (!label->pixmap().isNull() && label->isVisible())
                mark = label;
        ASSERT_TRUE(mark) << "the computer's mark";
        QLabel &title = *view.title();
        const QWidget &card = *title.parentWidget();
        const int markLeft = mark->x();
        // The label may be wider than its picture, so the right edge is reckoned from the pixmap.
        // Its size is taken independent of the display's scale: 40 pixels at a ratio of 2 take up
        // 20.
        const int markRight =
            markLeft +
            static_cast<int>(std::lround(mark->pixmap().deviceIndependentSize().width()));
        // The title is measured by its text and not by its label, which may be wider than the
        // words.
        const int textLeft = title.x() + title.contentsRect().left();
        const int textRight = textLeft + title.fontMetrics().horizontalAdvance(title.text());
        // The neighbour of the mark is the title's text, or the spinner when one is visible
        // between them.
        int next = textLeft;
        for (QWidget *child : card.findChildren<QWidget *>())
            if (auto *spinner = dynamic_cast<BusySpinner *>(child); spinner && spinner->isVisible())
                next = spinner->x();
        EXPECT_EQ(next - markRight, 7) << "the mark stands apart from what follows it";
        // The space left of the mark has to match the space right of the text. In a card 400 wide,
        // a mark at 120 asks for a text that ends at 280, within 2 pixels.
        EXPECT_NEAR(markLeft, card.width() - textRight, 2) << "the row is off the card's middle";
        // Guards the check above: a row that sets the card's width by itself is in the middle
        // anyway, so the mark has to stand well in from the edge for that check to mean something.
        EXPECT_GT(markLeft, 22 + 10) << "the card is wider than the row here";
    }
}

// Whatever the session area waits for, a person sees the one round spinner, named by what is
// awaited, and never the toolkit's busy bar: a resume under way in the stand-in, a kept tab's
// computer being reconnected, and a restart in the ended banner.
TEST(Workspace, EveryWaitInTheSessionAreaShowsTheRoundSpinner) {
    ModelOverMachines<> w;
    ASSERT_TRUE(w.watched);
    MainWindow window;
    WorkspaceBinding *binding = shownAndBound(window, w.model);
    w.f.settle();
    auto marks = [](const QWidget &view) { return testing::waitMarks(view); };

    const SessionSummary here = fixtures::keyed("claude:a", "First");
    w.f.openSessions.add(here);
    w.model.opening().open(here, false);
    w.f.settle();
    SessionStandInView &standIn = *binding->standIn();
    // Taken before anything is awaited, so a spinner found later belongs to the wait that was
    // started in between.
    EXPECT_TRUE(marks(standIn).spinners.empty()) << "the preview waits for nothing";
    w.model.resuming().setRestarting({here.key()});
    w.f.settle();
    ASSERT_TRUE(standIn.showsStarting());
    // Each spinner is listed by its name, so comparing the whole list checks the words and also
    // that there is just one.
    EXPECT_EQ(marks(standIn).spinners, std::vector<std::string>{"Restarting Claude Code…"});
    EXPECT_EQ(marks(standIn).busyBars, 0);

    EndedBannerView banner(ViewServices::sessionTexts(w.model), w.model.shownRun());
    // The restart set above is still under way, so the banner starts out waiting. Clearing it
    // below turns the same banner into the one with the Resume button.
    banner.setEnded(here, ExitStatus::exited(1));
    w.f.settle();
    EXPECT_EQ(marks(banner).spinners, std::vector<std::string>{"Restarting…"});
    EXPECT_EQ(marks(banner).busyBars, 0);
    w.model.resuming().setRestarting({});
    w.f.settle();
    EXPECT_TRUE(marks(banner).spinners.empty()) << "ended: the Resume button instead";
    EXPECT_FALSE(banner.resumeButton()->isHidden());

    const Machine studio = studioComputer();
    const SessionSummary there = fixtures::keyed("claude:r@" + studio.id().rawValue(), "There");
    w.f.openSessions.add(there);
    w.f.openSessions.awaitServer({there.key()});
    w.model.opening().open(there, false);
    w.port.publish(
        {{studio, core::MachineState::unreachable(Date{}, ""), std::nullopt, {}, {}, true}});
    // What is published reaches the machines model in its own time. The test waits for the badge
    // first and then settles, so the overlay is read with the computer's name and state in it.
    ASSERT_TRUE(w.f.waitFor([&] { return w.machines.badges().size() == 1; }));
    w.f.settle();
    ASSERT_TRUE(standIn.showsRemoteOverlay());
    EXPECT_EQ(marks(standIn).spinners,
              std::vector<std::string>{"studio is unreachable · Reconnecting…"});
    EXPECT_EQ(marks(standIn).busyBars, 0);
    // The watch is stopped and the last work settled while the window and its binding still exist.
    w.machines.stop();
    w.f.settle();
}

// A shown window over the published computers, with the stand-in the preview shows and its
// notice, and a way to open a session on the studio computer in the preview.
struct StudioPreview {
    ModelOverMachines<> w;
    MainWindow window;
    // The order of the members matters: the binding is made from the window and the model above
    // it, and the two references below are read from the binding. On the way out the window is
    // destroyed before the model it shows.
    WorkspaceBinding *binding = shownAndBound(window, w.model);
    SessionStandInView &standIn = *binding->standIn();
    const QLabel &notice = *standIn.overlay();
    const Machine studio = studioComputer();

    void openThere() {
        const SessionSummary there =
            fixtures::keyed("claude:r@" + studio.id().rawValue(), "There");
        // The key is not marked with awaitServer(). That would bring up the remote overlay in
        // place of the preview, and the notice these tests read belongs to the preview.
        w.f.openSessions.add(there);
        w.model.opening().open(there, false);
        w.f.settle();
    }
};

// While the preview waits for a computer's copy of a transcript, the stand-in says so over the
// transcript; the round spinner turns beside the words only while the computer is
// connected and the copy under way, and goes with the notice once the turns are read.
TEST(Workspace, AnAwaitedCopyTurnsTheSpinnerBesideItsWordsOnlyWhileCopying) {
    StudioPreview p;
    ASSERT_TRUE(p.w.watched);
    // The names are matched to the members of StudioPreview by position, so a member added or
    // moved there has to be followed here.
    auto &[w, window, binding, standIn, notice, studio] = p;
    w.f.settle();
    p.openThere();
    // The awaited copy is set once and stays set through all the cases, so the computer's state is
    // the one thing that changes the notice.
    w.model.preview().setPreviewAwaitingCopy(studio.id());

    struct Case {
        const char *what;
        core::MachineState state;
        std::string words;
        bool turns;
    };
    // The third case repeats the first after the computer was away, so the spinner has to come
    // back and not just go.
    const Case cases[] = {
        {"connected", core::MachineState::connected(), "Copying from studio…", true},
        {"unreachable", core::MachineState::unreachable(Date{}, ""),
         "studio is unreachable, so this transcript has not been copied yet.", false},
        {"connected again", core::MachineState::connected(), "Copying from studio…", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        w.port.publish({{studio, c.state, std::nullopt, {}, {}, true}});
        // Waits for the state and not only for the badge. From the second case on the badge is
        // already there with the earlier state, and the checks would read the earlier words.
        ASSERT_TRUE(w.f.waitFor([&] {
            const auto found = w.machines.badges().find(studio.id());
            return found != w.machines.badges().end() && found->second.state == c.state;
        }));
        w.f.settle();
        ASSERT_FALSE(standIn.showsStarting());
        ASSERT_FALSE(standIn.showsRemoteOverlay());
        EXPECT_TRUE(notice.isVisibleTo(&window));
        EXPECT_EQ(notice.text().toStdString(), c.words);
        const auto spinners = testing::shownSpinners(standIn);
        EXPECT_EQ(testing::waitMarks(standIn).spinners,
                  c.turns ? std::vector<std::string>{c.words} : std::vector<std::string>{});
        // A wrong number of spinners has failed the check above already; this condition keeps
        // front() from being called on an empty list.
        if (c.turns && spinners.size() == 1) {
            // Beside the words, not at the pane's edge, and the words on one line.
            const QRect spun = spinners.front()->geometry();
            const QRect worded = notice.geometry();
            // geometry() is relative to the parent, so the two rectangles can be compared only
            // because the spinner and the words share one.
            EXPECT_EQ(spinners.front()->parentWidget(), notice.parentWidget());
            EXPECT_LE(spun.right(), worded.left());
            // QRect::right() is the last pixel inside, left + width - 1, so the difference is one
            // more than the gap: 8 stands for 7 clear pixels.
            EXPECT_LE(worded.left() - spun.right(), 8);
            EXPECT_GE(notice.contentsRect().width(),
                      notice.fontMetrics().horizontalAdvance(notice.text()));
            EXPECT_NEAR(spun.center().y(), worded.center().y(), 1);
        }
    }

    // The copy came: the turns take the notice's place, and nothing turns.
    w.model.preview().setPreviewAwaitingCopy(std::nullopt);
    w.model.preview().setPreview(
        {{0, ConversationTurn::Role::assistant, "copied", std::nullopt, 0}});
    w.f.settle();
    EXPECT_FALSE(notice.isVisibleTo(&window));
    // The one turn just set is there, so the notice did not merely vanish and leave an empty
    // transcript.
    ASSERT_EQ(standIn.turnLabels().size(), 1u);
    EXPECT_TRUE(testing::waitMarks(standIn).spinners.empty());
    w.machines.stop();
    w.f.settle();
}

// The notice of an awaited copy lies over the transcript, in its middle, whether or not the
// transcript holds turns: turns already read stay in view under it.
TEST(Workspace, AnAwaitedCopyLiesOverTheTranscriptWithOrWithoutTurns) {
    StudioPreview p;
    ASSERT_TRUE(p.w.watched);
    auto &[w, window, binding, standIn, notice, studio] = p;
    w.f.settle();
    // The computer is connected before the session is opened, so both cases start with a copy that
    // can be under way.
    w.port.publish({{studio, core::MachineState::connected(), std::nullopt, {}, {}, true}});
    ASSERT_TRUE(w.f.waitFor([&] { return w.machines.badges().contains(studio.id()); }));
    p.openThere();

    struct Case {
        const char *what;
        std::vector<ConversationTurn> turns;
    };
    const Case cases[] = {
        {"no turns yet", {}},
        {"turns already read",
         {{1, ConversationTurn::Role::assistant, "the answer so far", std::nullopt, 0},
          {0, ConversationTurn::Role::user, "what was asked", std::nullopt, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The turns are replaced in each round while the copy stays awaited, so the second round
        // changes a transcript that already lies under the notice.
        w.model.preview().setPreview(c.turns);
        w.model.preview().setPreviewAwaitingCopy(studio.id());
        w.f.settle();
        ASSERT_TRUE(notice.isVisibleTo(&window));
        EXPECT_EQ(notice.text().toStdString(), "Copying from studio…");
        const std::vector<QLabel *> turns = standIn.turnLabels();
        ASSERT_EQ(turns.size(), c.turns.size());
        for (const QLabel *turn : turns)
            EXPECT_TRUE(turn->isVisibleTo(&window)) << turn->text().toStdString();
        // The transcript's scroll view, found from the stand-in's side: the one the turns are in.
        QScrollArea *transcript = standIn.findChild<QScrollArea *>();
        ASSERT_NE(transcript, nullptr);
        EXPECT_TRUE(transcript->isVisibleTo(&window)) << "the transcript stays under the notice";
        // The transcript and the notice need not have the same parent, so every rectangle is
        // mapped to the window before they are compared.
        const QRect under(transcript->mapTo(&window, QPoint(0, 0)), transcript->size());
        // The words with the spinner beside them stand in the middle together.
        QRect words(notice.mapTo(&window, QPoint(0, 0)), notice.size());
        // Joins the rectangles of the visible widgets next to the notice to its own. Leaving the
        // spinner out would put the words alone off the middle by about half of the spinner's
        // share.
        for (const QWidget *beside :
             notice.parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (beside->isVisibleTo(&window))
                words |= QRect(beside->mapTo(&window, QPoint(0, 0)), beside->size());
        EXPECT_TRUE(under.contains(words));
        EXPECT_NEAR(words.center().x(), under.center().x(), 3);
        EXPECT_NEAR(words.center().y(), under.center().y(), 3);
    }
    w.machines.stop();
    w.f.settle();
}

TEST(SessionTab, ItsContextMenuIsTheOpenSessionsMenuHonouringTheSelection) {
    Workspace w;
    // Sessions of the index, which the list draws: a selection's menu counts only those.
    w.f.addSession("claude:a", "2026-01-02T10:00:00Z");
    w.f.addSession("claude:b", "2026-01-03T10:00:00Z");
    // The rows of the index arrive in their own time, and the sessions are then looked up and
    // dereferenced unchecked, so both rows have to be there first.
    ASSERT_TRUE(w.f.waitFor([&] { return w.model->browser().rows().size() == 2; }));
    const SessionSummary first = *w.model->tabs().session(key("claude:a"));
    const SessionSummary second = *w.model->tabs().session(key("claude:b"));
    w.open({first, second});
    TabStripView &strip = *w.binding->tabStrip();
    SessionTabView *tab = strip.tab(first.key());
    ASSERT_NE(tab, nullptr);
    SessionActionsMenu::Options options;
    options.honoursSelection = true;
    const auto entries = tab->menuEntries();
    EXPECT_FALSE(entries.empty());
    // The expected entries come from the same builder with the option set by hand. This pins down
    // that the tab passes its own session and honours the selection, and leaves the menu's
    // contents free to change.
    EXPECT_EQ(entries,
              SessionActionsMenu::entries(ViewServices::sessionMenu(*w.model), first, options));

    // With both selected, the menu of either acts on both.
    w.model->tabs().setListSelection({first.key(), second.key()});
    w.f.settle();
    bool actsOnBoth = false;
    // One entry that targets two sessions is enough, as some actions may make sense for a single
    // session only. The menu is asked of the first session's tab, so the second target can come
    // only from the selection.
    for (const SessionMenuEntry &entry : tab->menuEntries())
        actsOnBoth = actsOnBoth || entry.targets.size() == 2;
    EXPECT_TRUE(actsOnBoth);
}

} // namespace
} // namespace corvane::ui
