/*
 * Covers typing, pasting, scrolling and mouse detection in tmux panes. The first tests give
 * TmuxServer a recording runner with canned results and compare the exact argument lists; the
 * fixture tests drive a real tmux and poll, since programs in a pane start and print in their own
 * time. In those, a session is created first, then its pane is looked up, and the pane's identity
 * is the target of the input.
 */
#include "Support/TmuxFixture.h"
#include "TestText.h"

#include <fstream>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using corvane::testing::fileText;

using TmuxInputTest = TmuxFixture;

std::vector<std::size_t> sizesOf(const std::vector<std::string> &pieces) {
    std::vector<std::size_t> sizes;
    for (const auto &piece : pieces) {
        sizes.push_back(piece.size());
    }
    return sizes;
}

} // namespace

// The limit counts bytes, 8192 to a piece. After 8191 letters a two-byte character would end at
// 8193, so the cut moves back and the pieces are 8191 and 2 bytes long. Empty text still gives one
// empty piece, and the pieces joined must equal the input.
TEST(TmuxPastePieces, CutBetweenCharactersAtTheLimit) {
    const std::string twoByte = "\u00e9";
    const struct {
        std::string text;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"", {0}},
        {std::string(8192, 'a'), {8192}},
        {std::string(8193, 'a'), {8192, 1}},
        {std::string(8191, 'a') + twoByte, {8191, 2}},
        // "e" and a combining accent are one character and never part.
        {std::string(8191, 'a') + "e\u0301", {8191, 3}},
    };
    for (const auto &item : cases) {
        const auto pieces = TmuxServer::pieces(item.text);
        EXPECT_EQ(sizesOf(pieces), item.sizes);
        std::string joined;
        for (const auto &piece : pieces) {
            joined += piece;
        }
        EXPECT_EQ(joined, item.text);
    }
}

TEST(TmuxPaste, EmptyTextIsPastedWithoutAskingTmux) {
    // Every command would fail here, so a true answer can only come from running none.
    auto runner = std::make_shared<RecordingRunner>([](const Command &) { return resultOf(1); });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    EXPECT_TRUE(server.paste("", "%1"));
    EXPECT_TRUE(runner->operations().empty());
}

TEST(TmuxPaste, DeletesTheBufferAndStopsAtTheFirstRefusal) {
    int setBuffers = 0;
    auto runner = std::make_shared<RecordingRunner>([&](const Command &command) {
        // Five arguments that choose the server and its settings come first, so the command's name
        // is at index 5. In the recorded operations it is at index 0.
        if (command.arguments[5] == "set-buffer") {
            return resultOf(++setBuffers == 2 ? 1 : 0, "", "refused");
        }
        return resultOf(0);
    });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    // The text has 9001 bytes: the first piece takes 8192 letters, the second the other 808 and
    // the semicolon. Its append is refused, so nothing is pasted, but the half-filled buffer still
    // has to be deleted.
    EXPECT_FALSE(server.paste(std::string(9000, 'a') + ";", "%1"));
    const auto operations = runner->operations();
    ASSERT_EQ(operations.size(), 3u);
    const std::string buffer = operations[0][2];
    EXPECT_TRUE(buffer.starts_with("cv-paste-"));
    EXPECT_EQ(buffer.size(), 17u);
    EXPECT_EQ(operations[1][1], "-a");
    // tmux reads a semicolon at the end of an argument as the end of the command, hence the
    // backslash.
    EXPECT_EQ(operations[1][5], std::string(808, 'a') + "\\;");
    EXPECT_EQ(operations[2], (std::vector<std::string>{"delete-buffer", "-b", buffer}));
}

TEST(TmuxInput, RunsNothingForNoKeysNoTextOrNoScroll) {
    auto runner = std::make_shared<RecordingRunner>([](const Command &) { return resultOf(0); });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    EXPECT_TRUE(server.sendKeys({}, "%1"));
    EXPECT_TRUE(server.sendLiterally("", "%1"));
    server.scrollHistory("cv-a", 0);
    EXPECT_TRUE(runner->commands().empty());

    server.sendKeys({TerminalKey::down, TerminalKey::up, TerminalKey::enter, TerminalKey::space,
                     TerminalKey::escape},
                    "%1");
    server.sendLiterally("ls; echo;", "%1");
    // A negative count becomes scroll-down with its absolute value, and no command to enter copy
    // mode goes before it.
    server.scrollHistory("cv-a", -3);
    EXPECT_EQ(runner->operations(),
              (std::vector<std::vector<std::string>>{
                  {"send-keys", "-t", "%1", "Down", "Up", "Enter", "Space", "Escape"},
                  {"send-keys", "-l", "-t", "%1", "--", "ls; echo\\;"},
                  {"send-keys", "-t", "=cv-a:", "-X", "-N", "3", "scroll-down"}}));
}

// Each line holds a pane, its process and a dead flag. The first lacks the percent sign and the
// second has no numeric process, so %3 is the first usable pane. Asking for process 20 picks %4
// and reports it dead; 30 matches no line.
TEST(TmuxPaneID, PassesOverLinesThatAreNotPanesAndPanesOfOtherProcesses) {
    auto runner = std::make_shared<RecordingRunner>(
        [](const Command &) { return resultOf(0, "1\t10\t0\n%2\tx\t0\n%3\t10\t0\n%4\t20\t1\n"); });
    const TmuxServer server("/usr/bin/tmux", "/s.sock", "/s.conf", runner);
    EXPECT_EQ(server.paneID("cv-a"), (TmuxServer::PaneID{"%3", false}));
    EXPECT_EQ(server.paneID("cv-a", 20), (TmuxServer::PaneID{"%4", true}));
    EXPECT_FALSE(server.paneID("cv-a", 30));
}

TEST_F(TmuxInputTest, TypesKeysAndTextIntoAPaneAndCapturesItsScreen) {
    server->createSession("cv-a", folder, {"/bin/cat"}, {}, 80, 24);
    const auto pane = server->paneID("cv-a");
    ASSERT_TRUE(pane);
    EXPECT_TRUE(pane->identity.starts_with("%"));
    EXPECT_FALSE(pane->isDead);

    // The format must arrive unexpanded and both semicolons must survive, the last one included.
    EXPECT_TRUE(server->sendLiterally("echo #{pane_id} a;b;", pane->identity));
    EXPECT_TRUE(server->sendKeys({TerminalKey::enter}, pane->identity));
    // cat echoes the line once as typed and once as its output.
    std::string screen;
    EXPECT_TRUE(eventually([&] {
        screen = server->capture(pane->identity).value_or("");
        return screen.starts_with("echo #{pane_id} a;b;\necho #{pane_id} a;b;\n");
    })) << screen;
    EXPECT_FALSE(server->capture("%999"));
    EXPECT_FALSE(server->sendLiterally("x", "%999"));
}

TEST_F(TmuxInputTest, PastesLongTextInPiecesAndLeavesNoBuffer) {
    std::string text;
    // Each round adds 19 bytes, as the accented letter takes two, so the text ends at 20007 bytes
    // and needs more than two pieces.
    while (text.size() < 20000) {
        text += "line \u00e9 with; #{x} ";
    }
    const auto out = folder / "pasted";
    // Raw mode stops the terminal from changing line ends or waiting for whole lines. The ready
    // file is made only after stty has run, and head stops at the exact byte count.
    server->createSession(
        "cv-a", folder,
        {"/bin/sh", "-c",
         "stty raw -echo; : > ready; exec head -c " + std::to_string(text.size()) + " > pasted"},
        {}, 80, 24);
    const auto pane = server->paneID("cv-a");
    ASSERT_TRUE(pane);
    // The terminal must be raw before the text arrives.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "ready"); }));
    EXPECT_TRUE(server->paste(text, pane->identity));
    EXPECT_TRUE(eventually([&] { return fileText(out).size() == text.size(); }));
    EXPECT_EQ(fileText(out), text);
    EXPECT_EQ(server->run({"list-buffers"}).outputText(), "");
}

TEST_F(TmuxInputTest, ScrollsTheHistoryInCopyModeAndLeavesIt) {
    server->createSession("cv-a", folder, {"/bin/sh", "-c", "seq 1 200; exec sleep 30"}, {}, 80,
                          24);
    // Scrolling back needs lines above the screen, so the output of seq must have passed the 24
    // rows first.
    ASSERT_TRUE(eventually([&] { return display("cv-a", "#{history_size}") != "0"; }));

    server->scrollHistory("cv-a", -5);
    EXPECT_EQ(display("cv-a", "#{pane_in_mode}"), "0") << "scrolling forward never enters";

    server->scrollHistory("cv-a", 10);
    EXPECT_EQ(display("cv-a", "#{pane_in_mode}"), "1");
    EXPECT_EQ(display("cv-a", "#{scroll_position}"), "10");
    // The position counts lines back from the bottom, so 10 less 4 leaves 6.
    server->scrollHistory("cv-a", -4);
    EXPECT_EQ(display("cv-a", "#{scroll_position}"), "6");

    server->leaveHistory("cv-a");
    EXPECT_EQ(display("cv-a", "#{pane_in_mode}"), "0");
}

TEST_F(TmuxInputTest, TellsWhetherTheProgramTracksTheMouse) {
    server->createSession("cv-mouse", folder,
                          {"/bin/sh", "-c", "printf '\\033[?1000h'; exec sleep 30"}, {}, 80, 24);
    server->createSession("cv-plain", folder, {"/bin/sleep", "30"}, {}, 80, 24);
    // Polled because the shell may not have printed the sequence that turns mouse tracking on yet.
    EXPECT_TRUE(eventually([&] { return server->programTracksMouse("cv-mouse") == true; }));
    EXPECT_EQ(server->programTracksMouse("cv-plain"), false);
    // A missing session gives no answer, which differs from the false of a program that ignores
    // the mouse.
    EXPECT_EQ(server->programTracksMouse("cv-missing"), std::nullopt);
}
