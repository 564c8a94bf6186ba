/*
 * Runs real programs on a pseudo-terminal and checks what VtScreen makes of their output. The
 * terminal's callbacks only collect bytes and note the end under a lock, and waitFor takes those
 * bytes and feeds the screen on the test's thread. Replies from the screen are recorded and
 * written back to the program, so a program that queries its terminal gets its answers only while
 * a test is waiting.
 */
#include "CorvaneCore/System/PseudoTerminal.h"
#include "CorvaneUI/Terminal/KeyEncoder.h"
#include "CorvaneUI/Terminal/PasteText.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace corvane::ui {
namespace {

using core::PseudoTerminal;

// A real program on a pseudo-terminal whose output is read through a VtScreen on the test's
// thread; the screen's answers (device reports, colour queries) go back to the program.
class RealTerminal {
public:
    // The screen takes rows before columns and the terminal columns before rows, so the two must
    // not be given in the same order.
    RealTerminal(const std::filesystem::path &program, std::vector<std::string> arguments,
                 std::vector<std::string> environment, int columns, int rows)
        : screen(rows, columns),
          terminal(program, arguments, environment, std::filesystem::temp_directory_path(), columns,
                   rows, false, false) {
        // Set before the start, so that the first query of the program already finds a way back.
        screen.onOutput = [this](std::string_view bytes) {
            answers += bytes;
            terminal.write(Bytes(bytes.begin(), bytes.end()));
        };
        terminal.start(
            [this](Bytes bytes) {
                // The lock covers received and ended, which waitFor reads from the test's thread.
                // The screen is left alone here because it has no lock.
                std::lock_guard guard(lock);
                received.append(bytes.begin(), bytes.end());
                changed.notify_all();
                return false;
            },
            [this] {
                std::lock_guard guard(lock);
                ended = true;
                changed.notify_all();
            },
            [](PseudoTerminal::Ending) {});
    }

    // Feeds what arrives until the screen shows the text, or with no text until the program
    // ended; the bound only keeps a broken program from hanging the test.
    bool waitFor(const std::optional<std::string> &text) {
        // One limit for the whole call, so a program that keeps printing cannot extend the wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (true) {
            std::string chunk;
            bool over = false;
            {
                std::unique_lock guard(lock);
                // The condition is checked before sleeping, so output that came before the wait is
                // not missed. At the limit this returns with an empty chunk.
                changed.wait_until(guard, limit, [&] { return !received.empty() || ended; });
                // Swapping takes everything at once and leaves the buffer empty, so the slow
                // feeding happens without the lock.
                chunk.swap(received);
                over = ended;
            }
            screen.feed(chunk);
            if (text && screen.text().find(*text) != std::string::npos)
                return true;
            // The end counts only once a pass brought no bytes, so the last output is still fed
            // and searched. A wait for the end then succeeds and a wait for text fails.
            if (over && chunk.empty())
                return !text;
            if (std::chrono::steady_clock::now() > limit)
                return false;
        }
    }

    void type(const std::string &bytes) { terminal.write(Bytes(bytes.begin(), bytes.end())); }

    VtScreen screen;
    std::string answers;

private:
    std::mutex lock;
    std::condition_variable changed;
    std::string received;
    bool ended = false;
    // Declared last and so destroyed first, while the mutex, the condition variable and the buffer
    // used by its callbacks still exist.
    PseudoTerminal terminal;
};

// HOME is a temporary folder, so the programs do not find the user's own settings there, and the
// UTF-8 locale is needed for wide characters.
std::vector<std::string> baseEnvironment(const std::string &home) {
    return {"HOME=" + home, "TERM=xterm-256color", "LANG=C.UTF-8",
            "PATH=/usr/local/bin:/usr/bin:/bin"};
}

TEST(RealPrograms, AShellReadsTypedInputAndPaintsColoursAndWideCharacters) {
    QTemporaryDir home;
    RealTerminal shell("/bin/sh",
                       {"sh", "-c",
                        "printf 'ready\\n'; read answer; "
                        "printf '\\033[32m<%s>\\033[0m \\346\\227\\245\\n' \"$answer\"; stty size"},
                       baseEnvironment(home.path().toStdString()), 60, 10);
    ASSERT_TRUE(shell.waitFor("ready"));
    // prepare turns the newline into a carriage return, as the Return key sends it, and the
    // terminal's line discipline turns that back into the newline that read waits for.
    shell.type(PasteText::prepare("hello there\n", false));
    // stty prints rows before columns and runs last, so once its line shows, everything before it
    // has arrived. The unbracketed hello there in the text below is the terminal's echo of the
    // input.
    ASSERT_TRUE(shell.waitFor("10 60"));
    const std::string text = shell.screen.text();
    EXPECT_NE(text.find("ready\nhello there\n<hello there> \xe6\x97\xa5\n10 60"), std::string::npos)
        << text;
    for (int row = 0; row < shell.screen.rows(); ++row) {
        const TerminalRow line = shell.screen.screenRow(row);
        if (line.text().rfind("<hello", 0) == 0) {
            // Colour 32 is index 2 of the palette. The bracketed answer fills cells 0 to 12 and
            // the space cell 13, so the wide character starts at 14 and its second half is the
            // zero-width cell 15.
            EXPECT_EQ(line.cells[0].fg, CellColor::indexed(2));
            EXPECT_EQ(line.cells[14].width, 2);
            EXPECT_EQ(line.cells[15].width, 0);
        }
    }
}

TEST(RealPrograms, TheAgentsStartUpScreenReadsThroughTheEmulator) {
    const std::filesystem::path agent = std::filesystem::path(CORVANE_AGENTS_BIN) / "claude";
    if (!std::filesystem::exists(agent))
        GTEST_SKIP() << "the agent's program is not installed at " << agent;
    QTemporaryDir home;
    RealTerminal claude(agent, {"claude"}, baseEnvironment(home.path().toStdString()), 100, 30);
    ASSERT_TRUE(claude.waitFor("Welcome to")) << claude.screen.text();
    // It asks for the background colour and the device attributes; both were answered.
    claude.waitFor(std::nullopt);
    // answers holds every reply of the screen in one string, so these look for how a reply begins,
    // whatever stands around it.
    EXPECT_NE(claude.answers.find("\x1b]11;rgb:"), std::string::npos);
    EXPECT_NE(claude.answers.find("\x1b[?"), std::string::npos);
}

} // namespace
} // namespace corvane::ui
