/*
 * Drives a TerminalViewRegistry with a recorded program, a recorded clipboard and timers moved by
 * hand. The tests ask it for views by execution ID, then change themes, font size or copy
 * permission through the registry and look at the view for the effect. Bytes and sizes meant for
 * the program end up in the RecordingExecution, and text a program copies ends up in the clipboard
 * vector. The last test checks TerminalAppearance alone, without a registry.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "Terminal/ManualTimers.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// Calls done before returning, so a caller that waits for one send or resize to finish before the
// next is never held up, and tests can read the records at once.
class RecordingExecution : public TerminalExecution {
public:
    void send(std::string bytes, std::function<void()> done) override {
        sent += bytes;
        done();
    }
    void resize(int columns, int rows, std::function<void()> done) override {
        sizes.emplace_back(columns, rows);
        done();
    }
    void leaveHistory(std::function<void()> done) override { done(); }

    std::string sent;
    std::vector<std::pair<int, int>> sizes;
};

// The registry is built from time.timers and its clipboard callback captures this. So time and
// clipboard must stay declared before it, to be built first and destroyed last, and a Registry
// must not be copied or moved.
struct Registry {
    testing::ManualTimers time;
    std::vector<std::string> clipboard;
    TerminalViewRegistry registry{time.timers,
                                  [this](const std::string &text) { clipboard.push_back(text); }};
    std::shared_ptr<RecordingExecution> execution = std::make_shared<RecordingExecution>();

    CorvaneTerminalView *make(const ExecutionID &id, std::optional<TerminalTheme> theme = {},
                              bool shell = false) {
        TerminalEndpoints endpoints;
        endpoints.execution = execution;
        return registry.view(id, endpoints, std::move(theme), shell);
    }
};

TEST(TerminalViewRegistry, KeepsOneViewPerExecutionUntilDiscarded) {
    Registry r;
    const ExecutionID id;
    CorvaneTerminalView *view = r.make(id, TerminalTheme::nord(), false);
    // The ID alone decides: the second call returns the first view and its theme and shell
    // arguments change nothing, as the next two checks show.
    EXPECT_EQ(r.make(id, TerminalTheme::dracula(), true), view);
    EXPECT_TRUE(view->encodesModifiedReturn);
    EXPECT_EQ(r.registry.theme(id)->id, TerminalTheme::nord().id);
    EXPECT_EQ(r.registry.liveViewCount(), 1u);
    // A pasted line feed reaches the program as a carriage return, the byte that the Return key
    // sends.
    EXPECT_TRUE(r.registry.paste("hi\n", id));
    EXPECT_EQ(r.execution->sent, "hi\r");
    r.registry.discard(id);
    EXPECT_EQ(r.registry.existingView(id), nullptr);
    EXPECT_EQ(r.registry.liveViewCount(), 0u);
    EXPECT_FALSE(r.registry.theme(id));
    EXPECT_FALSE(r.registry.paste("x", id));
    // Runs what is still queued in the event loop while r exists.
    EventLoop::drain();
}

TEST(TerminalViewRegistry, RoundsAndClampsTheFontSize) {
    struct Case {
        double start;
        double asked;
        double result;
    };
    // 40 is cut to the upper limit of 32. 14.5 gives 15, so halves round up; rounding to even
    // would give 14.
    for (const Case &c :
         std::vector<Case>{{12, 7.6, 8}, {12, 40, 32}, {12, 12.4, 12}, {12, 14.5, 15}}) {
        Registry r;
        r.registry.setFontSize(c.start);
        CorvaneTerminalView *view = r.make(ExecutionID());
        // Set after the view was made, so the new size has to reach a view that already exists,
        // not just later ones.
        r.registry.setFontSize(c.asked);
        EXPECT_EQ(r.registry.fontSize(), c.result);
        EXPECT_EQ(view->terminalFont().pointSizeF(), c.result);
    }
}

TEST(TerminalViewRegistry, ReinstallsColoursOnlyForAThemeThatPaintsDifferently) {
    Registry r;
    const ExecutionID id;
    CorvaneTerminalView *view = r.make(id, TerminalTheme::nord());
    // Mark the view's palette to see whether apply() installs again.
    TerminalPalette marked = view->terminalPalette();
    marked.background = {1, 2, 3};
    view->setPalette(marked);
    TerminalTheme renamed = TerminalTheme::nord();
    renamed.name = "Another name";
    // Only the name differs from the installed theme: the registry keeps the new record but leaves
    // the palette alone, so the mark survives.
    r.registry.apply(renamed, id);
    EXPECT_EQ(view->terminalPalette().background, (ThemeColor{1, 2, 3}));
    EXPECT_EQ(r.registry.theme(id)->name, "Another name");
    r.registry.apply(TerminalTheme::dracula(), id);
    EXPECT_EQ(view->terminalPalette().background, TerminalTheme::dracula().background);
    // The theme passed in is only a fallback; the one applied to this ID wins over it.
    EXPECT_EQ(r.registry.terminalAppearance(id, TerminalTheme::nord()).background,
              TerminalTheme::dracula().background);
    // Applying a theme to an ID without a view must not create one, so the count stays at 1.
    r.registry.apply(TerminalTheme::nord(), ExecutionID());
    EXPECT_EQ(r.registry.liveViewCount(), 1u);
}

TEST(TerminalViewRegistry, HonoursProgramCopiesWhenAllowed) {
    Registry r;
    const ExecutionID id;
    CorvaneTerminalView *view = r.make(id);
    // OSC 52 is the escape sequence by which a program sets the clipboard, with the text in
    // base64.
    view->feedNow("\x1b]52;c;aGVsbG8=\x07");
    EXPECT_EQ(r.clipboard, std::vector<std::string>{"hello"});
    ASSERT_TRUE(r.registry.programCopies().latest());
    EXPECT_EQ(r.registry.programCopies().latest()->execution, id);
    EXPECT_EQ(r.registry.programCopies().latest()->characters, 5u);
    // The setting reaches the view that is already open: its next copy is dropped and the
    // clipboard still holds one entry.
    r.registry.setProgramsMayCopy(false);
    view->feedNow("\x1b]52;c;YWdhaW4=\x07");
    EXPECT_EQ(r.clipboard.size(), 1u);
    EXPECT_EQ(r.execution->sent, "") << "queries and copies are never answered";
}

TEST(TerminalViewRegistry, AShellTerminalNeverEncodesModifiedReturn) {
    Registry r;
    EXPECT_FALSE(r.make(ExecutionID(), std::nullopt, true)->encodesModifiedReturn);
    EXPECT_EQ(r.make(ExecutionID())->isHosted, false);
}

// A view made for a program already drawing (a held session's viewer redraws the session at
// its window's size) starts at that size: what the program drew lands whole, not cut and wrapped
// at the view's first guess, and the program is told no other size before the view is laid out.
TEST(TerminalViewRegistry, AViewStartsAtTheSizeItsProgramDrawsFor) {
    Registry r;
    TerminalEndpoints endpoints;
    endpoints.execution = r.execution;
    // The pair is columns, then rows.
    endpoints.programSize = [] { return std::optional(std::make_pair(132, 41)); };
    CorvaneTerminalView *view = r.registry.view(ExecutionID(), endpoints, std::nullopt, false);
    EXPECT_EQ(view->columns(), 132);
    EXPECT_EQ(view->rows(), 41);
    // 130 characters fit in 132 columns, so the row stays whole only if the view really has the
    // program's width.
    const std::string wide(130, 'x');
    view->feedNow(wide + "\r\n");
    const auto shown = view->visibleRows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, wide);
    EXPECT_FALSE(shown.front().wrapped);
    // Lets a delayed resize come due without real waiting. Having told the program nothing by now
    // is also right, so the loop accepts an empty list.
    r.time.advance(std::chrono::seconds(1));
    for (const auto &[columns, rows] : r.execution->sizes)
        EXPECT_TRUE(columns == 132 && rows == 41) << "told " << columns << "x" << rows;

    // Laid out, the view's own grid is told, whatever the first guess was.
    view->show();
    view->resize(view->size());
    r.time.advance(std::chrono::seconds(1));
    ASSERT_FALSE(r.execution->sizes.empty());
    EXPECT_EQ(r.execution->sizes.back(), std::make_pair(view->columns(), view->rows()));
    // Shows that the last size told came from the layout and is not the starting size repeated.
    EXPECT_NE(r.execution->sizes.back(), std::make_pair(132, 41));
    view->hide();
    EventLoop::drain();
}

// Both cases share one foreground, so the background alone decides: emphasis blends towards white
// on dark and towards black on light, away from the background each time.
TEST(TerminalAppearance, TellsDarkFromLightAndEmphasises) {
    const TerminalAppearance dark{{0, 0, 0}, {100, 100, 100}, QFont()};
    EXPECT_TRUE(dark.isDark());
    EXPECT_EQ(dark.emphasisedForeground(),
              (ThemeColor{100, 100, 100}.blended(0.45, ThemeColor::white)));
    const TerminalAppearance light{{250, 250, 250}, {100, 100, 100}, QFont()};
    EXPECT_FALSE(light.isDark());
    EXPECT_EQ(light.emphasisedForeground(),
              (ThemeColor{100, 100, 100}.blended(0.45, ThemeColor::black)));
}

} // namespace
} // namespace corvane::ui
