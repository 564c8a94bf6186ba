/*
 * Drives the session switcher with key presses on its search field and checks the model behind it,
 * the widgets' geometry and the pixels they draw. Two fixtures attach the view to a plain host
 * widget over a window model: Panel works with indexed sessions alone, PathPanel also with real
 * folders on disk. A search test types, moves the fixture's time on by 120 milliseconds and lets
 * it settle before it reads any results. Both fixtures take down the view before the window it was
 * built on.
 */
#include "Views/Common/Animations.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Switcher/SessionSwitcherModel.h"
#include "CorvaneUI/Views/Switcher/SessionSwitcherView.h"
#include "CorvaneUI/Views/Switcher/SwitcherRows.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowSwitcher.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/System/SystemClock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

// The constructor shows the host but not the switcher, which appears with open(). In between, a
// test can set the clock, resize the host or add rows to the database.
struct Panel {
    WindowFixture fixture;
    std::unique_ptr<AppModel> window;
    QWidget host;
    SessionSwitcherView *view = nullptr;

    // Two sessions, and up to 18 older ones under them.
    explicit Panel(int more = 0) {
        // This session is a day newer than the next, so it takes row 0 and claude:b row 1. Tests
        // that press Down once rely on that order.
        fixture.addSession("claude:a", "2026-12-16 10:00:00.000");
        fixture.addSession("claude:b", "2026-12-15 10:00:00.000");
        // The days count down from 28, so n = 0 gives 2026-11-28 and n = 17 gives 2026-11-11. From
        // n = 19 the day would have one digit and the text would no longer be a date of fixed
        // width, hence the limit on more.
        for (int n = 0; n < more; ++n)
            fixture.addSession("claude:more" + std::to_string(n),
                               "2026-11-" + std::to_string(28 - n) + " 10:00:00.000");
        window = fixture.restoredWindow();
        host.resize(900, 600);
        view = SessionSwitcherView::attach(host, ViewServices::switcherFacets(*window),
                                           ViewServices::switcher(*window));
        host.show();
    }
    ~Panel() {
        // The view goes first, as it was built from the window's facets, then the window. The last
        // settle runs what they left pending while the fixture still exists. Deleting a child
        // widget also removes it from its parent, so the host does not delete it again.
        delete view;
        window.reset();
        fixture.settle();
    }
    SessionSwitcherModel &model() { return window->switcher().switcher(); }
    // An indexed session whose project folder the switcher lists as a folder with sessions.
    void addInProject(const std::string &key, const std::string &folder) {
        fixture.database.writer.write([&](core::SQLiteConnection &db) {
            // The empty machine and the path have to match the subquery in the next statement. If
            // they differ it finds no row and the session gets a NULL project_id.
            db.execute("INSERT INTO projects (machine, path, name, missing) VALUES ('', ?, ?, 0)",
                       folder, std::filesystem::path(folder).filename().string());
            // At 09:00 on the 16th this session falls an hour after midnight's side of claude:b
            // and an hour before claude:a, so it does not become the newest one.
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, machine, "
                       "project_id) VALUES (?, 'claude', ?, '2026-12-16 09:00:00.000', "
                       "'2026-12-16 09:00:00.000', 'hello', 'interactive', 'ok', '', "
                       "(SELECT id FROM projects WHERE machine = '' AND path = ?))",
                       key, folder, folder);
            // Found by its folder's name, as the index finds it.
            db.execute("INSERT INTO meta_fts (rowid, display_name, project_name, project_path, "
                       "repo_name, branch, cwd) SELECT id, 'hello', ?, ?, '', '', ? FROM sessions "
                       "WHERE session_key = ?",
                       std::filesystem::path(folder).filename().string(), folder, folder, key);
            return 0;
        });
    }
    // Shown and come to rest.
    void open() {
        // Settling comes before finishing the animations, because those that start only as the
        // view reacts to the model would otherwise be missed.
        window->switcher().showSwitcher();
        fixture.settle();
        testing::finishAnimations(host);
    }
};

TEST(SessionSwitcherView, ShowsWhileTheWindowSaysSoAndListsTheSessions) {
    Panel p;
    EXPECT_FALSE(p.view->isVisible());
    p.open();
    EXPECT_TRUE(p.view->isVisible());
    EXPECT_EQ(p.view->field()->placeholderText().toStdString(),
              "Search folders, sessions, projects and prompts");
    EXPECT_TRUE(p.view->list()->isVisible());
    EXPECT_EQ(p.view->list()->model()->rowCount(), 2) << "sessions alone have no heading";
    const auto footer = p.view->footerTexts();
    ASSERT_FALSE(footer.empty());
    EXPECT_EQ(footer.front(), "Return Resume");
    EXPECT_EQ(footer.back(), "Esc Close");
    // Hidden through the window's model and not through the view, so the view has to follow the
    // model both ways.
    p.window->tabs().hideSwitcher();
    p.fixture.settle();
    EXPECT_FALSE(p.view->isVisible());
}

// The card stands 80 points below the window's top and keeps 16 from either side, as Open File's.
TEST(SessionSwitcherView, TheCardStandsEightyFromTheTopAndSixteenFromTheSides) {
    Panel p;
    p.host.resize(500, 600);
    p.open();
    EXPECT_EQ(p.view->card()->geometry().topLeft(), QPoint(16, 80));
    // 500 less the two margins leaves 468, which is under the 580 the card takes in a wide window,
    // so here the margins decide the width.
    EXPECT_EQ(p.view->card()->width(), 500 - 2 * 16);
    p.host.resize(1200, 600);
    p.fixture.settle();
    // 1200 less 580 leaves 620, so the card starts at x = 310.
    EXPECT_EQ(p.view->card()->geometry().topLeft(), QPoint((1200 - 580) / 2, 80))
        << "a wide window centres it at its own width";
}

TEST(SessionSwitcherView, RowsTellTheirDaysByTheWindowsClock) {
    Panel p;
    // A day after the first session, two after the second.
    p.fixture.clock->set(date::fromSecondsSinceReferenceDate(819'194'400));
    // The clock is set before the panel opens, so the rows are built with the new time.
    p.open();
    QAbstractItemModel *rows = p.view->list()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    const auto label = [&](int row) {
        return rows->index(row, 0).data(Qt::AccessibleTextRole).toString().toStdString();
    };
    EXPECT_TRUE(label(0).ends_with(", Yesterday")) << label(0);
    // The second session is two days old. This catches a label that calls every earlier day
    // yesterday.
    EXPECT_FALSE(label(1).ends_with(", Yesterday")) << label(1);
}

TEST(SessionSwitcherView, ArrowsMoveTheSelectionAndEscapeCloses) {
    Panel p;
    p.open();
    ASSERT_EQ(p.model().selection(), 0);
    // Keys go to the search field, not to the list, so the field has to pass the arrows on. With
    // two rows the selection runs 0, 1, 0, 1, which covers the wrap at both ends.
    QTest::keyClick(p.view->field(), Qt::Key_Down);
    EXPECT_EQ(p.model().selection(), 1);
    QTest::keyClick(p.view->field(), Qt::Key_Down);
    EXPECT_EQ(p.model().selection(), 0) << "the selection wraps";
    QTest::keyClick(p.view->field(), Qt::Key_Up);
    EXPECT_EQ(p.model().selection(), 1);
    QTest::keyClick(p.view->field(), Qt::Key_Escape);
    // Read without settling first: Escape changes the window's model within the key press itself.
    EXPECT_FALSE(p.window->tabs().switcherVisible());
}

// A new selection glides the list until the selected row stands in its middle, in 0.1 s that
// ease out; the panel comes with its list where its selection is, with no glide. Before, the
// list jumped to the row at once.
TEST(SessionSwitcherView, TheListGlidesToCentreTheSelectedRow) {
    // Declared ahead of the panel, so it is in force while the panel is built and is destroyed
    // after it. The test moves the glide itself with setCurrentTime and does not depend on real
    // time.
    testing::HeldAnimations held;
    Panel p(18);
    p.open();
    QListView &list = *p.view->list();
    QScrollBar &bar = *list.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0) << "more rows than the list shows";
    EXPECT_TRUE(testing::runningAnimations(bar).empty()) << "no glide as the panel comes";

    // The first rows already lie above the middle, so selecting them need not scroll the list. The
    // loop stops at the first press that starts a glide. If 12 presses start none, the size check
    // after it fails.
    for (int press = 0; press < 12 && testing::runningAnimations(bar).empty(); ++press) {
        QTest::keyClick(p.view->field(), Qt::Key_Down);
        EventLoop::drain();
    }
    const auto glides = testing::runningAnimations(bar);
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 100);
    EXPECT_EQ(glides.front()->easingCurve().type(), QEasingCurve::OutQuad);
    const int from = bar.value();
    const int target = glides.front()->endValue().toInt();
    ASSERT_GT(target, from);
    // One below the start, so that the strict comparison also holds at 0 milliseconds, when the
    // bar still stands at from.
    int last = from - 1;
    for (int milliseconds : {0, 25, 50, 75}) {
        glides.front()->setCurrentTime(milliseconds);
        EXPECT_GT(bar.value(), last) << milliseconds;
        EXPECT_LT(bar.value(), target) << milliseconds;
        last = bar.value();
    }
    // OutQuad has covered 1 - 0.5 * 0.5 = 0.75 of the way at half the time. From 0 to 40 the bar
    // would be at 30, well past the 20 of a linear glide.
    glides.front()->setCurrentTime(50);
    EXPECT_GT(bar.value(), (from + target) / 2) << "past half the way at half the time";
    glides.front()->setCurrentTime(100);
    const QRect selected = list.visualRect(list.model()->index(p.model().selection(), 0));
    // visualRect is in the viewport's coordinates, so the row's centre compares directly with half
    // the viewport's height. One row's height is allowed either way.
    EXPECT_LE(std::abs(selected.center().y() - list.viewport()->height() / 2), selected.height())
        << "the selected row stands in the middle";
}

TEST(SessionSwitcherView, EscapeGivesTheKeyboardBackToTheViewThatHadIt) {
    Panel p;
    // Two fields can take the keyboard, so focus that merely lands on some other widget can be
    // told from focus given back to the right one.
    auto *agent = new QLineEdit(&p.host);
    auto *shell = new QLineEdit(&p.host);
    shell->move(0, 40);
    agent->show();
    shell->show();
    // A widget has focus only while its window is active. Asserting the activation here keeps a
    // failure of the platform apart from one of the switcher.
    QApplication::setActiveWindow(&p.host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.host));
    shell->setFocus();
    p.open();
    ASSERT_TRUE(p.view->field()->hasFocus());
    QTest::keyClick(p.view->field(), Qt::Key_Escape);
    p.fixture.settle();
    EXPECT_FALSE(p.view->isVisible());
    EXPECT_TRUE(shell->hasFocus())
        << "the keyboard is in " << (QApplication::focusWidget() == agent ? "the agent" : "?");
}

TEST(SessionSwitcherView, TypingSearchesAndAnEmptyResultSaysSo) {
    Panel p;
    p.open();
    QTest::keyClicks(p.view->field(), "zzzq");
    EXPECT_EQ(p.model().query(), "zzzq");
    // The query is in the model as soon as the keys are typed, but the results follow later. Time
    // is moved by hand so that the test need not sleep.
    p.fixture.advance(std::chrono::milliseconds(120));
    p.fixture.settle();
    EXPECT_TRUE(p.model().results().empty());
    EXPECT_TRUE(p.view->emptyLine()->isVisible());
    EXPECT_EQ(p.view->emptyLine()->text().toStdString(), "Nothing matches.");
}

// With nothing found the card says so on one line in the callout size (a point under the
// body's), across the card's whole width, its text set 16 in from every edge of the line, so
// that the card's rounded corner never cuts it.
TEST(SessionSwitcherView, NothingFoundIsOneLineAcrossTheCardPaddedSixteen) {
    Panel p;
    p.open();
    QTest::keyClicks(p.view->field(), "zzzq");
    p.fixture.advance(std::chrono::milliseconds(120));
    p.fixture.settle();
    QLabel *line = p.view->emptyLine();
    ASSERT_TRUE(line->isVisible());
    ASSERT_EQ(line->text().toStdString(), "Nothing matches.");
    QWidget *card = p.view->card();
    // The line's place is mapped into the card's coordinates, so the comparison holds even if
    // other widgets lie between the two.
    const QRect drawn(line->mapTo(card, QPoint(0, 0)), line->size());
    EXPECT_EQ(drawn.left(), card->contentsRect().left());
    EXPECT_EQ(drawn.width(), card->contentsRect().width()) << "full width";
    EXPECT_LE(drawn.bottom(), card->contentsRect().bottom());
    const QRect text = line->contentsRect();
    EXPECT_EQ(text, line->rect().adjusted(16, 16, -16, -16));
    const QFontMetrics metrics(line->font());
    // With 16 above and below, the label is exactly one text height plus 32 tall. Wrapped text or
    // a stretched label would fail this.
    EXPECT_EQ(text.height(), metrics.height()) << "one line";
    EXPECT_GE(text.width(), metrics.horizontalAdvance(line->text()));
    EXPECT_TRUE(line->alignment() & Qt::AlignLeading);
    EXPECT_DOUBLE_EQ(line->font().pointSizeF(), p.view->font().pointSizeF() - 1);
    EXPECT_EQ(line->foregroundRole(), QPalette::PlaceholderText) << "the secondary style";
}

// A selected row's background is its rounded rectangle within the list's padding, the same for
// a folder row and a session row, and the row's words keep their colours on it.
TEST(SessionSwitcherView, ASelectedRowIsFilledWithinTheListsPaddingWithItsWordsUnchanged) {
    Panel p;
    // The folder's name and the session's first query are both "hello", so a single search yields
    // a folder row and a session row to compare.
    p.addInProject("claude:p", "/work/hello");
    p.open();
    QTest::keyClicks(p.view->field(), "hello");
    p.fixture.advance(std::chrono::milliseconds(120));
    p.fixture.settle();
    ASSERT_FALSE(p.model().folders().empty());
    ASSERT_FALSE(p.model().results().empty());
    QListView *list = p.view->list();
    const QColor highlight = list->palette().color(QPalette::Highlight);
    // The selected line: its kind, where it is, and the columns the selection's colour reaches
    // in it.
    struct Selected {
        SwitcherLine::Kind kind = SwitcherLine::Kind::section;
        QRect rect;
        std::pair<int, int> fill;
    };
    // Finds the selected row by its role, then measures in a picture of the viewport how far the
    // highlight colour reaches. The picture is taken anew on each call, so it shows the selection
    // of that moment.
    const auto selected = [&]() -> Selected {
        const QImage shot = list->viewport()->grab().toImage();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (!index.data(SwitcherListModel::selectedRole).toBool())
                continue;
            const QRect rect = list->visualRect(index);
            // Starting values that any match replaces. A row without highlight pixels keeps right
            // at -1, which no expected fill equals.
            int left = shot.width(), right = -1;
            // Only exact matches count, so blended corner pixels and the words are passed over.
            // The lines between the corners still reach the full width.
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (QColor(shot.pixel(x, y)) == highlight) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            // The line is reached through a pointer held in the model's data. Only its kind is
            // copied out, so the result stays usable after the model changes.
            const auto *line =
                index.data(SwitcherListModel::lineRole).value<const SwitcherLine *>();
            return {line->kind, rect, {left, right}};
        }
        // No selected row gives the kind section, which both kind checks below reject.
        return {};
    };
    // The darkest grey of the selected line's first line of words.
    const auto darkestWord = [&](const QRect &rect) {
        const QImage shot = list->viewport()->grab().toImage();
        int darkest = 255;
        // Looks at a band one text line high, from 24 to 159 to the right of the row's left edge,
        // and keeps its darkest pixel.
        for (int y = rect.top() + 4; y < rect.top() + 4 + list->fontMetrics().height(); ++y)
            for (int x = rect.left() + 24; x < rect.left() + 160; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        return darkest;
    };
    const QRect padded = list->viewport()->geometry();
    EXPECT_EQ(padded.left(), 6) << "the list's padding";
    // QRect's right() is the last column inside, hence the extra 1. In a list 580 wide the
    // viewport covers 6 to 573, and 580 - 573 - 1 = 6.
    EXPECT_EQ(list->width() - padded.right() - 1, 6);

    ASSERT_TRUE(p.model().selectedChoice()) << "a folder row first";
    const Selected folder = selected();
    ASSERT_EQ(folder.kind, SwitcherLine::Kind::folder);
    EXPECT_EQ(folder.fill, std::pair(0, padded.width() - 1));
    // If the words turned white on the selection, the darkest pixel would be about the highlight
    // itself. With a highlight of grey 200 the words have to reach below 140.
    EXPECT_LT(darkestWord(folder.rect), qGray(highlight.rgb()) - 60) << "the name keeps its colour";

    QTest::keyClick(p.view->field(), Qt::Key_Down);
    p.fixture.settle();
    ASSERT_TRUE(p.model().selectedSession());
    const Selected session = selected();
    ASSERT_EQ(session.kind, SwitcherLine::Kind::session);
    EXPECT_EQ(session.fill, folder.fill) << "as wide as a folder row's";
    EXPECT_LT(darkestWord(session.rect), qGray(highlight.rgb()) - 60);
}

TEST(SessionSwitcherView, ReturnOpensTheSelectedSession) {
    Panel p;
    p.open();
    // Moves from claude:a to claude:b, so the key checked at the end shows that the selected row
    // was opened and not simply the first.
    QTest::keyClick(p.view->field(), Qt::Key_Down);
    QTest::keyClick(p.view->field(), Qt::Key_Return, Qt::AltModifier);
    p.fixture.settle();
    EXPECT_FALSE(p.window->tabs().switcherVisible());
    ASSERT_TRUE(p.window->tabs().openSession());
    EXPECT_EQ(p.window->tabs().openSession()->key().rawValue(), "claude:b");
}

TEST(SessionSwitcherView, TheCardCastsAShadowThatFollowsItsSize) {
    Panel p;
    p.open();
    auto shadeAt = [&](const QImage &picture, QPoint at) { return qGray(picture.pixel(at)); };
    QImage picture = p.host.grab().toImage();
    const QRect card = p.view->card()->geometry();
    // The bottom left corner of the host lies far from the card, so its grey is the plain scrim
    // that the other points are measured against.
    const int scrim = shadeAt(picture, {3, p.host.height() - 3});
    const int middle = card.center().y();
    // Darker next to the card on every side, fading to the plain scrim further out.
    EXPECT_LT(shadeAt(picture, {card.left() - 3, middle}), scrim - 8);
    EXPECT_LT(shadeAt(picture, {card.right() + 3, middle}), scrim - 8);
    EXPECT_LT(shadeAt(picture, {card.center().x(), card.bottom() + 3}), scrim - 8);
    // The shadow is weaker diagonally off a corner than beside an edge, so a difference of 2 is
    // enough here against 8 along the sides.
    EXPECT_LT(shadeAt(picture, {card.left() - 3, card.bottom() + 3}), scrim - 2) << "a corner";
    // In a host 900 wide the card starts at 160, so this point at 120 is still inside the picture.
    EXPECT_NEAR(shadeAt(picture, {card.left() - 40, middle}), scrim, 1);

    // With nothing found the card shrinks, and its shadow with it.
    QTest::keyClicks(p.view->field(), "zzzq");
    p.fixture.advance(std::chrono::milliseconds(120));
    p.fixture.settle();
    picture = p.host.grab().toImage();
    const QRect shrunk = p.view->card()->geometry();
    // The new bottom has to be more than 40 above the old one. Otherwise the point just under the
    // old edge could still lie in the new shadow, and the last check would prove nothing.
    ASSERT_LT(shrunk.bottom() + 40, card.bottom());
    EXPECT_LT(shadeAt(picture, {shrunk.center().x(), shrunk.bottom() + 3}), scrim - 8);
    EXPECT_NEAR(shadeAt(picture, {shrunk.center().x(), card.bottom() + 3}), scrim, 1);
}

// The panel of a window whose typed paths are completed over the real disk, as in the
// application, with a session indexed in the folder src/epsilon of a scratch folder.
struct PathPanel {
    WindowFixture fixture;
    std::unique_ptr<AppModel> window;
    QWidget host;
    SessionSwitcherView *view = nullptr;
    // Its initial value reads fixture, so it has to stay declared after it: members are
    // initialised in the order of their declaration.
    std::filesystem::path epsilon =
        std::filesystem::path(fixture.folder.path().toStdString()) / "src" / "epsilon";

    PathPanel() {
        std::filesystem::create_directories(epsilon);
        // A second folder beside epsilon that gets no row in the database, so src holds both an
        // indexed and an unindexed folder.
        std::filesystem::create_directories(epsilon.parent_path() / "zeta");
        fixture.database.writer.write([&](core::SQLiteConnection &db) {
            db.execute("INSERT INTO projects (machine, path, name, missing) VALUES ('', ?, ?, 0)",
                       epsilon.string(), "epsilon");
            db.execute("INSERT INTO sessions (session_key, provider, cwd, created_at, "
                       "last_activity_at, first_query, origin, availability, machine, "
                       "project_id) VALUES ('claude:e', 'claude', ?, '2026-12-16 09:00:00.000', "
                       "'2026-12-16 09:00:00.000', 'hello', 'interactive', 'ok', '', "
                       "(SELECT id FROM projects WHERE machine = '' AND path = ?))",
                       epsilon.string(), epsilon.string());
            return 0;
        });
        WindowContext context = fixture.context();
        // Replaced before the window is built from this context. The folders are read from the
        // real disk by the system's clock, which is why type() waits for the path instead of only
        // moving the fixture's time.
        context.switcherFolders = std::make_shared<core::LocalSubfolders>(
            std::chrono::seconds(5), std::make_shared<core::SystemClock>());
        window = std::make_unique<AppModel>(WindowID::primary(), context);
        window->setWindows(&fixture.peers);
        window->start();
        fixture.settle();
        host.resize(900, 600);
        view = SessionSwitcherView::attach(host, ViewServices::switcherFacets(*window),
                                           ViewServices::switcher(*window));
        host.show();
        // Unlike Panel, this one is already open when the constructor ends, so a test can type at
        // once.
        window->switcher().showSwitcher();
        fixture.settle();
        testing::finishAnimations(host);
    }
    ~PathPanel() {
        delete view;
        window.reset();
        fixture.settle();
    }
    SessionSwitcherModel &model() { return window->switcher().switcher(); }
    // Keys typed one by one, each answered before the next as at a person's pace.
    void type(const std::string &text) {
        for (char c : text) {
            QTest::keyClick(view->field(), c);
            fixture.settle();
        }
        fixture.advance(std::chrono::milliseconds(120));
        // A failed ASSERT leaves only this function, and the calling test goes on. It also needs
        // the function to return void.
        ASSERT_TRUE(fixture.waitFor([&] { return !model().isPathPending(); })) << text;
        fixture.settle();
    }
    // What the first folder row says to a screen reader.
    std::string firstFolder() const {
        const QAbstractItemModel *rows = view->list()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const std::string label =
                rows->index(row, 0).data(Qt::AccessibleTextRole).toString().toStdString();
            if (label.starts_with("Folder "))
                return label;
        }
        // A readable text in place of an empty one, so a failed comparison shows that no row was a
        // folder.
        return "(no folder)";
    }
};

// A folder found by its name and the same folder typed as a path are one folder: its sessions
// show, and Return shows them. Typed after a search, the path took the folder for one without
// sessions and Return opened the New Session sheet.
TEST(SessionSwitcherView, AFolderTypedAsAPathShowsItsSessionsAsWhenFoundByName) {
    PathPanel p;
    p.type("eps");
    // The whole label is kept, so the comparison after the path is typed covers everything the row
    // says and not just its name.
    const std::string found = p.firstFolder();
    EXPECT_NE(found.find("last used"), std::string::npos) << found;
    ASSERT_FALSE(p.view->footerTexts().empty());
    EXPECT_EQ(p.view->footerTexts().front(), "Return Show Sessions");

    // Selecting all and deleting empties the field, so that the path is not appended to "eps". The
    // panel stays open between the two searches.
    QTest::keyClick(p.view->field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(p.view->field(), Qt::Key_Backspace);
    p.type(p.epsilon.string());
    EXPECT_EQ(p.firstFolder(), found);
    EXPECT_EQ(p.view->footerTexts().front(), "Return Show Sessions");

    QTest::keyClick(p.view->field(), Qt::Key_Return);
    p.fixture.settle();
    // Return on the typed path has to go into the folder within the switcher: no sheet shows, and
    // the model's folder has the key of epsilon.
    EXPECT_FALSE(p.window->flags().newSessionVisible());
    ASSERT_TRUE(p.model().folder());
    EXPECT_EQ(p.model().folder()->key(), ProjectKey::local(p.epsilon));
}

} // namespace
} // namespace corvane::ui
