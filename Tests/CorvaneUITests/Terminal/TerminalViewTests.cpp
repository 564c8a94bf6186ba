#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Terminal/MachineFileDrag.h"
#include "CorvaneUI/Terminal/TerminalPalette.h"
#include "CorvaneUI/Views/Terminal/CorvaneTerminalView.h"
#include "Terminal/ManualTimers.h"
#include "Terminal/TerminalCells.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvane::ui {
namespace {

// Qt hands a drop only to the target of a running drag; tests call the handler directly.
struct DroppableView : CorvaneTerminalView {
    using CorvaneTerminalView::dropEvent;
};

struct ShownView {
    DroppableView view;
    std::vector<std::string> typed;
    int beeps = 0;
    std::vector<std::string> linksOpened;

    ShownView() {
        view.onTyped = [this](std::string bytes) { typed.push_back(std::move(bytes)); };
        view.beep = [this] { ++beeps; };
        view.onOpenLink = [this](const std::string &link) { linksOpened.push_back(link); };
        view.resize(640, 400);
        view.show();
        EventLoop::drain();
    }
    std::string all() const {
        std::string out;
        for (const auto &piece : typed)
            out += piece;
        return out;
    }
    QPointF cellCentre(int column, int row) const {
        return testing::cellArea(view, column, row).center();
    }
};

bool shortcutOverrideAccepted(QWidget &widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers);
    event.ignore();
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST(CorvaneTerminalView, KeepsEveryKeyOutsideTheShortcutTableForTheProgram) {
    ShownView v;
    const Qt::KeyboardModifiers cs = Qt::ControlModifier | Qt::ShiftModifier;
    EXPECT_TRUE(shortcutOverrideAccepted(v.view, Qt::Key_W, Qt::ControlModifier));
    EXPECT_TRUE(shortcutOverrideAccepted(v.view, Qt::Key_T, Qt::ControlModifier));
    EXPECT_TRUE(shortcutOverrideAccepted(v.view, Qt::Key_Tab, Qt::NoModifier));
    EXPECT_TRUE(shortcutOverrideAccepted(v.view, Qt::Key_Up, cs));
    EXPECT_FALSE(shortcutOverrideAccepted(v.view, Qt::Key_W, cs));
    EXPECT_FALSE(shortcutOverrideAccepted(v.view, Qt::Key_Comma, Qt::ControlModifier));
    QTest::keyClick(&v.view, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(&v.view, Qt::Key_Tab);
    QTest::keyClick(&v.view, Qt::Key_Up);
    EXPECT_EQ(v.all(), "\x17\t\x1b[A");
    // A table key that reaches the view (its item disabled, or no menu at all) types nothing:
    // Ctrl+Shift+S was XOFF and Ctrl+, a comma.
    QTest::keyClick(&v.view, Qt::Key_S, cs);
    QTest::keyClick(&v.view, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&v.view, Qt::Key_F3);
    EXPECT_EQ(v.all(), "\x17\t\x1b[A");
}

// A tmux that takes every scroll at once.
struct ScrolledHistory : HostedHistory {
    std::vector<int> scrolled;
    void programTracksMouse(std::function<void(std::optional<bool>)> answer) override {
        answer(false);
    }
    void scrollHistory(int lines, std::function<void()> done) override {
        scrolled.push_back(lines);
        done();
    }
    void leaveHistory(std::function<void()> done) override {
        ++left;
        done();
    }
    int left = 0;
};

TEST(CorvaneTerminalView, ShiftPageKeysScrollTheHistoryHereOrInTmuxAndTheSelectionKeepsItsText) {
    ShownView v;
    std::string lines;
    for (int n = 1; n <= 100; ++n)
        lines += std::to_string(n) + "\r\n";
    v.view.feedNow(lines);
    const std::size_t bottom = v.view.topLine();
    ASSERT_GT(bottom, 40u);
    const auto page = static_cast<std::size_t>(v.view.rows());
    QTest::keyClick(&v.view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(v.view.topLine(), bottom - page);
    QTest::keyClick(&v.view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(v.view.topLine(), 0u);
    QTest::keyClick(&v.view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(v.view.topLine(), page);
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(v.view.followsOutput());
    EXPECT_TRUE(v.typed.empty());

    // Held by tmux, the keys page through tmux's history, and the selection moves down with
    // the text tmux redraws.
    testing::ManualTimers time;
    auto history = std::make_shared<ScrolledHistory>();
    v.view.isHosted = true;
    v.view.hostedScroll = std::make_shared<HostedScroll>(
        history, time.timers, [] { return std::optional<double>(17); }, [](const WheelEvent &) {});
    v.view.hostedScroll->onScrolled = [&](int rows) { v.view.moveSelectionWithText(rows); };
    QTest::mousePress(v.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      v.cellCentre(0, 2).toPoint());
    QTest::mouseMove(v.view.viewport(), v.cellCentre(3, 2).toPoint());
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                        v.cellCentre(3, 2).toPoint());
    const TextPoint selected = v.view.selection().start();
    ASSERT_TRUE(v.view.selection().active());
    QTest::keyClick(&v.view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(&v.view, Qt::Key_PageDown, Qt::ShiftModifier);
    QTest::keyClick(&v.view, Qt::Key_PageUp, Qt::ShiftModifier);
    const int tmuxPage = v.view.rows() - 1;
    EXPECT_EQ(history->scrolled, (std::vector<int>{tmuxPage, -tmuxPage, tmuxPage}));
    EXPECT_EQ(v.view.selection().start().line, selected.line + tmuxPage);
    EXPECT_TRUE(v.typed.empty());
}

// Held by tmux, history scrolled up shows in tmux's copy of the screen: no cursor is drawn over
// it, and Shift+End goes back to the live screen in one step, with the cursor.
TEST(CorvaneTerminalView, NoCursorOverTmuxsHistoryAndShiftEndReturnsToTheScreen) {
    ShownView v;
    TerminalPalette palette;
    palette.background = {10, 20, 30};
    palette.foreground = {200, 200, 200};
    palette.cursor = {0, 255, 0};
    v.view.setPalette(palette);
    testing::ManualTimers time;
    auto history = std::make_shared<ScrolledHistory>();
    v.view.isHosted = true;
    v.view.hostedScroll = std::make_shared<HostedScroll>(
        history, time.timers, [] { return std::optional<double>(17); }, [](const WheelEvent &) {});
    v.view.feedNow("$ ");
    const QColor cursor(0, 255, 0);
    auto cursorShown = [&] {
        v.view.flushRepaint();
        QImage image(v.view.viewport()->size(), QImage::Format_RGB32);
        v.view.viewport()->render(&image);
        const QRect cell = testing::cellArea(v.view, 2, 0).toRect();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) == cursor)
                    return true;
        return false;
    };
    ASSERT_TRUE(cursorShown());
    QTest::keyClick(&v.view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_FALSE(cursorShown()) << "tmux's copy of the history has no cursor of the program";
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(history->left, 1);
    EXPECT_EQ(history->scrolled, std::vector<int>{v.view.rows() - 1})
        << "nothing scrolled line by line";
    EXPECT_TRUE(cursorShown());
    EXPECT_TRUE(v.typed.empty());
}

TEST(CorvaneTerminalView, ARefusingViewBeepsAtKeysAndPastesButLetsApplicationKeysThrough) {
    ShownView v;
    v.view.setRefusesInput(true);
    QTest::keyClick(&v.view, Qt::Key_A);
    v.view.paste("text");
    QTest::keyClick(&v.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(v.beeps, 2);
    EXPECT_TRUE(v.typed.empty());
    v.view.setRefusesInput(false);
    QTest::keyClick(&v.view, Qt::Key_A);
    EXPECT_EQ(v.all(), "a");
}

TEST(CorvaneTerminalView, EncodesModifiedReturnOnlyForAgentsInTmux) {
    struct Case {
        bool hosted;
        bool encodes;
        Qt::KeyboardModifiers modifiers;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {true, true, Qt::ShiftModifier, "\x1b[13;2u"},
        {true, true, Qt::ShiftModifier | Qt::ControlModifier, "\x1b[13;6u"},
        {true, true, Qt::AltModifier, "\x1b[13;3u"},
        {true, true, Qt::NoModifier, "\r"},
        {true, false, Qt::ShiftModifier, "\r"},
        {false, true, Qt::ShiftModifier, "\r"},
    };
    for (const Case &c : cases) {
        ShownView v;
        v.view.isHosted = c.hosted;
        v.view.encodesModifiedReturn = c.encodes;
        QTest::keyClick(&v.view, Qt::Key_Return, c.modifiers);
        EXPECT_EQ(v.all(), c.bytes);
    }
    ShownView right;
    right.view.isHosted = true;
    right.view.optionAsMeta = OptionAsMeta::right;
    QTest::keyClick(&right.view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(right.all(), "\r") << "the left Alt is not Meta with the right one chosen";
}

TEST(CorvaneTerminalView, PastesStrippedTextInsideTheProgramsBracketedPaste) {
    ShownView v;
    v.view.feedNow("\x1b[?2004h");
    v.view.paste("one\x1b[201~\ntwo\x03");
    EXPECT_EQ(v.all(), "\x1b[200~one\rtwo\x1b[201~");
}

TEST(CorvaneTerminalView, TypesDroppedPathsShellEscapedAndRefusesNamesWithControls) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases{
        {{"/tmp/my file.txt"}, "/tmp/my\\ file.txt "},
        {{"/a", "/b (2)"}, "/a /b\\ \\(2\\) "},
        {{"/tmp/ok", "/tmp/evil\n\x1b[201~rm -rf ~"}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CorvaneTerminalView::dropText(c.paths), c.text);
}

void drop(DroppableView &target, QMimeData *data) {
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    target.dropEvent(&event);
}

TEST(CorvaneTerminalView, DropsFollowTheOwnersRefusalAndTheComputer) {
    ShownView v;
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile("/tmp/a b")});
    drop(v.view, &local);
    EXPECT_EQ(v.all(), "/tmp/a\\ b ");

    int refusals = 0;
    v.view.refuseDrop = [&] { ++refusals; };
    drop(v.view, &local);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(v.typed.size(), 1u);

    QMimeData remote;
    remote.setData(QString::fromLatin1(MachineFileDrag::mimeType.data()),
                   QByteArray::fromStdString(MachineFileDrag::encode({{"box", "/srv/x y"}})));
    drop(v.view, &remote);
    EXPECT_EQ(v.beeps, 1) << "files of another computer on a terminal of this one";
    v.view.machine = "box";
    drop(v.view, &remote);
    EXPECT_EQ(v.typed.back(), "/srv/x\\ y ");

    QMimeData control;
    control.setUrls({QUrl::fromLocalFile(QString::fromUtf8("/tmp/x\x1b[31m"))});
    v.view.refuseDrop = nullptr;
    const std::size_t before = v.typed.size();
    drop(v.view, &control);
    EXPECT_EQ(v.typed.size(), before);
    EXPECT_EQ(v.beeps, 2);
}

TEST(CorvaneTerminalView, SplitsRowsIntoCellsByWidth) {
    EXPECT_EQ(CorvaneTerminalView::columnsOf("a\xe6\x97\xa5"
                                             "b",
                                             {1, 2, 0, 1}),
              (std::vector<std::string>{"a", "\xe6\x97\xa5", "", "b"}));
    EXPECT_EQ(CorvaneTerminalView::columnsOf("ab", {1, 1, 1, 1}),
              (std::vector<std::string>{"a", "b", " ", " "}));
}

TEST(CorvaneTerminalView, CtrlClickHandsFileNamesAcrossWrapsToTheOwnerAndWebLinksToTheConnection) {
    ShownView v;
    std::vector<std::string> opened;
    v.view.openLink = [&](const std::string &word) {
        opened.push_back(word);
        return true;
    };
    const int columns = v.view.columns();
    // A file name that runs over the right edge, then a web address and a link of another scheme.
    const std::string before(static_cast<std::size_t>(columns - 6), 'x');
    v.view.feedNow(before +
                   " src/wrapped_name.cpp:7\r\nsee https://example.org/a. javascript:alert(1)");
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v.cellCentre(2, 1).toPoint());
    EXPECT_EQ(opened, std::vector<std::string>{"src/wrapped_name.cpp:7"});
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v.cellCentre(8, 2).toPoint());
    EXPECT_EQ(v.linksOpened, std::vector<std::string>{"https://example.org/a"});
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      v.cellCentre(33, 2).toPoint());
    EXPECT_EQ(v.linksOpened.size(), 1u) << "only http and https open";
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      v.cellCentre(2, 1).toPoint());
    EXPECT_EQ(opened.size(), 1u) << "a plain click opens nothing";
}

// A link a program prints (here as OSC 8, its text the address) shows on hover that it is one:
// the pointing hand and how it opens; plain text keeps the text cursor.
TEST(CorvaneTerminalView, ALinkShowsItIsOneUnderThePointer) {
    ShownView v;
    v.view.feedNow("plain text \x1b]8;;https://example.org/docs\x1b\\https://example.org/docs"
                   "\x1b]8;;\x1b\\ end");
    const auto hover = [&](int column) {
        const QPointF at = v.cellCentre(column, 0);
        QMouseEvent move(QEvent::MouseMove, at, v.view.viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v.view.viewport(), &move);
        return std::pair{v.view.viewport()->cursor().shape(), v.view.viewport()->toolTip()};
    };
    EXPECT_EQ(hover(15), std::pair(Qt::PointingHandCursor,
                                   QStringLiteral("Ctrl+Click to open https://example.org/docs")));
    EXPECT_EQ(hover(2), std::pair(Qt::IBeamCursor, QString()));
}

// A link a program writes around other text (OSC 8) is a link over that text: the pointing
// hand, the tip naming its target, and a Ctrl-click that opens the target (a file address as its
// path, for the file panel or editor). Targets of other schemes are no link.
TEST(CorvaneTerminalView, ALinkWrittenAroundOtherTextOpensItsTarget) {
    const struct {
        std::string target;
        std::optional<std::string> opened;
    } cases[] = {
        {"https://example.com", "https://example.com"},
        {"file:///tmp/read%20me.md", "/tmp/read me.md"},
        {"javascript:alert(1)", std::nullopt},
    };
    for (const auto &c : cases) {
        ShownView v;
        v.view.feedNow("see \x1b]8;;" + c.target + "\x1b\\text\x1b]8;;\x1b\\ after");
        const auto hover = [&](int column) {
            const QPointF at = v.cellCentre(column, 0);
            QMouseEvent move(QEvent::MouseMove, at, v.view.viewport()->mapToGlobal(at),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v.view.viewport(), &move);
            return std::pair{v.view.viewport()->cursor().shape(), v.view.viewport()->toolTip()};
        };
        if (c.opened)
            EXPECT_EQ(hover(5),
                      std::pair(Qt::PointingHandCursor, QStringLiteral("Ctrl+Click to open ") +
                                                            QString::fromStdString(*c.opened)))
                << c.target;
        else
            EXPECT_EQ(hover(5), std::pair(Qt::IBeamCursor, QString())) << c.target;
        EXPECT_EQ(hover(10), std::pair(Qt::IBeamCursor, QString())) << "past the link";
        QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          v.cellCentre(6, 0).toPoint());
        EXPECT_EQ(v.linksOpened, c.opened ? std::vector{*c.opened} : std::vector<std::string>{})
            << c.target;
    }
}

TEST(CorvaneTerminalView, SendsMouseReportsOnlyWhileTheProgramTracksAndShiftSelectsLocally) {
    ShownView v;
    v.view.feedNow("hello\x1b[?1000h\x1b[?1006h");
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      v.cellCentre(2, 0).toPoint());
    EXPECT_EQ(v.all(), "\x1b[<0;3;1M\x1b[<0;3;1m");
    v.typed.clear();
    // Plain events: QTest would turn a second quick press into a double click.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, v.view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::ShiftModifier);
        QApplication::sendEvent(v.view.viewport(), &event);
    };
    send(QEvent::MouseButtonPress, v.cellCentre(0, 0), Qt::LeftButton);
    send(QEvent::MouseMove, v.cellCentre(4, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, v.cellCentre(4, 0), Qt::NoButton);
    EXPECT_TRUE(v.typed.empty());
    EXPECT_EQ(v.view.selectedText(), "hell");
}

// Once its program has gone, nothing draws a terminal's screen again: a smaller view cut
// it for good. A tmux client keeps its screen on the alternate screen, where rows that no longer
// fit have no scrollback to go to; on the main screen a narrower view cut the end of every line.
// The screen keeps its size instead, and the view scrolls over the rows it cannot show: by the
// wheel and the keys, not in tmux's history, which went with the program.
TEST(CorvaneTerminalView, AnEndedProgramsScreenKeepsEveryRowAndCellWhateverTheViewsSize) {
    struct Case {
        const char *screen;
        std::string entered;
        bool hosted;
    };
    for (const Case &c : {Case{"tmux's alternate screen", "\x1b[?1049h\x1b[H\x1b[2J", true},
                          Case{"the main screen", "", false}}) {
        ShownView v;
        testing::ManualTimers time;
        auto history = std::make_shared<ScrolledHistory>();
        if (c.hosted) {
            v.view.isHosted = true;
            v.view.hostedScroll = std::make_shared<HostedScroll>(
                history, time.timers, [] { return std::optional<double>(17); },
                [&](const WheelEvent &event) { v.view.scrollWheel(event); });
        }
        const int rows = v.view.rows();
        const int columns = v.view.columns();
        ASSERT_GT(rows, 12);
        std::string output = c.entered;
        for (int n = 1; n < rows; ++n) {
            const std::string head = "line " + std::to_string(n) + " ";
            output += head + std::string(static_cast<std::size_t>(columns) - head.size() - 1, '.') +
                      "|\r\n";
        }
        v.view.feedNow(output);
        v.view.selectAll();
        const std::string whole = v.view.selectedText();
        v.view.endOutput();

        v.view.resize(320, 200);
        EventLoop::drain();
        EXPECT_EQ(v.view.rows(), rows) << c.screen;
        EXPECT_EQ(v.view.columns(), columns) << c.screen;
        const int shown =
            static_cast<int>((v.view.viewport()->height() - 2 * TerminalWidget::padding) /
                             v.view.cellSize().height());
        ASSERT_LT(shown, rows);
        EXPECT_EQ(v.view.topLine(), static_cast<std::size_t>(rows - shown))
            << c.screen << ": the view shows the screen's last rows";
        QTest::keyClick(&v.view, Qt::Key_Home, Qt::ShiftModifier);
        EXPECT_EQ(v.view.topLine(), 0u) << c.screen;
        EXPECT_EQ(v.view.visibleRows().front().text.substr(0, 7), "line 1 ") << c.screen;
        QWheelEvent down(v.cellCentre(1, 1), v.view.viewport()->mapToGlobal(v.cellCentre(1, 1)),
                         QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(v.view.viewport(), &down);
        EXPECT_GT(v.view.topLine(), 0u) << c.screen << ": the wheel scrolls the screen";
        EXPECT_TRUE(history->scrolled.empty()) << c.screen;
        EXPECT_TRUE(v.typed.empty()) << c.screen << ": nothing is sent to a program that has gone";

        v.view.resize(640, 400);
        EventLoop::drain();
        v.view.selectAll();
        EXPECT_EQ(v.view.selectedText(), whole) << c.screen;
    }
}

// A screen whose output ended before its view was laid out (a session that ended at once, on
// the size every terminal starts with) still grows to the view: growing cuts nothing, and the
// rows a smaller screen had scrolled off come back onto it.
TEST(CorvaneTerminalView, AnEndedProgramsScreenStillGrowsToItsView) {
    CorvaneTerminalView view;
    const int rows = view.rows();
    std::string output;
    for (int n = 1; n <= rows + 6; ++n)
        output += "line " + std::to_string(n) + "\r\n";
    view.feedNow(output);
    view.endOutput();
    view.resize(900, 900);
    view.show();
    EventLoop::drain();
    ASSERT_GT(view.rows(), rows + 7);
    EXPECT_EQ(view.topLine(), 0u);
    EXPECT_EQ(view.visibleRows().front().text, "line 1");
    EXPECT_TRUE(view.followsOutput());
}

// The rows below an ended screen's last written one and its cursor are not worth a scroll:
// a shorter view (the ended-session bar takes two rows as the session ends) still shows the
// screen from its top while its written rows fit, and scrolls no further than the last of them.
TEST(CorvaneTerminalView, AShorterViewOfAnEndedScreenShowsItsWrittenRowsFromTheTop) {
    ShownView v;
    v.view.feedNow("one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    v.view.endOutput();
    const int cell = static_cast<int>(v.view.cellSize().height());
    v.view.resize(640, 2 * TerminalWidget::padding + 9 * cell);
    EventLoop::drain();
    EXPECT_EQ(v.view.topLine(), 0u);
    EXPECT_EQ(v.view.verticalScrollBar()->maximum(), 0);
    v.view.resize(640, 2 * TerminalWidget::padding + 3 * cell);
    EventLoop::drain();
    EXPECT_EQ(v.view.topLine(), 3u) << "the cursor's row, below the last line, ends the view";
    EXPECT_EQ(v.view.visibleRows().front().text, "four");
}

} // namespace
} // namespace corvane::ui
