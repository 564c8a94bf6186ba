#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "Support/LeftProcesses.h"
#include "Support/PaneAgainstTmux.h"
#include "Terminal/ManualTimers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace corvane::ui {
namespace {

using corvane::testing::PaneAgainstTmux;

// The view's side as the application makes it: the registry's terminal view over the
// execution, with its connection on manual timers; a change of room is the view resized to hold
// that grid.
class PaneView final : public corvane::testing::PaneSide {
public:
    PaneView(std::shared_ptr<core::ExecutionIO> io, int columns, int rows)
        : view_(registry_.view(ExecutionID(), std::move(io), std::nullopt, false)) {
        roomFor(columns, rows);
        view_->show();
        settleSize();
    }
    ~PaneView() override { registry_.discard(ExecutionID()); }

    TerminalEmulation::Access screen() override {
        return view_->emulation()->access(std::chrono::hours(1));
    }
    void roomFor(int columns, int rows) override {
        const QSizeF cell = view_->cellSize();
        const double padding = 2 * TerminalWidget::padding;
        view_->resize(static_cast<int>(std::lround(padding + (columns + 0.5) * cell.width())),
                      static_cast<int>(std::lround(padding + (rows + 0.5) * cell.height())));
    }
    void settleSize() override { time_.advance(TerminalConnection::settleDelay); }
    void type(const std::string &bytes) override { view_->send(bytes); }

private:
    testing::ManualTimers time_;
    TerminalViewRegistry registry_{time_.timers, [](const std::string &) {}};
    CorvaneTerminalView *view_;
};

class PaneAgainstTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PaneAgainstTmux::installedTmux().empty())
            GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    }

    static std::unique_ptr<PaneAgainstTmux> pane(int columns, int rows) {
        return std::make_unique<PaneAgainstTmux>(
            CORVANE_PANE_PLAYER, columns, rows,
            [](std::shared_ptr<core::ExecutionIO> io, int columns, int rows) {
                return std::make_unique<PaneView>(std::move(io), columns, rows);
            });
    }

    // Settles and expects the pane to show what tmux holds.
    static void expectSame(PaneAgainstTmux &pane, const std::string &step) {
        const auto difference = pane.settle();
        EXPECT_FALSE(difference) << step << ": " << *difference << "\n" << pane.sideBySide();
    }

    // An agent's conversation, taller than its pane once a shell opens below.
    static std::string conversation() {
        std::string lines;
        for (int step = 1; step <= 20; ++step)
            lines += "\x1b[38;5;174m\u25cf\x1b[39m Done step " + std::to_string(step) + "\n\n";
        lines.pop_back();
        return lines;
    }
};

// The pane of an agent that redraws on every change of size (as Claude Code does: its rows
// erased from the top, everything drawn again, the input box last) keeps the box and the
// cursor in it while a shell opens and closes below and the window is resized, also when the
// agent prints meanwhile.
TEST_F(PaneAgainstTmuxTest, KeepsAnAgentsInputBoxAsShellsOpenAndTheWindowResizes) {
    for (const auto redraw : {PaneAgainstTmux::Redraw::whole, PaneAgainstTmux::Redraw::frame}) {
        SCOPED_TRACE(static_cast<int>(redraw));
        auto shown = pane(158, 45);
        shown->setLines(conversation());
        shown->setRedraw(redraw);
        shown->resizeView(158, 44);
        expectSame(*shown, "drawn");
        shown->resizeView(158, 34);
        expectSame(*shown, "a shell opened below");
        shown->resizeView(158, 44);
        expectSame(*shown, "the shell closed");
        shown->resizeView(120, 30, "\x1b[2K\r\x1b[38;5;174m\u273b\x1b[39m Working\u2026");
        expectSame(*shown, "the window narrowed while the agent printed");
        shown->resizeView(158, 44);
        expectSame(*shown, "the window widened");
    }
}

// The view's room shrinks and grows back before the size settles (a layout pass that passes
// through a smaller size): the program is told of no change and draws nothing again, so the
// screen shows the rows the smaller size would have cut off, and what the agent printed
// meanwhile lands where the agent meant it.
TEST_F(PaneAgainstTmuxTest, KeepsWhatAShrinkThatIsGivenBackBeforeItSettlesWouldCut) {
    auto shown = pane(158, 45);
    shown->setLines(conversation());
    shown->setRedraw(PaneAgainstTmux::Redraw::whole);
    shown->resizeView(158, 44);
    expectSame(*shown, "drawn");
    shown->resizeViewTwice(158, 34, "", 158, 44);
    expectSame(*shown, "shrunk and grown back");
    shown->resizeViewTwice(158, 20, "\x1b[38;5;248mstill working\x1b[39m", 158, 44);
    expectSame(*shown, "shrunk and grown back while the agent printed");
}

// A wide character that ends a row leaves the cursor waiting to wrap: tmux tells it past the last
// column, the pane keeps it on the character, drawn over the last column too; the next character
// goes to the next row on both.
TEST_F(PaneAgainstTmuxTest, KeepsTheCursorOnAWideCharacterThatEndsTheRow) {
    auto shown = pane(40, 6);
    shown->print(std::string(38, 'x') + "\xe6\x97\xa5");
    expectSame(*shown, "a wide character in the last two columns");
    shown->print("y");
    expectSame(*shown, "the next character");
}

// A process that ends past its destructors (libFuzzer stops a harness on a time-out or a finding
// with _Exit) leaves neither the tmux server of its player session, nor the player in its pane,
// nor their folder.
TEST_F(PaneAgainstTmuxTest, APlayerSessionLeavesNothingBehindAProcessThatEndsAtOnce) {
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(told[0]);
        try {
            const corvane::testing::PlayerSession session(CORVANE_PANE_PLAYER, 20, 5, true);
            const std::string folder = session.folder().string();
            (void)!::write(told[1], folder.data(), folder.size());
            // Past the session's destructor, as libFuzzer ends a run.
            std::_Exit(0);
        } catch (...) {
        }
        std::_Exit(1);
    }
    ::close(told[1]);
    std::string folder;
    char buffer[256];
    for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            folder.append(buffer, static_cast<std::size_t>(got));
    ::close(told[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(folder.empty()) << "the player session did not start";
    corvane::testing::LeftProcesses::noteFolder(folder);

    const bool swept = corvane::testing::eventually(
        [&] {
            return corvane::testing::LeftProcesses::find().empty() &&
                   !std::filesystem::exists(folder);
        },
        std::chrono::seconds(10));
    std::string left;
    for (const auto &process : corvane::testing::LeftProcesses::endAll())
        left += "\n" + process.arguments;
    EXPECT_TRUE(swept) << "left running:" << left << "\nfolder "
                       << (std::filesystem::exists(folder) ? "left" : "gone");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace corvane::ui
