/*
 * Drives a TerminalConnection through a recording execution and hand-advanced timers, so what
 * reaches the program, and in which order, is compared as a plain list of strings. Connected wires
 * the connection to its fakes: typed input, sizes, OSC payloads and links go in through the
 * connection, and the outcome collects in the execution's calls and in Connected's own vectors. A
 * size that is still settling goes out only when a test advances the time or types.
 */
#include "CorvaneUI/Terminal/TerminalConnection.h"
#include "Terminal/ManualTimers.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

// An execution that records each call and completes it when the test says so (or at once).
class FakeExecution : public TerminalExecution {
public:
    // The call is recorded when it starts, not when it completes, so a held call is already in the
    // list.
    void send(std::string bytes, std::function<void()> done) override {
        calls.push_back("send " + bytes);
        finish(std::move(done));
    }
    void resize(int columns, int rows, std::function<void()> done) override {
        calls.push_back("resize " + std::to_string(columns) + "x" + std::to_string(rows));
        finish(std::move(done));
    }
    void leaveHistory(std::function<void()> done) override {
        calls.push_back("leave");
        finish(std::move(done));
    }
    void finish(std::function<void()> done) {
        if (holding)
            held.push_back(std::move(done));
        else
            done();
    }
    // Completes the oldest held call; there must be one, as front() of an empty vector is
    // undefined. The callback leaves the vector before it runs because it may start the next call,
    // which pushes onto held again.
    void release() {
        auto first = std::move(held.front());
        held.erase(held.begin());
        first();
    }

    bool holding = false;
    std::vector<std::string> calls;
    std::vector<std::function<void()>> held;
};

// Answers at once that the program does not track the mouse and records nothing, so a "leave" in
// the calls list can only come from the execution.
class QuietHistory : public HostedHistory {
public:
    void programTracksMouse(std::function<void(std::optional<bool>)> answer) override {
        answer(false);
    }
    void scrollHistory(int, std::function<void()> done) override { done(); }
    void leaveHistory(std::function<void()> done) override { done(); }
};

// The callbacks capture this, so an instance must stay where it was built: a copy's connection
// would still write to the first one's vectors.
struct Connected {
    testing::ManualTimers time;
    std::shared_ptr<FakeExecution> execution = std::make_shared<FakeExecution>();
    std::shared_ptr<HostedScroll> hosted;
    bool allowed = true;
    bool refuses = false;
    std::vector<std::string> clipboard;
    std::vector<std::size_t> copies;
    std::vector<std::string> openedByDefault;
    bool linkNoted = false;
    std::function<bool(const std::string &)> ownerLinks;
    std::shared_ptr<TerminalConnection> connection;

    // Without hostedHistory, hosted stays null and the connection has no history to leave before
    // typing.
    explicit Connected(bool hostedHistory = false) {
        if (hostedHistory)
            hosted = std::make_shared<HostedScroll>(
                std::make_shared<QuietHistory>(), time.timers, [] { return 10.0; }, nullptr);
        TerminalConnection::Settings settings;
        settings.writeClipboard = [this](const std::string &text) { clipboard.push_back(text); };
        settings.mayCopy = [this] { return allowed; };
        settings.onCopy = [this](std::size_t characters) { copies.push_back(characters); };
        settings.openLinkByDefault = [this](const std::string &link) {
            openedByDefault.push_back(link);
        };
        connection = std::make_shared<TerminalConnection>(execution, hosted, time.timers, settings);
        // openLink answers false while ownerLinks is empty, which passes the link on to
        // openLinkByDefault; calling the empty function instead would throw.
        connection->attach(
            {.refusesInput = [this] { return refuses; },
             .noteLinkRequested = [this] { linkNoted = true; },
             .openLink = [this](const std::string &link) { return ownerLinks && ownerLinks(link); },
             .applySize = nullptr});
    }
};

TEST(TerminalConnection, SettlesABurstOfSizesIntoOneResize) {
    Connected c;
    c.connection->sizeChanged(80, 24);
    c.time.advance(std::chrono::milliseconds(20));
    // Each new size restarts the wait. The last one comes at 40 ms, so nothing has gone out at 99
    // ms and only 100x30 goes out at 100 ms; a wait counted from the first size would have fired
    // at 60 ms.
    c.connection->sizeChanged(90, 24);
    c.time.advance(std::chrono::milliseconds(20));
    c.connection->sizeChanged(100, 30);
    c.time.advance(std::chrono::milliseconds(59));
    EXPECT_TRUE(c.execution->calls.empty());
    c.time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(c.execution->calls, std::vector<std::string>{"resize 100x30"});
}

TEST(TerminalConnection, AppliesTheLatestSizeBeforeTypedInputAndNotAgainLater) {
    Connected c;
    c.connection->sizeChanged(120, 40);
    c.connection->typed("ls\r");
    // Runs past the 60 ms settling time, so a timer still armed after typing applied the size
    // would show up as a second resize.
    c.time.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(c.execution->calls, (std::vector<std::string>{"resize 120x40", "send ls\r"}));
}

// The view's screen keeps its size through a burst and takes the settled one just before the
// program is told it, also when typing applies it early.
TEST(TerminalConnection, GivesTheViewsScreenEachSettledSizeJustBeforeTheExecution) {
    Connected c;
    TerminalConnection::ViewHooks hooks;
    // Writes into the execution's list, so one comparison also covers the order between the screen
    // and the program.
    hooks.applySize = [&c](int columns, int rows) {
        c.execution->calls.push_back("screen " + std::to_string(columns) + "x" +
                                     std::to_string(rows));
    };
    // Replaces the hooks set by Connected; the ones left empty here, refusesInput among them, must
    // not keep typing from working.
    c.connection->attach(std::move(hooks));
    c.connection->sizeChanged(80, 24);
    c.time.advance(std::chrono::milliseconds(20));
    c.connection->sizeChanged(100, 30);
    c.time.advance(std::chrono::milliseconds(59));
    EXPECT_TRUE(c.execution->calls.empty());
    c.time.advance(std::chrono::milliseconds(1));
    c.connection->sizeChanged(70, 20);
    c.connection->typed("x");
    c.time.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(c.execution->calls,
              (std::vector<std::string>{"screen 100x30", "resize 100x30", "screen 70x20",
                                        "resize 70x20", "send x"}));
}

TEST(TerminalConnection, KeepsInputInOrderWhileTheExecutionIsBusy) {
    Connected c;
    c.execution->holding = true;
    c.connection->typed("a");
    c.connection->typed("b");
    c.connection->sizeChanged(10, 5);
    c.connection->typed("c");
    EXPECT_EQ(c.execution->calls, std::vector<std::string>{"send a"});
    // Each release completes one call and so starts the next; the fourth completes "send c"
    // itself. No time is advanced, so the resize is in the queue only because typing "c" put the
    // unsettled size ahead of itself.
    c.execution->release();
    c.execution->release();
    c.execution->release();
    c.execution->release();
    EXPECT_EQ(c.execution->calls,
              (std::vector<std::string>{"send a", "send b", "resize 10x5", "send c"}));
}

TEST(TerminalConnection, LeavesTheHostedHistoryBeforeTyping) {
    Connected c(true);
    c.hosted->handle(WheelEvent{2, false});
    ASSERT_TRUE(c.hosted->historyMayBeShown());
    c.connection->typed("q");
    c.connection->typed("w");
    // One "leave" for two inputs: the first typing leaves the history, and the second finds it
    // already left.
    EXPECT_EQ(c.execution->calls, (std::vector<std::string>{"leave", "send q", "send w"}));
    EXPECT_FALSE(c.hosted->historyMayBeShown());
}

TEST(TerminalConnection, DropsInputOfARefusingView) {
    Connected c;
    c.refuses = true;
    c.connection->typed("x");
    EXPECT_TRUE(c.execution->calls.empty());
}

TEST(TerminalConnection, PutsProgramCopiesOnTheClipboardOnlyWhenAllowed) {
    struct Case {
        std::string payload;
        bool allowed;
        std::vector<std::string> clipboard;
        std::vector<std::size_t> copies;
    };
    // The first text is 7 bytes but counts as 5 characters, because "e" and its combining accent
    // count as one. The others copy nothing: copying is not allowed, "?" asks for the clipboard's
    // content, and "p" names another selection than "c".
    const std::vector<Case> cases{
        {"c;ZcyBIGJpcw==", true, {"e\xcc\x81 bis"}, {5}},
        {"c;aGk=", false, {}, {}},
        {"c;?", true, {}, {}},
        {"p;aGk=", true, {}, {}},
    };
    for (const Case &test : cases) {
        Connected c;
        c.allowed = test.allowed;
        c.connection->osc(52, test.payload);
        // A payload that would copy under code 52 must do nothing under another code, so it adds
        // to no row's expected result.
        c.connection->osc(2, "c;aGk=");
        EXPECT_EQ(c.clipboard, test.clipboard) << test.payload;
        EXPECT_EQ(c.copies, test.copies) << test.payload;
        EXPECT_TRUE(c.execution->calls.empty()) << "a program never hears back";
    }
}

TEST(TerminalConnection, OpensLinksThroughTheOwnerFirst) {
    Connected c;
    c.connection->openLink("https://a.example/x");
    EXPECT_TRUE(c.linkNoted);
    EXPECT_EQ(c.openedByDefault, std::vector<std::string>{"https://a.example/x"});
    c.ownerLinks = [](const std::string &) { return true; };
    c.connection->openLink("https://b.example/");
    EXPECT_EQ(c.openedByDefault.size(), 1u);
}

TEST(TerminalConnection, TakesNothingAfterItFinished) {
    Connected c;
    // Leaves a size waiting, so finishing has to drop the pending resize as well as the later
    // input.
    c.connection->sizeChanged(10, 10);
    c.connection->finish();
    c.connection->typed("late");
    c.time.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(c.execution->calls.empty());
}

} // namespace
} // namespace corvane::ui
