/*
 * Tests the console's Unix-socket side from the bytes up: framing and deadlines over a socket
 * pair, the slot that holds one answer, then a whole listener with real client connections. A
 * message is one JSON header line whose "bytes" gives the length of the body after the line feed.
 * The tests that get an answer follow one order: start the listener, authorize an execution with a
 * token, take the request stream, then exchange bytes. The listener works on threads of its own,
 * so the log sink locks and the connection count is polled.
 */
#include "CorvaneCore/Console/ConsoleListener.h"
#include "CorvaneCore/Console/ConsoleSocketIO.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"

#include "model/ConsoleEnvelope.h"
#include "model/ConsoleFallback.h"

#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

ConsoleSocketIO::Deadline soon() {
    return ContinuousClock::now() + 5s;
}

// A connected pair; the first end is non-blocking, as the listener's connections are.
struct SocketPair {
    SocketPair() {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~SocketPair() {
        // An end is -1 when the pair could not be made or closePeer has closed it. Closing the old
        // number again could hit a descriptor that another part of the process has since been
        // given.
        for (int fd : ends)
            if (fd >= 0)
                ::close(fd);
    }
    void send(const std::string &bytes) const {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The bytes sent to the first end that it has not read yet.
    int unread() const {
        // Stays -1 if the ioctl fails, so a failure is not mistaken for a drained socket.
        int bytes = -1;
        ::ioctl(ends[0], FIONREAD, &bytes);
        return bytes;
    }
    void closePeer() {
        ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

// Builds a header line without its line feed, padded to the wanted width by spaces after the
// opening brace, where JSON allows them. header(5) is the 17 bytes {"v":1,"bytes":5}; header(1,
// 1024) adds 1007 spaces to reach 1024. A width at or below the natural length adds nothing.
std::string header(long long bytes, std::size_t width = 0) {
    std::string line = "{\"v\":1,\"bytes\":" + std::to_string(bytes) + "}";
    if (line.size() < width)
        line.insert(1, std::string(width - line.size(), ' '));
    return line;
}

TEST(ConsoleSocketIOTest, ReadsOneFrameWhateverThePieces) {
    const std::string frame = header(5) + "\nhello";
    // The frame is 23 bytes: 17 of header, the line feed and 5 of body. Splitting at 0 sends it
    // whole, since the first write is empty; at 4 the cut falls inside the header; at 21 it falls
    // inside the body, after "hel".
    for (std::size_t split : {std::size_t(0), std::size_t(4), frame.size() - 2}) {
        SocketPair pair;
        std::thread sender([&] {
            pair.send(frame.substr(0, split));
            // The reader meets the frame in two pieces: the second follows once it has taken
            // in the first.
            EXPECT_TRUE(corvane::testing::eventually([&] { return pair.unread() == 0; }));
            pair.send(frame.substr(split) + "{\"v\":1,\"bytes\":0}\n");
        });
        // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that is still
        // joinable, which ends the process.
        EXPECT_EQ(ConsoleSocketIO::readMessage(pair.ends[0], 1024, soon()), frame)
            << "split at " << split << "; what follows the body is not part of it";
        sender.join();
    }
}

TEST(ConsoleSocketIOTest, HoldsTheHeaderAndBodyToTheirLimits) {
    struct Case {
        std::string name;
        std::string sent;
        bool read;
    };
    // The header limit is the 1024 passed to readMessage below and does not count the line feed;
    // the body limit of 16384 is readMessage's own. Both are inclusive, so each is tried at its
    // last accepted length and one byte beyond.
    const std::vector<Case> cases{
        {"a header line of 1024 bytes", header(1, 1024) + "\nx", true},
        {"a header line of 1025 bytes", header(1, 1025) + "\nx", false},
        {"1025 bytes and no line feed yet", std::string(1025, ' '), false},
        {"a body of 16384 bytes", header(16384) + "\n" + std::string(16384, 'b'), true},
        {"a body of 16385 bytes", header(16385) + "\n" + std::string(16385, 'b'), false},
        {"a negative body", header(-1) + "\n", false},
        {"an empty body", header(0) + "\n", true},
        {"no bytes", "{\"v\":1}\nx", false},
        {"bytes as text", "{\"bytes\":\"1\"}\nx", false},
        {"bytes as a fraction", "{\"bytes\":1.5}\nx", false},
        {"no JSON", "bytes=1\nx", false},
        {"half the body, then the end", header(10) + "\nhalf", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SocketPair pair;
        std::thread sender([&] {
            pair.send(testCase.sent);
            // Closing the peer right after the bytes lets an unfinished message, such as 4 of 10
            // body bytes, fail at the end of the stream and not after the five seconds of the
            // deadline.
            pair.closePeer();
        });
        const auto frame = ConsoleSocketIO::readMessage(pair.ends[0], 1024, soon());
        sender.join();
        EXPECT_EQ(frame.has_value(), testCase.read);
        if (testCase.read) {
            EXPECT_EQ(*frame, testCase.sent);
        }
    }
}

TEST(ConsoleSocketIOTest, APassedDeadlineEndsReadingAndWaiting) {
    SocketPair pair;
    pair.send(header(1) + "\nx");
    const auto passed = ContinuousClock::now() - 1ms;
    // The whole message is already waiting in the socket, so it is the deadline alone that makes
    // this read return nothing.
    EXPECT_EQ(ConsoleSocketIO::readMessage(pair.ends[0], 1024, passed), std::nullopt);

    // Fill the socket, then a write that would have to wait fails at once.
    const std::string chunk(65536, 'f');
    while (::send(pair.ends[0], chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
    }
    EXPECT_FALSE(ConsoleSocketIO::writeAll("more", pair.ends[0], passed));
    EXPECT_TRUE(ConsoleSocketIO::writeAll("", pair.ends[0], passed));
}

TEST(ConsoleSocketIOTest, WritingToAPeerThatHasGoneFailsWithoutASignal) {
    SocketPair pair;
    pair.closePeer();
    // By default SIGPIPE would end the whole test process here, so getting false back shows that
    // the write suppressed it.
    EXPECT_FALSE(ConsoleSocketIO::writeAll("reply", pair.ends[0], soon()));
}

TEST(ConsoleSocketIOTest, ComparesTokensByTheirBytes) {
    const std::string token(64, 'a');
    EXPECT_TRUE(ConsoleSocketIO::same(token, token));
    EXPECT_FALSE(ConsoleSocketIO::same(token, std::string(63, 'a') + "b"));
    EXPECT_FALSE(ConsoleSocketIO::same(token, token + "a"));
    EXPECT_FALSE(ConsoleSocketIO::same("", "a"));
    EXPECT_TRUE(ConsoleSocketIO::same("", ""));
}

// A slot settles once, either by the first fill or by a wait whose budget runs out. Whichever
// comes first holds: a later fill changes nothing, and a slot that has timed out keeps returning
// nothing even after an answer arrives.
TEST(AnswerSlotTest, TheFirstFillDecides) {
    AnswerSlot answered;
    answered.fill("first");
    answered.fill("second");
    EXPECT_EQ(answered.wait(0s), "first");

    AnswerSlot late;
    EXPECT_EQ(late.wait(0s), std::nullopt);
    late.fill("late");
    EXPECT_EQ(late.wait(0s), std::nullopt) << "an answer after the budget is dropped";

    AnswerSlot waited;
    std::thread answering([&] { waited.fill("from another thread"); });
    EXPECT_EQ(waited.wait(60s), "from another thread");
    answering.join();
}

// Keeps the text of each log record in memory. The listener can log from its own threads while a
// test reads, so both sides take the lock, and lines() hands back a copy that later writes cannot
// touch.
class CapturingSink : public LogSink {
public:
    void write(const LogRecord &record) noexcept override {
        std::lock_guard guard(lock_);
        lines_.emplace_back(record.message);
    }
    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// Connections are admitted on the listener's accept thread; wait until it has counted them.
bool eventuallyInFlight(const ConsoleListener &listener, int count) {
    return corvane::testing::eventually([&] { return listener.connectionsInFlight() == count; }, 5s,
                                        5ms);
}

// Gives each test a short temporary folder, since a Unix socket path has little room, and a logger
// that writes to the capturing sink. The listener gets the logger by address, so it must not
// outlive the fixture; the tests hold it in a local, which is destroyed first.
class ConsoleListenerTest : public ::testing::Test {
protected:
    ConsoleListenerTest() { folder = temporary.path(); }

    std::unique_ptr<ConsoleListener> listener(const std::filesystem::path &path,
                                              std::chrono::nanoseconds budget = 20s) {
        return std::make_unique<ConsoleListener>(path, budget, 25s, ConsoleListener::isSameUser,
                                                 &logger);
    }

    // Connects, sends the bytes, shuts the write side and reads to the end.
    std::string exchange(const std::filesystem::path &path, const std::string &bytes) {
        const int fd = connectTo(path);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        std::string reply;
        char buffer[4096];
        // Reading ends when the listener closes its side, so an empty result means that it closed
        // without a reply. A read error ends the loop in the same way.
        for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(count));
        ::close(fd);
        return reply;
    }

    static int connectTo(const std::filesystem::path &path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return fd;
    }

    std::string request(const std::string &prompt, const std::string &withToken) const {
        return ConsoleRequest(execution, withToken, prompt).encoded();
    }

    corvane::testing::TemporaryFolder temporary{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path folder;
    ExecutionID execution;
    const std::string token = std::string(64, '7');
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    Logger logger{"co.quenstrom.Corvane", "process", sink, Logger::Options{}};
};

TEST_F(ConsoleListenerTest, ListensPrivatelyAtItsPathAndClosesIt) {
    const auto path = folder / "console.sock";
    std::ofstream(path) << "left by an earlier run";
    auto console = listener(path);
    console->start();
    // The repeated start, like the repeated stop below, must do nothing: the log holds one line
    // for each pair of calls.
    console->start();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    console->stop();
    console->stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(sink->lines(),
              (std::vector<std::string>{"console socket listening", "console socket closed"}));
    console->start();
    EXPECT_TRUE(std::filesystem::exists(path)) << "listens again at the same path";
}

TEST_F(ConsoleListenerTest, APathOverTheAddressLimitFailsToBind) {
    const auto base = folder.string() + "/";
    // The longest accepted path has 103 bytes in all: with a base of 30, 73 are added. The base
    // must not be longer than 103, or the unsigned subtraction would wrap; the fixture's short
    // folder keeps it below.
    const auto longest = base + std::string(103 - base.size(), 'x');
    auto fits = listener(longest);
    EXPECT_NO_THROW(fits->start());

    const auto tooLong = longest + "y";
    auto refused = listener(tooLong);
    try {
        refused->start();
        FAIL() << "started";
    } catch (const ConsoleListener::StartFailure &failure) {
        EXPECT_EQ(failure.call(), "bind");
        EXPECT_EQ(failure.code(), ENAMETOOLONG);
        EXPECT_EQ(failure.description(), "bind: File name too long");
    }
    EXPECT_FALSE(std::filesystem::exists(tooLong));
}

TEST_F(ConsoleListenerTest, AnswersOnceAndLogsUnreadableRequestsWithoutTheirBytes) {
    const auto path = folder / "console.sock";
    auto console = listener(path);
    console->start();
    console->authorize(execution, token);
    auto requests = console->requests();
    ASSERT_TRUE(requests);
    EXPECT_FALSE(console->requests()) << "the stream is handed out once";
    // Declared after the stream it reads, so it is destroyed first: its destructor asks the loop
    // to stop and joins the thread while the stream still exists.
    std::jthread answering([&](std::stop_token stop) {
        while (auto next = requests->next(stop)) {
            EXPECT_EQ(next->description(), "console request from " + execution.description() +
                                               ", " + std::to_string(next->prompt.size()) +
                                               " bytes");
            // Access is withdrawn while this request still waits for its answer; the answer must
            // reach the client all the same. Authorizing again afterwards restores access for
            // later requests.
            console->revoke();
            next->respond("first");
            next->respond("second");
            console->authorize(execution, token);
        }
    });

    const auto reply = exchange(path, request("list", token));
    EXPECT_EQ(ConsoleReply::decoded(reply).answer, "first");

    // A header that names no version: the framing error's own text would quote it.
    const std::string secretHeader =
        "{\"bytes\":2,\"token\":\"" + token + "\",\"execution\":\"x\"}";
    EXPECT_EQ(exchange(path, secretHeader + "\nhi"), "");
    EXPECT_EQ(exchange(path, header(1, 1025) + "\nx"), "") << "closed without a log line";
    console.reset();
    const auto lines = sink->lines();
    EXPECT_THAT(lines, Contains(HasSubstr("console socket: unreadable request: ")));
    for (const auto &line : lines) {
        EXPECT_THAT(line, Not(HasSubstr(token)));
        EXPECT_THAT(line, Not(HasSubstr("\"bytes\"")));
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                return line.find("unreadable request") != std::string::npos;
                            }),
              1);
}

TEST_F(ConsoleListenerTest, ServesFourConnectionsAtOnceAndTurnsTheFifthAway) {
    const auto path = folder / "console.sock";
    auto console = listener(path);
    console->start();
    console->authorize(execution, token);
    auto requests = console->requests();

    // Four peers that send nothing yet hold every place.
    std::vector<int> waiting;
    for (int peer = 0; peer < 4; ++peer)
        waiting.push_back(connectTo(path));
    // Connecting succeeds as soon as the kernel has queued the peer, which may be before the
    // listener accepts it, so the test waits for the count to reach four.
    ASSERT_TRUE(eventuallyInFlight(*console, 4));

    // The fifth connect succeeds as well, which connectTo checks; the refusal shows in the read,
    // where 0 means the end of the stream.
    const int fifth = connectTo(path);
    char byte;
    EXPECT_EQ(::read(fifth, &byte, 1), 0) << "closed at once, without a reply";
    ::close(fifth);
    for (int fd : waiting)
        ::close(fd);
}

} // namespace
} // namespace corvane::core
