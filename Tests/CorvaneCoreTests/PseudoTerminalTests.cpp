/*
 * Runs real child programs under PseudoTerminal and checks what comes back through its callbacks.
 * Most tests build a terminal, hand it to a TerminalRecorder through start, drive it with calls
 * such as write, resize, signal, drop or close, and then block on the recorder's waits. The end of
 * the output and the ending of the child are separate reports, and either may come first. Checks
 * that something did not happen, or happened just once, come after settle. Because the children
 * are real processes, many tests also check that the pid was collected.
 */
#include "CorvaneCore/System/PseudoTerminal.h"

#include "TerminalFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using Ending = PseudoTerminal::Ending;

namespace {

// The child runs from construction on, not from start: tests read its pid, or wait for its exit,
// before they call start. The first "sh" is the program's own name, so the script is what follows
// "-c".
std::unique_ptr<PseudoTerminal> shell(const std::string &script,
                                      const std::filesystem::path &folder, int columns = 80,
                                      int rows = 24, bool pipes = false, bool raw = false) {
    return std::make_unique<PseudoTerminal>("/bin/sh", std::vector<std::string>{"sh", "-c", script},
                                            plainEnvironment(), folder, columns, rows, pipes, raw);
}

// Splits at any whitespace, which also removes the carriage return a terminal puts before each
// newline: "30 100\r\n" gives the words "30" and "100".
std::vector<std::string> words(const std::string &text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;)
        result.push_back(word);
    return result;
}

// Compares whole words, because a substring search would find "echo" inside "-echo" and "echoe"
// and so could not tell a flag that is on from one that is off.
bool hasWord(const std::string &text, const std::string &word) {
    auto all = words(text);
    return std::find(all.begin(), all.end(), word) != all.end();
}

} // namespace

TEST(PseudoTerminalTest, ReportsOutputThenEndOfOutputAndExitAndLeavesNoZombie) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    auto terminal = shell("printf hello; exit 3", folder.path());
    pid_t pid = terminal->pid();
    recorder.start(*terminal);

    // The end of the output comes from the terminal and the ending from the process, so having one
    // says nothing yet about the other; both are awaited before anything is compared.
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(recorder.waitForEnding());
    EXPECT_EQ(recorder.output(), "hello");
    EXPECT_EQ(recorder.ending(), Ending::exited(3));
    // The counts are taken after settling, so that a second report arriving late would still be
    // seen.
    terminal->settle();
    EXPECT_EQ(recorder.ends(), 1);
    EXPECT_EQ(recorder.endings().size(), 1u);
    EXPECT_TRUE(isCollected(pid));
}

TEST(PseudoTerminalTest, ReportsHowTheChildEnded) {
    TemporaryFolder folder;
    struct Case {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::filesystem::path directory;
        Ending ending;
    };
    // Covers a normal exit, a missing working directory, a missing program and a death by signal.
    // The two failures that happen before the program runs arrive as exit codes, 125 and 127, and
    // not as exceptions from the constructor. In the last case $$ is the shell's own pid, so the
    // shell kills itself.
    const Case cases[] = {
        {"/bin/sh", {"sh", "-c", "exit 0"}, folder.path(), Ending::exited(0)},
        {"/bin/sh", {"sh", "-c", "exit 0"}, folder.path() / "missing", Ending::exited(125)},
        {folder.path() / "no-such-program", {"x"}, folder.path(), Ending::exited(127)},
        {"/bin/sh", {"sh", "-c", "kill -TERM $$"}, folder.path(), Ending::signalled(SIGTERM)},
    };
    for (const Case &c : cases) {
        TerminalRecorder recorder;
        PseudoTerminal terminal(c.executable, c.arguments, plainEnvironment(), c.directory, 80, 24,
                                false, false);
        recorder.start(terminal);
        ASSERT_TRUE(recorder.waitForEnding()) << c.executable << " in " << c.directory;
        EXPECT_EQ(recorder.ending(), c.ending) << c.executable << " in " << c.directory;
        EXPECT_TRUE(isCollected(terminal.pid()));
    }
}

// In cooked mode each line shows up twice: "ping\n" is first echoed by the terminal as "ping\r\n",
// and then cat's copy of it comes out as "ping\r\n" again.
TEST(PseudoTerminalTest, EchoesInputAndHandsItToTheProgram) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    PseudoTerminal terminal("/bin/cat", {"cat"}, plainEnvironment(), folder.path(), 80, 24, false,
                            false);
    // Written before the start: it waits, or is taken at once, and is never lost.
    terminal.write(bytesOf("early\n"));
    recorder.start(terminal);
    ASSERT_TRUE(recorder.waitForOutput("early\r\nearly\r\n"));

    terminal.write(bytesOf("ping\n"));
    ASSERT_TRUE(recorder.waitForOutput("ping\r\nping\r\n"));
    // Byte 4 is the terminal's end-of-file character. Typed at the start of a line it makes cat's
    // read return nothing, so cat exits with 0; nothing is closed or killed for that.
    terminal.write(bytesOf("\x04"));
    ASSERT_TRUE(recorder.waitForEnding());
    EXPECT_EQ(recorder.ending(), Ending::exited(0));
}

TEST(PseudoTerminalTest, SetsAndClampsTheWindowSize) {
    TemporaryFolder folder;
    struct Case {
        int columns, rows;
        std::string expected;
    };
    // The expected text has the rows first, as stty prints them, so 100 columns and 30 rows read
    // "30 100". Both values are clamped to 0 through 65535: -5 columns become 0 and 70000 rows
    // become 65535, which reads "65535 0".
    const Case cases[] = {{100, 30, "30 100"}, {-5, 70000, "65535 0"}, {65535, 0, "0 65535"}};
    for (const Case &c : cases) {
        TerminalRecorder recorder;
        auto terminal = shell("stty size", folder.path(), c.columns, c.rows);
        recorder.start(*terminal);
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(words(recorder.output()), words(c.expected)) << c.columns << "x" << c.rows;
    }

    // The same sizes again, this time set on a running terminal that began at 80 by 24. The read
    // keeps stty from running until a line arrives.
    for (const Case &c : cases) {
        TerminalRecorder recorder;
        auto terminal = shell("read x; stty size", folder.path());
        recorder.start(*terminal);
        // Queued in order: the size is set before the line reaches the program.
        terminal->resize(c.columns, c.rows);
        terminal->write(bytesOf("\n"));
        ASSERT_TRUE(recorder.waitForEnd());
        // The echo of the empty line comes before the size in the output; it is only whitespace,
        // so splitting into words drops it.
        EXPECT_EQ(words(recorder.output()), words(c.expected)) << c.columns << "x" << c.rows;
    }
}

TEST(PseudoTerminalTest, StartsRawOnlyWhenAsked) {
    TemporaryFolder folder;
    for (bool raw : {false, true}) {
        TerminalRecorder recorder;
        auto terminal = shell("stty -a", folder.path(), 80, 24, false, raw);
        recorder.start(*terminal);
        ASSERT_TRUE(recorder.waitForEnd());
        std::string settings = recorder.output();
        // stty writes a flag that is off with a leading minus, so raw mode must show "-echo" where
        // cooked mode shows "echo".
        for (const char *flag : {"echo", "icanon", "isig", "iexten", "icrnl", "ixon"})
            EXPECT_TRUE(hasWord(settings, std::string(raw ? "-" : "") + flag))
                << flag << (raw ? " raw" : " cooked") << "\n"
                << settings;
        // Output processing stays on either way.
        EXPECT_TRUE(hasWord(settings, "opost")) << settings;
    }
}

TEST(PseudoTerminalTest, PipesCarryOutputAndErrorAndTheOutputEndsOnlyWithBoth) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    // Standard output ends first. A process left behind keeps the terminal itself open, yet once
    // both pipes have ended the output has ended.
    auto holderFile = folder.path() / "holder";
    // The shell ignores the hang-up, and what it starts inherits that. It keeps the terminal as
    // descriptor 3, prints "out", closes its standard output and prints "err" 0.2 seconds later.
    // The background sleep takes descriptor 3 as its input and sends its own output to /dev/null,
    // so it holds the terminal but neither pipe. Its pid goes to the holder file.
    auto terminal =
        shell("trap '' HUP; exec 3<&0; printf out; exec 1>&-; sleep 0.2; printf err >&2; "
              "sleep 30 <&3 3<&- >/dev/null 2>&1 & echo $! >'" +
                  holderFile.string() + "'",
              folder.path(), 80, 24, true);
    // Whatever happens below, the process left behind goes with the test.
    struct Holder {
        // The pid is read from the file each time, since the file does not exist yet when this
        // object is made. A missing or empty file gives 0.
        std::filesystem::path file;
        pid_t pid() const {
            pid_t pid = 0;
            std::ifstream(file) >> pid;
            return pid;
        }
        ~Holder() {
            // Only a positive pid may be signalled: kill with 0 would hit the whole process group,
            // this test included.
            if (pid_t holder = pid(); holder > 0)
                ::kill(holder, SIGKILL);
        }
    } holder{holderFile};
    recorder.start(*terminal);
    ASSERT_TRUE(recorder.waitForEnd());
    // Signal 0 sends nothing and only asks whether the process exists. A holder that is still
    // alive shows that the end of the output came from the pipes and did not wait for the terminal
    // to close.
    ASSERT_GT(holder.pid(), 0);
    EXPECT_EQ(::kill(holder.pid(), 0), 0) << "the output ended only with the terminal";
    ASSERT_TRUE(recorder.waitForEnding());
    // The pause between the two prints fixes the order in which the pipes deliver, so the joined
    // text is predictable.
    EXPECT_EQ(recorder.outputAtEnd(), "outerr");
    EXPECT_EQ(recorder.ending(), Ending::exited(0));
}

TEST(PseudoTerminalTest, ChildrenInheritNoDescriptorBeyondTheStandardThree) {
    TemporaryFolder folder;
    // A descriptor of this process left open across exec, and a live terminal beside.
    int leaked = ::open("/dev/null", O_RDONLY);
    // A number below 3 would be one of the standard descriptors, and its inheritance could not be
    // told from the expected ones.
    ASSERT_GE(leaked, 3);
    TerminalRecorder beside;
    PseudoTerminal other("/bin/cat", {"cat"}, plainEnvironment(), folder.path(), 80, 24, true,
                         false);
    beside.start(other);

    for (bool pipes : {false, true}) {
        TerminalRecorder recorder;
        // $$ is the pid of the child the terminal started, so the listing shows what that child
        // holds. Both the open file above and the descriptors of the other terminal would appear
        // here as extra numbers.
        auto terminal = shell("ls /proc/$$/fd", folder.path(), 80, 24, pipes);
        recorder.start(*terminal);
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(words(recorder.output()), (std::vector<std::string>{"0", "1", "2"}))
            << (pipes ? "with pipes" : "on the terminal");
    }
    ::close(leaked);
}

TEST(PseudoTerminalTest, ReportsAChildThatEndedBeforeTheStart) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    auto terminal = shell("exit 4", folder.path());
    // Makes sure the exit has already happened when start is called, so the ending cannot depend
    // on the terminal watching the child at the moment it exits.
    waitUntilEnded(terminal->pid());
    recorder.start(*terminal);
    ASSERT_TRUE(recorder.waitForEnding());
    EXPECT_EQ(recorder.ending(), Ending::exited(4));
    EXPECT_TRUE(isCollected(terminal->pid()));
}

TEST(PseudoTerminalTest, StillReportsAChildThatClosedItsTerminalAndRanOn) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    // The exec moves all three standard descriptors off the terminal, so the output ends about 0.3
    // seconds before the process does. The ending must therefore come from the process's own exit,
    // with the end of the output reported first.
    auto terminal = shell("exec </dev/null >/dev/null 2>&1; sleep 0.3; exit 6", folder.path());
    recorder.start(*terminal);
    ASSERT_TRUE(recorder.waitForEnding());
    EXPECT_TRUE(recorder.endedBeforeEnding());
    EXPECT_EQ(recorder.ending(), Ending::exited(6));
    EXPECT_TRUE(isCollected(terminal->pid()));
}

TEST(PseudoTerminalTest, PausesReadingUntilResumed) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    // Atomic because the recorder asks for it on the terminal's thread while the test changes it
    // on its own. A true answer stops the reading after the piece just delivered.
    std::atomic<bool> pausing{true};
    recorder.pauses = [&pausing] { return pausing.load(); };
    auto terminal = shell("printf a; read x; printf b", folder.path());
    // Nothing is paused yet: this changes nothing.
    terminal->resumeReading();
    recorder.start(*terminal);
    ASSERT_TRUE(recorder.waitForOutput("a"));

    // A pause holds back reading only; the line still gets through, and the program can finish.
    terminal->write(bytesOf("\n"));
    // The program has printed its last byte and ended, but nothing more was read.
    ASSERT_TRUE(recorder.waitForEnding());
    terminal->settle();
    // The echo and the "b" are still unread in the terminal, so neither they nor the end of the
    // output have been reported, although the ending has.
    EXPECT_EQ(recorder.output(), "a");
    EXPECT_EQ(recorder.ends(), 0);

    // The rest may come in several pieces (the echo, then the program's byte): read on to the end.
    pausing = false;
    // The flag is cleared before this call; in the other order the next piece could be answered
    // with another pause and the end would not come.
    terminal->resumeReading();
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.output(), "a\r\nb");
}

// Once a child has been collected, its pid can be given to an unrelated process. Signals must
// therefore stop at the moment the ending is reported.
TEST(PseudoTerminalTest, SignalsReachOnlyTheChild) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    PseudoTerminal terminal("/bin/sleep", {"sleep", "30"}, plainEnvironment(), folder.path(), 80,
                            24, false, false);
    recorder.start(terminal);
    terminal.signal(SIGTERM);
    ASSERT_TRUE(recorder.waitForEnding());
    EXPECT_EQ(recorder.ending(), Ending::signalled(SIGTERM));
    // The ending is reported: later signals are not sent anywhere.
    terminal.signal(SIGKILL);
    terminal.settle();
    EXPECT_TRUE(isCollected(terminal.pid()));
}

TEST(PseudoTerminalTest, DropKillsAndStillReportsTheEnding) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    PseudoTerminal terminal("/bin/cat", {"cat"}, plainEnvironment(), folder.path(), 80, 24, false,
                            false);
    recorder.start(terminal);
    // The second drop and the close come after the child's fate is decided and must add nothing.
    // The whole list is compared below, so a second ending, or one that names the hang-up, would
    // fail.
    terminal.drop();
    terminal.drop();
    terminal.close();
    ASSERT_TRUE(recorder.waitForEnding());
    terminal.settle();
    EXPECT_EQ(recorder.endings(), std::vector<Ending>{Ending::signalled(SIGKILL)});
    EXPECT_TRUE(isCollected(terminal.pid()));
}

TEST(PseudoTerminalTest, CloseHangsUpActsOnceAndReportsNoEnding) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    auto terminal =
        std::make_unique<PseudoTerminal>("/bin/cat", std::vector<std::string>{"cat"},
                                         plainEnvironment(), folder.path(), 80, 24, false, false);
    pid_t pid = terminal->pid();
    recorder.start(*terminal);
    terminal->close();
    terminal->close();
    // After a close, a drop does nothing: no kill, no ending.
    terminal->drop();
    terminal->write(bytesOf("ignored\n"));
    terminal->resize(10, 10);

    siginfo_t info{};
    // Blocks until the child has died, and WNOWAIT leaves it uncollected, so that the terminal
    // still has a child to collect when it is let go. If the terminal had collected it on close,
    // this call would fail.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(info.si_code, CLD_KILLED);
    EXPECT_EQ(info.si_status, SIGHUP);
    terminal->settle();
    // Neither the ending nor an echo of "ignored" may arrive after the close.
    EXPECT_TRUE(recorder.endings().empty());
    EXPECT_EQ(recorder.output(), "");

    // The ended child was never collected by the closed terminal; letting it go collects it.
    terminal.reset();
    EXPECT_TRUE(isCollected(pid));
}

TEST(PseudoTerminalTest, LettingGoOfATerminalHangsUpAndLeavesNoChildBehind) {
    TemporaryFolder folder;
    pid_t pid;
    {
        // Neither started nor closed, so the destructor alone has to hang up.
        PseudoTerminal terminal("/bin/sleep", {"sleep", "30"}, plainEnvironment(), folder.path(),
                                80, 24, true, false);
        pid = terminal.pid();
    }
    // The hang-up ends it, and it is collected in the background.
    EXPECT_TRUE(eventuallyTrue([&] { return isGone(pid); }));
}

TEST(PseudoTerminalTest, LettingGoNeverKillsAChildThatOutlivesTheHangUp) {
    for (bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed first" : "let go without a close");
        TemporaryFolder folder;
        // The file appears only after the trap is set, so waiting for it ensures that the hang-up
        // is already ignored. An ignored signal stays ignored across exec, and exec keeps the pid,
        // so the sleep outlives the hang-up under the pid taken below.
        auto terminal = shell("trap '' HUP; touch ready; exec sleep 300", folder.path());
        const pid_t pid = terminal->pid();
        ASSERT_TRUE(
            eventuallyTrue([&] { return std::filesystem::exists(folder.path() / "ready"); }));
        // Covers both orders, because the hang-up comes from close in one case and from the
        // destructor in the other.
        if (closedFirst) {
            terminal->close();
            terminal->settle();
        }
        terminal.reset();
        // Neither killed nor waited for: only a stop's escalation may end it.
        EXPECT_TRUE(isRunning(pid));

        ::kill(pid, SIGTERM);
        EXPECT_TRUE(eventuallyTrue([&] { return isGone(pid); }))
            << "the child is collected once it ends";
    }
}

TEST(PseudoTerminalTest, LettingGoInsideItsOwnCallbackIsSafe) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    auto terminal =
        std::make_shared<PseudoTerminal>("/bin/sh", std::vector<std::string>{"sh", "-c", "exit 2"},
                                         plainEnvironment(), folder.path(), 80, 24, false, false);
    pid_t pid = terminal->pid();
    std::mutex lock;
    std::condition_variable done;
    std::optional<Ending> seen;
    // The ending callback captures its own copy of this handle, so the terminal owns a callback
    // that in turn owns the terminal. That circle opens only when the terminal drops its
    // callbacks.
    std::shared_ptr<PseudoTerminal> held = terminal;
    terminal->start([](Bytes) { return false; }, nullptr,
                    [&, held](Ending ending) mutable {
                        std::lock_guard guard(lock);
                        seen = ending;
                        done.notify_all();
                    });
    terminal.reset();
    // The callback holds the last handle until the terminal drops its callbacks.
    held.reset();
    std::unique_lock guard(lock);
    // The callback writes to local variables of this test, so the test has to wait for it before
    // returning.
    ASSERT_TRUE(done.wait_for(guard, patience, [&] { return seen.has_value(); }));
    EXPECT_EQ(seen, Ending::exited(2));
    guard.unlock();
    // A result of -1 from waitpid means there is no such child left to wait for, which counts as
    // collected too.
    EXPECT_TRUE(isCollected(pid) || ::waitpid(pid, nullptr, 0) == -1);
}

TEST(PseudoTerminalTest, SpawnFailuresCloseEverythingAndLeaveNothingRunning) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' runtime needs free descriptors of its own";
#endif
    TemporaryFolder folder;
    rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (bool pipes : {true, false}) {
        // Leave exactly one free descriptor: enough for the wake-up, not for pipes or a terminal.
        int lowestFree = ::dup(0);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        rlimit tight = saved;
        // The limit is one more than the highest number a new descriptor may get. If the lowest
        // free number is 5, a limit of 6 leaves 5 as the only one still available.
        tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::string message;
        try {
            shell("exit 0", folder.path(), 80, 24, pipes);
        } catch (const PseudoTerminal::Failure &failure) {
            // Without an exception the message stays empty, and the comparison of its beginning
            // below fails.
            message = failure.what();
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        std::string expected = pipes ? "pipe failed: " : "forkpty failed: ";
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        // Every descriptor made on the way was closed again.
        int next = ::dup(0);
        // dup takes the lowest free number, so getting the same one as before shows that nothing
        // at or below it was left open.
        EXPECT_EQ(next, lowestFree);
        ::close(next);
        // Asks about any child of this process, and ECHILD says there is none at all, neither
        // running nor waiting to be collected.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

namespace {

// The processor time, in clock ticks, that the terminal thread serving `pid` has used so far.
long terminalThreadTicks(pid_t pid) {
    // The thread is found by its name, such as "pty.4711". Linux keeps 15 characters of a thread
    // name, which leaves room for the longest pid.
    std::string name = "pty." + std::to_string(pid);
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // Fields after the name: state is the 3rd field, user and system time the 14th and 15th.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long user = 0, system = 0;
        // The name in parentheses may itself contain spaces or parentheses, so the text is cut
        // after the last ")" and the blank behind it. What remains begins with field 3, which is
        // why the count starts there.
        for (int index = 3; fields >> field; ++index) {
            if (index == 14)
                user = std::stol(field);
            if (index == 15)
                system = std::stol(field);
        }
        return user + system;
    }
    // Keeps a thread that was not found apart from one that has used no time yet; the caller
    // checks for it.
    return -1;
}

} // namespace

TEST(PseudoTerminalTest, AChildCollectedElsewhereLeavesTheTerminalIdle) {
    TemporaryFolder folder;
    TerminalRecorder recorder;
    // Holds the terminal's thread back until the test has collected the child itself.
    std::promise<void> collected;
    std::shared_future<void> released = collected.get_future().share();
    // The child lives until it is killed, so that nothing collects it before the test does.
    auto terminal = shell("printf x; exec sleep 60", folder.path());
    pid_t pid = terminal->pid();
    // The terminal's thread waits in its first output until the child is gone.
    std::promise<void> waiting;
    // Only the first call blocks. A later piece of output must pass straight through, and setting
    // the promise a second time would throw.
    recorder.pauses = [released, &waiting, first = true]() mutable {
        if (std::exchange(first, false)) {
            waiting.set_value();
            released.wait();
        }
        return false;
    };
    recorder.start(*terminal);
    // The kill has to wait until the thread is held in its callback; earlier, the terminal might
    // collect the child first.
    ASSERT_EQ(waiting.get_future().wait_for(patience), std::future_status::ready);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    siginfo_t info{};
    // Without WNOWAIT this call collects the child, so the exit status is gone by the time the
    // terminal's thread goes on.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED), 0);
    collected.set_value();
    ASSERT_TRUE(recorder.waitForEnd());
    terminal->settle();

    // With 100 ticks a second the bound below is 10 ticks, while a thread spinning through the 500
    // milliseconds would use about 50.
    long before = terminalThreadTicks(pid);
    ASSERT_GE(before, 0);
    // The span the thread's processor time is measured over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Idle, the thread uses next to nothing; spinning, it would use the whole half second.
    EXPECT_LT(terminalThreadTicks(pid) - before, ::sysconf(_SC_CLK_TCK) / 10);
    // The status was taken by the test, so the terminal has no ending to tell and must not make
    // one up.
    EXPECT_TRUE(recorder.endings().empty());
}
