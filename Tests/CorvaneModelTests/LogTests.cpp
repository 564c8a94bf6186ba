/*
 * Checks the path of a log line from Logger through a LogSink to its destination, and what is
 * withheld or skipped on the way. The Logger tests use an in-memory sink; the sink tests point the
 * real ones at a Unix datagram socket or a pipe and mostly read back the bytes. The count of
 * formatted values and the environment variables outlive a test, so the tests that use them set
 * them first.
 */
#include "Support/TemporaryFolder.h"
#include "model/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvane;

namespace {

struct CapturedLine {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
};

class CapturingSink : public LogSink {
public:
    void write(const LogRecord &record) noexcept override {
        std::lock_guard lock(mutex);
        lines.push_back({std::string(record.subsystem), std::string(record.category), record.level,
                         std::string(record.message)});
    }
    std::mutex mutex;
    std::vector<CapturedLine> lines;
};

Logger makeLogger(std::shared_ptr<LogSink> sink, LogLevel minimum, bool revealsPrivate) {
    return Logger("co.quenstrom.Corvane", "git", std::move(sink),
                  Logger::Options{minimum, revealsPrivate});
}

// Counts how often it is formatted, to show that a line at a level that is off costs nothing.
struct Expensive {
    static inline int formatted = 0;
};

} // namespace

// Must come after Expensive and before the first log call that formats it, since a specialisation
// has to be declared before it is used. The base class parses the format spec.
template <> struct fmt::formatter<Expensive> : fmt::formatter<std::string_view> {
    template <typename FormatContext> auto format(const Expensive &, FormatContext &context) const {
        ++Expensive::formatted;
        return fmt::formatter<std::string_view>::format("expensive", context);
    }
};

// Sends the same call through two loggers that differ in revealsPrivate alone, into one sink, so
// lines[0] and lines[1] show its effect.
TEST(LoggerTest, WithholdsPrivateArgumentsUnlessAskedToShowThem) {
    auto sink = std::make_shared<CapturingSink>();
    std::string folder = "/home/ada/secret";
    std::runtime_error failure("disk full");
    auto write = [&](const Logger &logger) {
        logger.notice("fetch {} of {} failed after {:.1f}s: {} ({} tries)", Log::pub("origin"),
                      Log::priv(folder), Log::priv(2.25), Log::priv(failure),
                      Log::pub(std::int64_t{-3}));
    };
    write(makeLogger(sink, LogLevel::info, false));
    write(makeLogger(sink, LogLevel::info, true));

    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0].message,
              "fetch origin of <private> failed after <private>s: <private> (-3 tries)");
    // 2.25 has an exact binary form halfway between 2.2 and 2.3, and the tie goes to the even
    // digit, hence 2.2. The exception is shown by its what() text.
    EXPECT_EQ(sink->lines[1].message,
              "fetch origin of /home/ada/secret failed after 2.2s: disk full (-3 tries)");
    EXPECT_EQ(sink->lines[0].subsystem, "co.quenstrom.Corvane");
    EXPECT_EQ(sink->lines[0].category, "git");
    EXPECT_EQ(sink->lines[0].level, LogLevel::notice);
}

TEST(LoggerTest, LevelsBelowTheMinimumAreNeitherFormattedNorWritten) {
    auto sink = std::make_shared<CapturingSink>();
    Logger logger = makeLogger(sink, LogLevel::info, true);
    Expensive::formatted = 0;

    EXPECT_FALSE(logger.isEnabled(LogLevel::debug));
    EXPECT_TRUE(logger.isEnabled(LogLevel::info));
    EXPECT_TRUE(logger.isEnabled(LogLevel::fault));
    logger.debug("{} {}", Log::pub(Expensive{}), Log::priv(Expensive{}));
    EXPECT_EQ(Expensive::formatted, 0);
    EXPECT_TRUE(sink->lines.empty());

    logger.info("{}", Log::pub(Expensive{}));
    logger.error("{}", Log::pub(1));
    logger.fault("{}", Log::pub(2u));
    // The info line accounts for this one; the debug line, had it been formatted, would have added
    // two.
    EXPECT_EQ(Expensive::formatted, 1);
    ASSERT_EQ(sink->lines.size(), 3u);
    EXPECT_EQ(sink->lines[1].level, LogLevel::error);
    EXPECT_EQ(sink->lines[2].level, LogLevel::fault);

    // A withheld private argument is not formatted either.
    Logger discreet = makeLogger(sink, LogLevel::debug, false);
    discreet.debug("{}", Log::priv(Expensive{}));
    EXPECT_EQ(Expensive::formatted, 1);
    EXPECT_EQ(sink->lines.back().message, "<private>");
}

// The value 1 turns a switch on. With 0 for the first and yes for the second the defaults stay,
// info and withheld, as they do when the variables are unset.
TEST(LoggerTest, ReadsItsOptionsFromTheEnvironment) {
    const struct {
        const char *debug;
        const char *showPrivate;
        LogLevel minimum;
        bool reveals;
    } cases[] = {
        {nullptr, nullptr, LogLevel::info, false},
        {"1", "1", LogLevel::debug, true},
        {"0", "yes", LogLevel::info, false},
    };
    for (const auto &c : cases) {
        // setenv() needs a string, so a null case removes the variable instead, which also clears
        // what the surrounding environment may have set.
        auto set = [](const char *name, const char *value) {
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        };
        set("CORVANE_LOG_DEBUG", c.debug);
        set("CORVANE_LOG_PRIVATE", c.showPrivate);
        Logger::Options options = Logger::Options::fromEnvironment();
        EXPECT_EQ(options.minimumLevel, c.minimum);
        EXPECT_EQ(options.revealsPrivate, c.reveals);
    }
    ::unsetenv("CORVANE_LOG_DEBUG");
    ::unsetenv("CORVANE_LOG_PRIVATE");
}

TEST(LogTest, GivesOneLoggerPerCategoryForTheLifeOfTheProcess) {
    EXPECT_EQ(Log::subsystem, "co.quenstrom.Corvane");
    const std::pair<const Logger &(*)(), const char *> loggers[] = {
        {Log::indexer, "indexer"},     {Log::store, "store"},
        {Log::process, "process"},     {Log::state, "state"},
        {Log::providers, "providers"}, {Log::git, "git"},
        {Log::files, "files"},         {Log::ui, "ui"},
        {Log::remote, "remote"},
    };
    for (const auto &[logger, category] : loggers) {
        EXPECT_EQ(logger().subsystem(), "co.quenstrom.Corvane");
        EXPECT_EQ(logger().category(), category);
        EXPECT_EQ(&logger(), &logger());
    }

    // The first use may race between threads; they all get the one logger.
    std::vector<const Logger *> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own element of a vector that no longer grows, so no lock is
        // needed; join() makes the results visible to the loop below.
        threads.emplace_back([&seen, i] { seen[i] = &Log::state(); });
    }
    for (auto &thread : threads)
        thread.join();
    for (const Logger *logger : seen)
        EXPECT_EQ(logger, &Log::state());
}

namespace {

// A datagram socket standing in for the journal, in a temporary folder.
class FakeJournal {
public:
    // Binds before a test makes its sink, so the address exists when the sink sends to it. The
    // ASSERT macros return and cannot be used in a constructor, so a failed bind is recorded with
    // ADD_FAILURE.
    FakeJournal() {
        path_ = folder_.path() / "socket";
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot bind " << path_;
        }
    }
    ~FakeJournal() { ::close(fd_); }
    const std::filesystem::path &path() const { return path_; }

    // The fields of the next datagram, decoded as the journal decodes its native protocol.
    std::map<std::string, std::string> receive() {
        std::string buffer(1 << 16, '\0');
        // One recv() takes one datagram, which is one log record, and waits if none has arrived. A
        // datagram beyond the 64 KiB buffer would be cut short.
        ssize_t size = ::recv(fd_, buffer.data(), buffer.size(), 0);
        EXPECT_GT(size, 0);
        buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        std::map<std::string, std::string> fields;
        std::size_t at = 0;
        while (at < buffer.size()) {
            // The byte that ends the name tells two forms apart: an equals sign starts a value
            // that runs to the line feed, while a line feed is followed by an 8-byte length, the
            // value and a closing line feed.
            std::size_t end = buffer.find_first_of("=\n", at);
            if (end == std::string::npos) {
                ADD_FAILURE() << "field without end";
                break;
            }
            std::string name = buffer.substr(at, end - at);
            if (buffer[end] == '=') {
                std::size_t lineEnd = buffer.find('\n', end);
                fields[name] = buffer.substr(end + 1, lineEnd - end - 1);
                at = lineEnd + 1;
            } else {
                std::uint64_t length = 0;
                for (int i = 0; i < 8; ++i) {
                    // The length is little-endian, lowest byte first. Going through uint8_t keeps
                    // a byte of 0x80 or more from being sign-extended over the higher ones.
                    length |= std::uint64_t(std::uint8_t(buffer[end + 1 + i])) << (8 * i);
                }
                // For MESSAGE at offset 0 with a 15-byte value, end is 7, the length fills bytes 8
                // to 15, the value 16 to 30, the line feed is at 31 and the next field starts at
                // 32.
                fields[name] = buffer.substr(end + 9, length);
                EXPECT_EQ(buffer[end + 9 + length], '\n');
                at = end + 10 + length;
            }
        }
        return fields;
    }

private:
    corvane::testing::TemporaryFolder folder_{corvane::testing::TemporaryFolder::shortBase()};
    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace

// Every write is followed by one receive(), so a datagram is matched to the call that sent it. The
// priorities are syslog's, where a lower number is more severe: fault 2, error 3, notice 5, info
// 6, debug 7.
TEST(LogSinkTest, WritesTheJournalsNativeFields) {
    FakeJournal journal;
    auto sink = makeJournalLogSink(journal.path());
    ASSERT_TRUE(sink);
    Logger logger("co.quenstrom.Corvane", "remote", sink, {LogLevel::debug, false});

    logger.error("lost {}: {}", Log::pub("mini"), Log::priv("token"));
    auto fields = journal.receive();
    EXPECT_EQ(fields["MESSAGE"], "lost mini: <private>");
    EXPECT_EQ(fields["PRIORITY"], "3");
    EXPECT_EQ(fields["CORVANE_SUBSYSTEM"], "co.quenstrom.Corvane");
    EXPECT_EQ(fields["CORVANE_CATEGORY"], "remote");
    // operator[] adds an empty string for a missing name, so this fails for an absent field as
    // well as an empty one.
    EXPECT_FALSE(fields["SYSLOG_IDENTIFIER"].empty());

    // A message holding line feeds travels length-prefixed, whole.
    logger.debug("{}", Log::pub("first\nsecond=2\n"));
    fields = journal.receive();
    EXPECT_EQ(fields["MESSAGE"], "first\nsecond=2\n");
    EXPECT_EQ(fields["PRIORITY"], "7");

    const std::pair<LogLevel, const char *> priorities[] = {
        {LogLevel::info, "6"}, {LogLevel::notice, "5"}, {LogLevel::fault, "2"}};
    for (const auto &[level, priority] : priorities) {
        sink->write(LogRecord{"s", "c", level, "m"});
        EXPECT_EQ(journal.receive()["PRIORITY"], priority);
    }
}

// Four threads write 50 lines each through one logger, 200 in all; interleaved writes would break
// the pattern or the count. Reading begins after join(), so the output has to fit in the pipe's
// buffer, or a blocked writer would never finish.
TEST(LogSinkTest, WritesWholeLinesToAStream) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    auto sink = makeStreamLogSink(pipeEnds[1]);
    Logger logger("co.quenstrom.Corvane", "files", sink, {LogLevel::info, false});

    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&logger, i] {
            for (int j = 0; j < 50; ++j) {
                logger.info("writer {} line {} {}", Log::pub(i), Log::pub(j), Log::priv("x"));
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    ::close(pipeEnds[1]);

    std::string output;
    char buffer[4096];
    ssize_t size;
    // read() returns 0 once the write end is closed and the buffer drained; without the close
    // above, this loop would wait forever.
    while ((size = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size);
    ::close(pipeEnds[0]);

    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        EXPECT_THAT(line,
                    ::testing::MatchesRegex(".* co\\.quenstrom\\.Corvane:files info: writer [0-3] "
                                            "line [0-9]+ <private>"));
        ++lines;
    }
    // start rests just past the last line feed, so equality means no partial line is left at the
    // end.
    EXPECT_EQ(start, output.size());
    EXPECT_EQ(lines, 200u);
}

// With the default SIGPIPE action, a line written to a standard error whose reader has gone is
// lost, and the process lives on; a SIGPIPE pending from elsewhere stays pending.
TEST(LogSinkTest, AStreamWhoseReaderHasGoneDoesNotEndTheProcess) {
    // This style runs the statement in a freshly started copy of the test program, so threads in
    // this one do not carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A SIGPIPE that got through would end the child by signal and fail the check for exit code 0.
    // The second write happens with a SIGPIPE already blocked and pending: the child exits with 0
    // if it is still pending afterwards, 3 if it is gone, and 2 if no pipe could be made.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            int pipeEnds[2];
            if (::pipe(pipeEnds) != 0)
                std::_Exit(2);
            ::close(pipeEnds[0]);
            auto sink = makeStreamLogSink(pipeEnds[1]);
            Logger logger("co.quenstrom.Corvane", "files", sink, {LogLevel::info, false});
            logger.error("nobody reads this");

            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
            ::raise(SIGPIPE);
            logger.error("nor this");
            sigset_t pending;
            sigpending(&pending);
            std::_Exit(sigismember(&pending, SIGPIPE) == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
