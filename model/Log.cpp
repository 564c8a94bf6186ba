/*
 * Carries log messages from the per-category loggers to the systemd journal, or to standard error
 * when no journal socket is found. A logger formats its message in emit and hands a record to its
 * sink; the category loggers share one sink, chosen on first use. Failures to format or deliver
 * stay inside the logging code, so a caller never sees an exception or an error code from them.
 * Output that cannot be delivered is dropped, though a failed send to the journal is first tried
 * on standard error.
 */
#include "model/Log.h"
#include "model/QuietWrite.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {

namespace {

const char *const journalSocketPath = "/run/systemd/journal/socket";

// Only the exact value "1" switches a flag on; "true", "yes" and an empty value count as off, like
// an unset variable.
bool environmentFlag(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

std::string_view programName() {
    // glibc's short name of the running program; the journal shows it as the line's source.
    const char *name = ::program_invocation_short_name;
    return name != nullptr && *name != '\0' ? name : "corvane";
}

// The journal's syslog priorities.
int journalPriority(LogLevel level) {
    // Syslog counts downwards in severity, so a fault gets the smallest number here. Warning (4),
    // alert (1) and emergency (0) have no level that maps to them.
    switch (level) {
    case LogLevel::debug:
        return 7;
    case LogLevel::info:
        return 6;
    case LogLevel::notice:
        return 5;
    case LogLevel::error:
        return 3;
    case LogLevel::fault:
        return 2;
    }
    // Reached only by a value that is none of the enumerators; it counts as a notice, as in
    // logLevelName.
    return 5;
}

// A write may take only part of the text: if 60 of 100 bytes go out, the next round offers the
// other 40. An interrupted call is repeated, while any other error gives up the rest of the text.
void writeAll(int fd, std::string_view text) noexcept {
    while (!text.empty()) {
        // A standard error whose reader has gone must not end the process: the line is lost.
        ssize_t written = writeWithoutSigpipe(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Borrows the descriptor and does not close it, so the descriptor must stay open as long as the
// sink is used. The lock belongs to the sink object, so it orders only the lines written through
// the same object.
class StreamLogSink final : public LogSink {
public:
    explicit StreamLogSink(int fd) : fd_(fd) {}

    void write(const LogRecord &record) noexcept override {
        // Formatting can run out of memory and locking can throw. As write is noexcept, an
        // exception that got out would end the process, so it is swallowed and the line lost.
        try {
            auto now = std::chrono::system_clock::now();
            std::time_t seconds = std::chrono::system_clock::to_time_t(now);
            // Both parts of the time come from the same `now`, so the fraction belongs to the
            // printed second: 5123 ms since the epoch leaves 123.
            auto milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                    .count() %
                1000;
            std::tm local{};
            // localtime_r fills a local buffer. This runs before the lock is taken, so the shared
            // buffer of localtime could be overwritten by another thread.
            localtime_r(&seconds, &local);
            std::string line = fmt::format(
                "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} {}[{}] {}:{} {}: {}\n",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, milliseconds, programName(), ::getpid(), record.subsystem,
                record.category, logLevelName(record.level), record.message);
            // One write per line under the lock, so that lines of different threads never mix.
            std::lock_guard lock(mutex_);
            writeAll(fd_, line);
        } catch (...) {
        }
    }

private:
    int fd_;
    std::mutex mutex_;
};

// A field of the journal's native protocol: "NAME=value\n", or, for a value holding a line feed,
// "NAME\n", the value's length as 64-bit little-endian, the value and "\n".
void appendField(std::string &datagram, std::string_view name, std::string_view value) {
    datagram.append(name);
    // In the short form a line feed ends the field, so a value holding one would be cut there and
    // its rest read as a further field. Such values take the form with a length.
    if (value.find('\n') == std::string_view::npos) {
        datagram.push_back('=');
        datagram.append(value);
    } else {
        datagram.push_back('\n');
        std::uint64_t length = value.size();
        // Lowest byte first, whatever the machine's own byte order: a length of 300 (0x12C)
        // becomes 2C 01 followed by six zero bytes.
        for (int i = 0; i < 8; ++i) {
            datagram.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
        }
        datagram.append(value);
    }
    datagram.push_back('\n');
}

// Owns its descriptor and closes it on destruction, so a descriptor must not be given to two of
// these sinks. The socket is never connected.
class JournalLogSink final : public LogSink {
public:
    JournalLogSink(int fd, const sockaddr_un &address) : fd_(fd), address_(address) {}
    ~JournalLogSink() override { ::close(fd_); }

    void write(const LogRecord &record) noexcept override {
        try {
            std::string datagram;
            datagram.reserve(record.message.size() + 160);
            appendField(datagram, "PRIORITY", std::to_string(journalPriority(record.level)));
            appendField(datagram, "SYSLOG_IDENTIFIER", programName());
            appendField(datagram, "CORVANE_SUBSYSTEM", record.subsystem);
            // Fields of the program's own can be used to filter, as in `journalctl
            // CORVANE_CATEGORY=store`.
            appendField(datagram, "CORVANE_CATEGORY", record.category);
            appendField(datagram, "MESSAGE", record.message);
            // The address goes with every datagram, so that a restarted journal is found again.
            ssize_t sent;
            // A datagram goes out whole or not at all, so only an interrupted call needs repeating
            // and there is no remainder to send as in writeAll.
            do {
                sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr *>(&address_), sizeof address_);
            } while (sent < 0 && errno == EINTR);
            // This happens, for example, when nobody listens on the socket or the datagram is too
            // large for it. The whole record is then formatted anew as a line on standard error.
            if (sent < 0) {
                fallback_.write(record);
            }
        } catch (...) {
        }
    }

private:
    int fd_;
    sockaddr_un address_;
    StreamLogSink fallback_{STDERR_FILENO};
};

// The choice between journal and standard error is made once, at the first call, and holds for the
// life of the process. Initialisation of a local static is thread-safe, so two threads cannot
// create two sinks.
std::shared_ptr<LogSink> sharedSink() {
    static const std::shared_ptr<LogSink> sink = makeSystemLogSink();
    return sink;
}

const Logger &makeLogger(std::string_view category) {
    static const Logger::Options options = Logger::Options::fromEnvironment();
    // The logger is never deleted, so references to it stay valid even in destructors that run at
    // exit. Its share in the sink keeps that alive as well.
    return *new Logger(std::string(Log::subsystem), std::string(category), sharedSink(), options);
}

} // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::notice:
        return "notice";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "notice";
}

std::shared_ptr<LogSink> makeStreamLogSink(int fd) {
    return std::make_shared<StreamLogSink>(fd);
}

// Returns null for an empty or overlong path and when no socket can be created, so callers must
// check. It does not contact the address, so a sink says nothing about whether anyone listens
// there.
std::shared_ptr<LogSink> makeJournalLogSink(const std::filesystem::path &socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string &path = socket.native();
    // The terminating zero must fit too: with Linux's 108-byte sun_path the longest accepted path
    // has 107 bytes. The copy below relies on this bound when it takes size() + 1 bytes.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return nullptr;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Close-on-exec keeps the descriptor out of programs that this process starts.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    // Long lines fit in one datagram only with a send buffer well above the default.
    int bufferSize = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    return std::make_shared<JournalLogSink>(fd, address);
}

std::shared_ptr<LogSink> makeSystemLogSink() {
    struct stat info {};
    // This is the only test for a journal, as creating the sink does not reach for the socket.
    if (::stat(journalSocketPath, &info) == 0 && S_ISSOCK(info.st_mode)) {
        if (auto sink = makeJournalLogSink(journalSocketPath)) {
            return sink;
        }
    }
    return makeStreamLogSink(STDERR_FILENO);
}

Logger::Options Logger::Options::fromEnvironment() {
    Options options;
    options.minimumLevel = environmentFlag("CORVANE_LOG_DEBUG") ? LogLevel::debug : LogLevel::info;
    options.revealsPrivate = environmentFlag("CORVANE_LOG_PRIVATE");
    return options;
}

Logger::Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink,
               Options options)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), sink_(std::move(sink)),
      options_(options) {}

// Does not consult `options_`: a call that gets here is written whatever its level, and the
// arguments are formatted as they come. Without a sink it returns before any formatting is done.
void Logger::emit(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept {
    if (!sink_)
        return;
    std::string message;
    try {
        message = fmt::vformat(format, args);
    } catch (...) {
        // Only the bare format text then: it holds no argument, so nothing private leaks.
        try {
            message.assign(format.data(), format.size());
        } catch (...) {
            return;
        }
    }
    sink_->write(LogRecord{subsystem_, category_, level, message});
}

namespace Log {

// The first call creates the logger and later calls return the same object; threads that race on
// the first call wait for the one initialisation. The accessors below work the same way, each with
// its own category.
const Logger &indexer() {
    static const Logger &logger = makeLogger("indexer");
    return logger;
}
const Logger &store() {
    static const Logger &logger = makeLogger("store");
    return logger;
}
const Logger &process() {
    static const Logger &logger = makeLogger("process");
    return logger;
}
const Logger &state() {
    static const Logger &logger = makeLogger("state");
    return logger;
}
const Logger &providers() {
    static const Logger &logger = makeLogger("providers");
    return logger;
}
const Logger &git() {
    static const Logger &logger = makeLogger("git");
    return logger;
}
const Logger &files() {
    static const Logger &logger = makeLogger("files");
    return logger;
}
const Logger &ui() {
    static const Logger &logger = makeLogger("ui");
    return logger;
}
const Logger &remote() {
    static const Logger &logger = makeLogger("remote");
    return logger;
}

} // namespace Log
} // namespace corvane
