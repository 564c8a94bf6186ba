#include "Views/Window/FrontSession.h"
#include "Views/Window/ScriptedAgent.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFinders.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Files/EditorBannerView.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/EditorTabStrip.h"
#include "CorvaneUI/Views/Files/EditorTextView.h"
#include "CorvaneUI/Views/Files/GoToLineField.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Notices/NoticeBar.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/EndedBannerView.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

template <class View> View *shownPart(QWidget &root) {
    for (QWidget *child : root.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child); view && view->isVisible())
            return view;
    return nullptr;
}

// A view without a meta-object of its own, which findChild cannot tell.
template <class View> View *partIn(QWidget &root) {
    for (QWidget *child : root.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child))
            return view;
    return nullptr;
}

QRect placeOf(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

std::string described(const QRect &place) {
    std::ostringstream out;
    out << place.width() << "x" << place.height() << " at (" << place.x() << ", " << place.y()
        << ")";
    return out.str();
}

std::string described(const QColor &colour) {
    return colour.name().toStdString();
}

// The main window started as `main` starts it, 1400 by 900 with the sidebar at its 320 points,
// a session of the stand-in agent in front.
struct DividedWindow {
    StartedApplication app;
    MainWindow *window = nullptr;
    bool ready = false;

    // `agent`: what the agent's program does as a session; absent, it waits.
    explicit DividedWindow(const std::optional<std::string> &agent = std::nullopt) {
        if (::access("/usr/bin/tmux", X_OK) != 0)
            return;
        ::setenv("HOME", app.home.c_str(), 1);
        if (agent)
            testing::useScriptedAgent(app, *agent);
        else
            app.useStandInAgent();
        if (!app.start())
            return;
        app.primary().context().welcome->finish();
        if (!testing::frontSessionTerminal(app, folder()))
            return;
        window = app.primaryWindow();
        window->resize(1400, 900);
        window->show();
        ready = QTest::qWaitForWindowExposed(window);
    }
    std::filesystem::path folder() const { return app.root / "work" / "front"; }
    AppModel &model() const { return app.primary(); }
    QImage shot() const { return window->grab().toImage(); }
};

// Where the fill that starts at `top` ends, walking down the column `x`: the first row of
// another colour, and that colour.
std::pair<int, QColor> endOfFill(const QImage &shot, int x, int top, int limit) {
    const QColor fill = shot.pixelColor(x, top);
    int row = top;
    while (row < limit && shot.pixelColor(x, row).rgb() == fill.rgb())
        ++row;
    return {row, shot.pixelColor(x, row)};
}

// A bar's fill is followed by the divider: walking down from under the bar's top edge, in the
// padding at its leading end, the first row of another colour is the divider's, at the bar's
// foot or just under it. Empty when so, else what was found.
std::string dividerUnder(const QImage &shot, const QRect &bar, const QColor &divider) {
    const int x = bar.left() + 3;
    const auto [row, colour] = endOfFill(shot, x, bar.top() + 2, bar.bottom() + 2);
    if (colour.rgb() == divider.rgb() && row >= bar.bottom() - 1)
        return {};
    std::ostringstream out;
    out << described(bar) << ": its fill " << described(shot.pixelColor(x, bar.top() + 2))
        << " ends at row " << row << " with " << described(colour) << " (the divider's colour is "
        << described(divider) << "); its last row " << described(shot.pixelColor(x, bar.bottom()))
        << ", the row under it " << described(shot.pixelColor(x, bar.bottom() + 1));
    return out.str();
}

// Each notice bar over the workspace is followed by a divider: the window's failure as well as
// the arrangement notice.
TEST(BarDividers, EachNoticeBarOverTheWorkspaceIsFollowedByADivider) {
    DividedWindow w;
    if (!w.ready)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    w.model().questions().setLaunchFailure(CorvaneError::editNotSaved("disk full"));
    w.model().layout().showArrangementNotice("2 windows did not fit on the display.");
    FailureBanner *failure = nullptr;
    NoticeBar *arrangement = nullptr;
    ASSERT_TRUE(w.app.waitFor([&] {
        failure = shownPart<FailureBanner>(*w.window);
        arrangement = shownPart<NoticeBar>(*w.window);
        return failure && arrangement;
    }));
    w.app.waitFor([] { return false; }, 50);
    const QImage shot = w.shot();
    const QColor divider = w.window->palette().color(QPalette::Mid);
    EXPECT_EQ(dividerUnder(shot, placeOf(*w.window, *failure), divider), "")
        << "the failure banner";
    EXPECT_EQ(dividerUnder(shot, placeOf(*w.window, *arrangement), divider), "")
        << "the arrangement notice";
}

// The editor pane is its 26-point header, a divider, then what the front tab holds, with the
// banner of a text tab lying on its fill over a divider of its own; the Go to Line field lies
// over the header, as large as it, with its controls in its middle. In each arrangement of the
// editor and the file panel.
TEST(BarDividers, TheEditorPaneIsItsHeaderADividerAndItsContent) {
    DividedWindow w;
    if (!w.ready)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    WorkspaceFiles &files = w.model().files();
    // A line too long to edit: the tab is read-only and says why in its banner.
    const auto file = w.folder() / "wide.txt";
    std::ofstream(file) << std::string(EditorBuffer::longestEditableLine + 10, 'x') << "\n";
    files.editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt, false);

    struct Arrangement {
        const char *name;
        bool panel;
        WorkspaceFiles::Placement placement;
    } arrangements[] = {
        {"the editor below", false, WorkspaceFiles::Placement::below},
        {"the editor beside", false, WorkspaceFiles::Placement::beside},
        {"the editor below with the file panel", true, WorkspaceFiles::Placement::below},
        {"the editor beside with the file panel", true, WorkspaceFiles::Placement::beside},
    };
    for (const Arrangement &arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        files.setPanelVisible(arrangement.panel);
        files.setPlacement(arrangement.placement);
        EditorPaneView *pane = nullptr;
        ASSERT_TRUE(w.app.waitFor([&] {
            pane = shownPart<EditorPaneView>(*w.window);
            return pane && pane->banner()->isVisible() && pane->frontText() &&
                   pane->frontText()->isVisible();
        }));
        w.app.waitFor([] { return false; }, 50);
        // The row of the tabs' strip and the buttons.
        const auto *strip = pane->findChild<EditorTabStrip *>();
        ASSERT_NE(strip, nullptr);
        const QWidget &header = *strip->parentWidget();
        const QRect headerPlace = placeOf(*w.window, header);
        const QRect bannerPlace = placeOf(*w.window, *pane->banner());
        const QRect textPlace = placeOf(*w.window, *pane->frontText());
        const QImage shot = w.shot();
        const QColor divider = pane->palette().color(QPalette::Mid);
        const int x = headerPlace.left() + 3;
        EXPECT_EQ(headerPlace.height(), 26) << described(headerPlace);
        EXPECT_EQ(described(shot.pixelColor(x, headerPlace.bottom() + 1)), described(divider))
            << "the row under the header " << described(headerPlace);
        EXPECT_EQ(bannerPlace.top(), headerPlace.bottom() + 2)
            << "the banner " << described(bannerPlace) << " follows the divider";
        EXPECT_EQ(dividerUnder(shot, bannerPlace, divider), "") << "the banner";
        EXPECT_EQ(textPlace.top(), bannerPlace.bottom() + 1)
            << "the text " << described(textPlace) << " under the banner "
            << described(bannerPlace);

        files.finders().showGoToLine();
        GoToLineField *field = nullptr;
        ASSERT_TRUE(w.app.waitFor([&] {
            field = partIn<GoToLineField>(*pane);
            return field && field->isVisible() && field->field()->hasFocus();
        }));
        const QRect fieldPlace = placeOf(*w.window, *field);
        const QRect typed = placeOf(*w.window, *field->field());
        EXPECT_EQ(fieldPlace, headerPlace)
            << "the field " << described(fieldPlace) << " over the header";
        EXPECT_EQ(placeOf(*w.window, header), headerPlace) << "the header keeps its place";
        EXPECT_TRUE(headerPlace.contains(typed))
            << described(typed) << " in " << described(headerPlace);
        // The symbol before the text field: the two stand in the middle together.
        const int controlsLeft = typed.left() - 6 - 14;
        const int middle = (controlsLeft + typed.right()) / 2;
        EXPECT_LE(std::abs(middle - headerPlace.center().x()), 3)
            << "the controls from " << controlsLeft << " to " << typed.right() << " in the header "
            << described(headerPlace);
        files.finders().cancelGoToLine();
        ASSERT_TRUE(w.app.waitFor([&] { return !field->isVisible(); }));
    }
}

// A banner's words and buttons, as shown.
struct BannerParts {
    const QLabel *words = nullptr;
    std::vector<QPushButton *> buttons;

    static BannerParts of(QWidget &banner) {
        BannerParts parts;
        for (const QLabel *label : banner.findChildren<QLabel *>())
            if (label->wordWrap() && label->isVisible())
                parts.words = label;
        for (QPushButton *button : banner.findChildren<QPushButton *>())
            if (button->isVisible())
                parts.buttons.push_back(button);
        return parts;
    }
};

// The words of a banner are never cut: the banner after Keep Mine grows to hold its wrapped
// sentence. On one row in the whole column below the terminal; in a narrow column beside it the
// sentence wraps, the buttons under it.
TEST(BarDividers, TheEditorsBannerGrowsToHoldItsWrappedText) {
    DividedWindow w;
    if (!w.ready)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    WorkspaceFiles &files = w.model().files();
    files.setPanelVisible(true);
    const auto file = w.folder() / "notes.txt";
    std::ofstream(file) << "first\n";
    files.editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt, true);
    EditorPaneView *pane = nullptr;
    ASSERT_TRUE(w.app.waitFor([&] {
        pane = shownPart<EditorPaneView>(*w.window);
        return pane && pane->frontText() && pane->frontText()->isVisible();
    }));
    // Edited here, then changed on disk: the changed banner; its Keep Mine, pressed.
    EditorTextView &text = *pane->frontText();
    text.setFocus();
    QTest::keyClicks(&text, "mine ");
    std::ofstream(file) << "theirs\n";
    files.editorTabs().frontEditor()->buffer()->scheduleCheck(Duration::zero());
    QWidget &banner = *pane->banner();
    QPushButton *keep = nullptr;
    ASSERT_TRUE(w.app.waitFor([&] {
        for (QPushButton *button : BannerParts::of(banner).buttons)
            if (button->text() == "Keep Mine")
                keep = button;
        return keep != nullptr;
    }));
    QTest::mouseClick(keep, Qt::LeftButton);
    ASSERT_TRUE(w.app.waitFor([&] {
        const BannerParts parts = BannerParts::of(banner);
        return parts.words && parts.words->text().startsWith("Keeping your version.") &&
               parts.buttons.size() == 2;
    }));

    struct Column {
        const char *name;
        WorkspaceFiles::Placement placement;
        double editorShare;
        bool oneRow;
    } columns[] = {
        {"the editor below, the whole column wide", WorkspaceFiles::Placement::below, 0.4, true},
        {"the editor beside, a narrow column", WorkspaceFiles::Placement::beside, 0.32, false},
    };
    for (const Column &column : columns) {
        SCOPED_TRACE(column.name);
        files.setPlacement(column.placement);
        files.setEditorFraction(column.editorShare);
        ASSERT_TRUE(w.app.waitFor([&] {
            EditorPaneView *shown = shownPart<EditorPaneView>(*w.window);
            return shown && banner.isVisible() &&
                   (column.placement == WorkspaceFiles::Placement::below) ==
                       (placeOf(*w.window, *shown).width() > 700);
        }));
        w.app.waitFor([] { return false; }, 50);
        const QRect place = placeOf(*w.window, banner);
        const BannerParts parts = BannerParts::of(banner);
        ASSERT_TRUE(parts.words);
        const QLabel &words = *parts.words;
        const QRect wordsPlace = placeOf(*w.window, words);
        EXPECT_GE(words.height(), words.heightForWidth(words.width()))
            << "the words " << described(wordsPlace) << " need "
            << words.heightForWidth(words.width()) << " in the banner " << described(place);
        EXPECT_TRUE(place.contains(wordsPlace))
            << described(wordsPlace) << " in " << described(place);
        for (QPushButton *button : parts.buttons) {
            const QRect buttonPlace = placeOf(*w.window, *button);
            const std::string name = button->text().toStdString();
            EXPECT_TRUE(place.contains(buttonPlace))
                << name << " " << described(buttonPlace) << " in " << described(place);
            EXPECT_FALSE(buttonPlace.intersects(wordsPlace))
                << name << " " << described(buttonPlace) << " over the words "
                << described(wordsPlace);
            if (column.oneRow)
                EXPECT_TRUE(buttonPlace.center().y() >= wordsPlace.top() &&
                            buttonPlace.center().y() <= wordsPlace.bottom())
                    << name << " " << described(buttonPlace) << " beside the words "
                    << described(wordsPlace);
            else
                EXPECT_GT(buttonPlace.top(), wordsPlace.bottom())
                    << name << " " << described(buttonPlace) << " under the words "
                    << described(wordsPlace);
        }
    }
}

// The sidebar's failure banner is followed by a divider and the undo bar preceded by one; the
// list keeps at least 200 points however short the window.
TEST(BarDividers, TheSidebarsBannersHaveTheirDividersAndTheListItsLeastHeight) {
    DividedWindow w;
    if (!w.ready)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    w.app.writeConversation(w.app.root / "work" / "one", "one", std::chrono::system_clock::now());
    w.app.writeConversation(w.app.root / "work" / "two", "two", std::chrono::system_clock::now());
    SessionListView *sidebar = shownPart<SessionListView>(*w.window);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(w.app.waitFor([&] { return w.model().browser().rows().size() >= 2; }));
    std::vector<SessionSummary> archived;
    for (const SessionSummary &row : w.model().browser().rows())
        if (row.key().rawValue().find("one") != std::string::npos)
            archived.push_back(row);
    ASSERT_FALSE(archived.empty());
    w.model().archiving().archiveSessions(archived, nullptr);
    ASSERT_TRUE(w.app.waitFor([&] { return sidebar->undoBar()->isVisible(); }));
    // The list's own failure, shown as its binding shows it.
    sidebar->failureBanner()->present("The session list could not be read.",
                                      std::string("Quit and open Corvane again."));
    w.app.waitFor([] { return false; }, 50);
    const QImage shot = w.shot();
    const QColor divider = sidebar->palette().color(QPalette::Mid);
    EXPECT_EQ(dividerUnder(shot, placeOf(*w.window, *sidebar->failureBanner()), divider), "")
        << "the failure banner";
    const QRect undo = placeOf(*w.window, *sidebar->undoBar());
    EXPECT_EQ(described(shot.pixelColor(undo.left() + 3, undo.top())), described(divider))
        << "the undo bar's first row " << described(undo) << ", the row over it "
        << described(shot.pixelColor(undo.left() + 3, undo.top() - 1));
    EXPECT_NE(described(shot.pixelColor(undo.left() + 3, undo.top() + 1)), described(divider))
        << "under the divider, the bar's fill";

    // Unfolded, and the window as short as it goes: the list keeps its least height, and the
    // bars around it stay whole.
    QTest::mouseClick(sidebar->foldToggle(), Qt::LeftButton);
    ASSERT_TRUE(w.app.waitFor([&] { return sidebar->showsList(); }));
    w.window->resize(1400, 300);
    w.app.waitFor([] { return false; }, 50);
    // The list, or what stands in its place.
    const QRect list = placeOf(*w.window, *sidebar->list()->parentWidget());
    EXPECT_GE(list.height(), 200) << "the list " << described(list) << " in a sidebar "
                                  << described(placeOf(*w.window, *sidebar));
    EXPECT_LE(placeOf(*w.window, *sidebar->undoBar()).bottom(),
              placeOf(*w.window, *sidebar).bottom())
        << "the undo bar stays in the sidebar";
}

// What of a banner's words is cut: each wrapped label shown must be as tall as its lines at its
// width and lie inside the banner. Empty when nothing is cut.
std::string cutWords(QWidget &window, QWidget &banner) {
    std::ostringstream out;
    const QRect place = placeOf(window, banner);
    for (const QLabel *label : banner.findChildren<QLabel *>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QRect shown = placeOf(window, *label);
        const int needs =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (label->height() < needs || !place.contains(shown))
            out << "\"" << label->text().left(30).toStdString() << "…\" " << described(shown)
                << " needs " << needs << " in " << described(place) << "; ";
    }
    return out.str();
}

// How tall a banner laid out as one row needs to be: its tallest part (a wrapped label as tall
// as its lines at its width) and the row's margins.
int rowNeeds(const QWidget &banner) {
    const QMargins margins = banner.layout()->contentsMargins();
    int tallest = 0;
    for (const QWidget *part : banner.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!part->isVisible())
            continue;
        const auto *label = qobject_cast<const QLabel *>(part);
        tallest =
            std::max(tallest, label && label->wordWrap() ? label->heightForWidth(label->width())
                                                         : part->sizeHint().height());
    }
    return tallest + margins.top() + margins.bottom();
}

// In a window at its narrowest, the banners of the sidebar and of the workspace grow to hold
// their wrapped words: the list's failure in the narrowest sidebar; with the sidebar hidden, the
// window's failure, the arrangement notice (cut at its end after two lines) and the ended
// session's banner.
TEST(BannerWrapping, TheSidebarsAndTheWorkspacesBannersHoldTheirWrappedWords) {
    DividedWindow w("echo ended\nexit 1\n");
    if (!w.ready)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    SessionListView *sidebar = shownPart<SessionListView>(*w.window);
    ASSERT_NE(sidebar, nullptr);
    w.window->resize(700, 900);
    sidebar->failureBanner()->present(
        "The session list could not be read from the index on this computer, so the folders "
        "below may be out of date.",
        std::string("Quit Corvane and open it again; if this keeps happening, check that the "
                    "disk is not full."));
    ASSERT_TRUE(w.app.waitFor([&] { return sidebar->width() == 220; }))
        << "the sidebar at its narrowest: " << sidebar->width();
    w.app.waitFor([] { return false; }, 50);
    EXPECT_EQ(cutWords(*w.window, *sidebar->failureBanner()), "") << "the list's failure";

    std::string many;
    for (int i = 0; i < 4; ++i)
        many += "Not every window fitted on the display, so some stand where they were. ";
    w.model().questions().setLaunchFailure(CorvaneError::editNotSaved(many));
    w.model().layout().showArrangementNotice(many);
    w.model().layout().setSidebarVisible(false);
    // Once the window's least width no longer holds the sidebar's.
    ASSERT_TRUE(w.app.waitFor([&] {
        w.window->resize(480, 900);
        return w.window->width() <= 560;
    })) << "the window "
        << w.window->width() << " wide";
    FailureBanner *failure = nullptr;
    NoticeBar *arrangement = nullptr;
    EndedBannerView *ended = nullptr;
    ASSERT_TRUE(w.app.waitFor([&] {
        failure = nullptr;
        for (FailureBanner *banner : w.window->findChildren<FailureBanner *>())
            if (banner->isVisible() && banner != sidebar->failureBanner())
                failure = banner;
        arrangement = shownPart<NoticeBar>(*w.window);
        ended = shownPart<EndedBannerView>(*w.window);
        return failure && arrangement && ended && !sidebar->isVisible();
    }));
    w.app.waitFor([] { return false; }, 50);
    struct Banner {
        const char *name;
        QWidget *widget;
    } banners[] = {
        {"the window's failure", failure},
        {"the arrangement notice", arrangement},
        {"the ended session's banner", ended},
    };
    for (const Banner &banner : banners)
        EXPECT_EQ(cutWords(*w.window, *banner.widget), "") << banner.name;
    const QString shown = arrangement->message()->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << "cut at the end of its last line";

    // As wide as the window was: the ended banner's sentence takes one line, and the banner the
    // height of that line, with no empty lines under it.
    w.model().layout().setSidebarVisible(true);
    w.window->resize(1400, 900);
    ASSERT_TRUE(w.app.waitFor([&] { return ended->width() > 1000; }));
    w.app.waitFor([] { return false; }, 50);
    EXPECT_EQ(cutWords(*w.window, *ended), "");
    EXPECT_LE(ended->height(), rowNeeds(*ended) + 1)
        << "the ended banner " << described(placeOf(*w.window, *ended));
}

} // namespace
} // namespace corvane::ui
