#include "CorvaneCore/Execution/HostedViewer.h"
#include "CorvaneCore/Execution/HostedViewerOutput.h"

#include "Support/TmuxFixture.h"
#include "TerminalFixture.h"

#include "model/Uuid.h"

#include <atomic>
#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

const ExecutionID viewedExecution(*Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));

// Everything the buffer received so far, taken as a consumer would.
std::string drained(OutputBuffer &buffer, std::string &seen) {
    while (true) {
        auto taken = buffer.take();
        auto *block = std::get_if<Bytes>(&taken);
        if (!block) {
            return seen;
        }
        seen.append(block->begin(), block->end());
    }
}

class HostedViewerTest : public TmuxFixture {};

} // namespace

TEST(HostedViewerNames, ViewSessionsAndTheResetSequence) {
    EXPECT_EQ(HostedViewer::viewSessionName(viewedExecution, 1), "corvane-view-0a1b2c3d-1");
    EXPECT_EQ(HostedViewer::viewSessionName(viewedExecution, 12), "corvane-view-0a1b2c3d-12");
    EXPECT_EQ(HostedViewer::viewReset(), (Bytes{0x18, 0x1B, 0x63}));
}

TEST(HostedViewerEnvironment, SetsTheExecutionOverAnyInheritedOne) {
    const auto list = HostedViewer::environmentList(
        {{"PATH", "/usr/bin"}, {"CORVANE_EXECUTION_ID", "stale"}, {"EMPTY", ""}}, viewedExecution);
    EXPECT_EQ(list,
              (std::vector<std::string>{"CORVANE_EXECUTION_ID=0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
                                        "EMPTY=", "PATH=/usr/bin"}));
}

TEST(HostedViewerDelay, GrowsByAFifthOfASecondPerEndingInARow) {
    EXPECT_EQ(HostedViewer::reattachDelay(1), std::chrono::milliseconds(200));
    EXPECT_EQ(HostedViewer::reattachDelay(5), std::chrono::milliseconds(1000));
    EXPECT_EQ(HostedViewer::reattachDelay(0), std::chrono::milliseconds(0));
}

TEST_F(HostedViewerTest, ShowsTheSessionsScreenAndEndsWithoutEndingTheSession) {
    const std::string session = TmuxServer::sessionName(viewedExecution);
    server->createSession(session, folder,
                          {"/bin/sh", "-c", "echo held-screen-text; exec sleep 60"}, {}, 80, 24);

    HostedViewer::Program program{server->executable(),
                                  server->attachArguments(session),
                                  {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}},
                                  false};
    auto buffer = std::make_shared<OutputBuffer>(4 << 20, 1 << 20);
    std::atomic<int> pieces = 0;
    std::mutex lock;
    std::condition_variable ended;
    std::optional<std::weak_ptr<PseudoTerminal>> endedViewer;

    auto viewer = HostedViewer::spawn(
        program, HostedViewer::environmentList(program.environment, viewedExecution), folder, 100,
        30);
    HostedViewer::start(
        viewer, buffer, [&] { ++pieces; },
        [&](std::weak_ptr<PseudoTerminal> which) {
            std::lock_guard guard(lock);
            endedViewer = which;
            ended.notify_all();
        });

    std::string seen;
    ASSERT_TRUE(eventually(
        [&] { return drained(*buffer, seen).find("held-screen-text") != std::string::npos; }));
    EXPECT_GT(pieces.load(), 0);
    // The client took the terminal's size.
    EXPECT_TRUE(eventually([&] { return display(session, "#{client_width}") == "100"; }));

    viewer->signal(SIGKILL);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(ended.wait_for(guard, patience, [&] { return endedViewer.has_value(); }));
    }
    EXPECT_EQ(endedViewer->lock(), viewer);
    EXPECT_EQ(server->presence(session), TmuxServer::Presence::present());
    viewer->close();
}

// The line a client prints as it goes is told from a pane's own output that only looks alike.
TEST(HostedViewer, FindsTheLineAClientPrintsAsItGoes) {
    const struct {
        std::string output;
        std::optional<std::size_t> start;
    } cases[] = {
        {"[server exited unexpectedly]\r\n", 0},
        {"\x1b[?25h\x1b[?2026l[server exited unexpectedly]\r\n", 14},
        {"screen\r\n[exited]\n", 8},
        {"[detached (from session cv-1)]\r\n", 0},
        {"[lost tty]\r\n", 0},
        {"[server exited unexpectedly]", std::nullopt},
        {"[server exited unexpectedly]\r\nmore", std::nullopt},
        {"[done]\r\n", std::nullopt},
        {"[exited] twice\r\n", std::nullopt},
        {"\x1b[exited]\r\n", std::nullopt},
        {"[exi\tted]\r\n", std::nullopt},
        {"exited]\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(HostedViewerOutput::goingLineStart(Bytes(c.output.begin(), c.output.end())),
                  c.start);
    }
}

// What tmux 3.3a writes to its client's terminal as the client goes (24 rows, xterm-256color):
// the scroll region, attributes and keypad reset, the screen cleared, the cursor and the
// mouse, focus and key modes restored, out of the alternate screen and the title restored.
const std::string restore = "\x1b[1;24r\x1b(B\x1b[m\x1b[?1l\x1b>\x1b[H\x1b[2J\x1b[?12l"
                            "\x1b[?25h\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1005l"
                            "\x1b[?7727l\x1b[?1004l\x1b[?1049l\x1b[23;0;0t";
// A client whose terminal's buffer stays full gives up writing: its restore may lack its way out
// of the alternate screen, and its line its end.
const std::string restoreCut = restore.substr(0, restore.find("\x1b[?1004l"));

// Piece by piece, what a viewer puts on the screen ("<reset>" where the terminal is reset
// first) up to its ending, which drops whatever was still kept back.
TEST(HostedViewerOutput, KeepsTheLastScreenUntilAViewerDrawsAndLeavesOffAClientsGoing) {
    const std::string drawn = "\x1b[?1049h\x1b[H\x1b[2Jlast words";
    const std::string screen = drawn + "\x1b[2;1H";
    const std::string waited(HostedViewerOutput::keptBeforeDrawing + 1, 'x');
    // Control sequences that go on after a restore, a few bytes at a time.
    std::vector<std::string> trickle{screen, restore};
    trickle.insert(trickle.end(), HostedViewerOutput::keptWhileGoing, "\x1b[H");
    std::string trickled = screen + restore;
    for (std::size_t index = 0; index < HostedViewerOutput::keptWhileGoing; ++index)
        trickled += "\x1b[H";
    // tmux writes the restore a sequence at a time, so a read may end after any of them. What
    // comes before the screen is erased may be the session's own and goes on; nothing from the
    // erase on reaches the screen.
    std::vector<std::string> restoreRead{screen};
    for (std::size_t at = 0; at < restore.size();) {
        const std::size_t next = std::min(restore.find('\x1b', at + 1), restore.size());
        restoreRead.push_back(restore.substr(at, next - at));
        at = next;
    }
    std::vector<std::string> restoreReadAndLine = restoreRead;
    restoreReadAndLine.push_back("[server exited]\r\n");
    const std::string restoreUpToTheCursor = restore.substr(0, restore.find("\x1b[?1000l"));
    const std::string beforeTheErase = screen + restore.substr(0, restore.find("\x1b[2J"));
    // What tmux 3.3a writes first to a client that attaches.
    const std::string attach =
        "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[H\x1b[2J\x1b[?12l\x1b[?25h"
        "\x1b[?1000l\x1b(B\x1b[m\x1b[?2004l\x1b[1;1H\x1b[1;24r\x1b[>c\x1b[>q";
    const struct {
        const char *name;
        bool redraws;
        std::vector<std::string> pieces;
        std::string shown;
    } cases[] = {
        {"its server shuts down", false, {screen, restore + "[server exited]\r\n"}, screen},
        {"the restore read a sequence at a time", false, restoreReadAndLine, beforeTheErase},
        {"a viewer that goes partway through the restore",
         false,
         {screen, restoreUpToTheCursor},
         screen},
        {"a clear the session writes last, then more",
         false,
         {screen, "\x1b[H\x1b[2J", "prompt"},
         screen + "\x1b[H\x1b[2Jprompt"},
        // A viewer that goes on: what tmux sends last reaches the screen with nothing after it.
        {"a clear the session writes last",
         false,
         {screen, "\x1b[H\x1b[2J"},
         screen + "\x1b[H\x1b[2J"},
        {"an attach to a blank pane",
         false,
         {attach, "\x1b[?2026h\x1b[K\r\n\x1b[K"},
         attach + "\x1b[?2026h\x1b[K\r\n\x1b[K"},
        {"a clear after the keypad's way back, then more",
         false,
         {screen, "\x1b[?1l\x1b>\x1b[H\x1b[2J", "prompt"},
         screen + "\x1b[?1l\x1b>\x1b[H\x1b[2Jprompt"},
        {"the restore and the line apart", false, {screen, restore, "[exited]\r\n"}, screen},
        {"a last redraw before the restore",
         false,
         {screen + "status\x1b(B\x1b[m\x1b[?25h\x1b[2;1H" + restore +
          "[detached (from session cv-1)]\r\n"},
         screen + "status"},
        {"the server killed", false, {screen, "[server exited unexpectedly]\r\n"}, screen},
        {"a going cut short", false, {screen, restoreCut + "[server exited]"}, screen},
        {"a going cut short, its line read apart",
         false,
         {screen, restoreCut, "[server exited]", "\r", "\n"},
         screen},
        {"a going read apart inside its line",
         false,
         {screen, restore + "[server ex", "ited]\r\n"},
         screen},
        {"a detaching read apart inside its line",
         false,
         {screen, restoreCut + "[detached (from ses", "sion cv-1)]\r\n"},
         screen},
        {"a restore then words in brackets the viewer goes on with",
         false,
         {screen, restore + "[ser", "vice up]"},
         screen + restore + "[service up]"},
        {"the session's own words that begin like a going",
         false,
         {screen, "a [server ex", "amples]\r\n"},
         screen + "a [server examples]\r\n"},
        {"a line that only looks like a going, then more",
         false,
         {screen, "[exited]", " and more\r\n"},
         screen + "[exited] and more\r\n"},
        {"an attach that draws and goes cut short",
         true,
         {screen + restoreCut + "[server exited]"},
         "<reset>" + drawn},
        {"a restore the viewer goes on after",
         false,
         {screen, restore, "more"},
         screen + restore + "more"},
        {"controls that go on after a restore", false, trickle, trickled},
        {"a pane's own way out of the alternate screen, amid text",
         false,
         {"a\x1b[?1049lb", "\x1b[?47lc"},
         "a\x1b[?1049lb\x1b[?47lc"},
        {"an unfinished sequence", false, {"a\x1b[?1049"}, "a\x1b[?1049"},
        {"plain text of a first viewer", false, {"plain"}, "plain"},
        {"an attach that finds no server", true, {"no server running on /r/tmux.sock\r\n"}, ""},
        {"an attach that finds no session", true, {"can't find ", "session: =cv-1\r\n"}, ""},
        {"an attach that draws", true, {screen}, "<reset>" + screen},
        {"words before the drawing", true, {"note\r\n", screen}, "<reset>note\r\n" + screen},
        {"an attach that goes before it draws anything",
         true,
         {"\x1b[?1049h\x1b[H\x1b[2J" + restore + "[server exited]\r\n"},
         ""},
        {"an attach that draws and goes at once",
         true,
         {screen + restore + "[exited]\r\n"},
         "<reset>" + drawn},
        {"no drawing for long", true, {waited}, "<reset>" + waited},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HostedViewerOutput output(c.redraws);
        std::string shown;
        for (const auto &piece : c.pieces) {
            auto passed = output.pass(Bytes(piece.begin(), piece.end()));
            if (passed.resetsFirst)
                shown += "<reset>";
            shown.append(passed.bytes.begin(), passed.bytes.end());
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// The restore is told by where it stands: a whole run of control sequences that leaves the
// alternate screen and ends the output, or ends where the client's line begins.
TEST(HostedViewerOutput, FindsWhereAClientsGoingBegins) {
    const struct {
        std::string output;
        std::optional<std::size_t> start;
    } cases[] = {
        {"text" + restore, 4},
        {"text" + restore + "[server exited]\r\n", 4},
        {"text\r\n" + restore, 6},
        {restore + "tail", std::nullopt},
        {"text\x1b[?1049l" + restore.substr(0, 9), std::nullopt},
        {"text\x1b[2J\x1b[H", std::nullopt},
        {"text[exited]\r\n", 4},
        {"text" + restoreCut + "[server exited]\r\n", 4},
        {"text\x1b[H\x1b[2J[server exited]\r\n", 4},
        {"text\x1b]0;title\x07\x1b[?1049l", 4},
        {"text\x1b[?1049", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(HostedViewerOutput::goingStart(Bytes(c.output.begin(), c.output.end())), c.start);
    }
}

TEST_F(HostedViewerTest, AViewerNobodyKeepsIsReleasedAndReportsNoEnding) {
    const std::string session = TmuxServer::sessionName(viewedExecution);
    server->createSession(session, folder, {"/bin/sh", "-c", "exec sleep 60"}, {}, 80, 24);
    HostedViewer::Program program{server->executable(),
                                  server->attachArguments(session),
                                  {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}},
                                  false};
    auto buffer = std::make_shared<OutputBuffer>(4 << 20, 1 << 20);
    std::atomic<bool> endedAfterRelease = false;
    pid_t pid = 0;
    {
        auto viewer = HostedViewer::spawn(
            program, HostedViewer::environmentList(program.environment, viewedExecution), folder,
            80, 24);
        pid = viewer->pid();
        HostedViewer::start(viewer, buffer, nullptr,
                            [&](std::weak_ptr<PseudoTerminal>) { endedAfterRelease = true; });
        ASSERT_TRUE(eventually([&] { return display(session, "#{session_attached}") == "1"; }));
    }
    // The handlers held the viewer weakly: letting go of it hung up the client, which is
    // collected once it has ended.
    EXPECT_TRUE(eventuallyTrue([&] { return isGone(pid); }));
    EXPECT_TRUE(eventually([&] { return display(session, "#{session_attached}") == "0"; }));
    EXPECT_FALSE(endedAfterRelease.load());
}
