#pragma once

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// The system's loggers: one per category, all under the subsystem "co.quenstrom.Corvane".
//
// Writing a line:
//
//   Log::indexer().info("mirror {}: a fetch failed: {}", Log::pub(name), Log::priv(error));
//
// - The format text is fmt's, checked at compile time against the arguments.
// - Every argument is marked: `Log::pub(x)` is shown as is; `Log::priv(x)` is shown as
//   "<private>" unless the process runs with CORVANE_LOG_PRIVATE=1. An unmarked argument does
//   not compile. A private argument that is withheld is never formatted, and its format spec
//   is ignored.
// - An argument may be a text (std::string, std::string_view, const char*), a number, an
//   exception (its what()), or anything else fmt can format. The marks refer to the argument,
//   so make them inside the call, never keep them in a variable.
// - Levels, from least to most severe: debug, info, notice (the default level), error, fault.
//   Debug lines are off unless the process runs with CORVANE_LOG_DEBUG=1. A line at a level
//   that is off costs one comparison: nothing is formatted. When preparing an argument costs
//   something of its own, ask first: `if (Log::git().isEnabled(LogLevel::debug)) { ... }`.
// - Lines go to the systemd journal when its socket exists (fields PRIORITY, MESSAGE,
//   SYSLOG_IDENTIFIER, CORVANE_SUBSYSTEM, CORVANE_CATEGORY), else to standard error.
// - Every logger may be used from any thread at the same time.

namespace corvane {

enum class LogLevel { debug, info, notice, error, fault };

std::string_view logLevelName(LogLevel level);

// One finished line, as a sink receives it.
struct LogRecord {
    std::string_view subsystem;
    std::string_view category;
    LogLevel level;
    std::string_view message;
};

// Where finished lines go. One sink serves every logger, from any thread at once.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord &record) noexcept = 0;
};

// The journal's native socket when it exists, else standard error.
std::shared_ptr<LogSink> makeSystemLogSink();
// Sends each line as one datagram in the journal's native field format; a line the socket
// refuses goes to standard error instead, so that nothing is lost without a trace.
std::shared_ptr<LogSink> makeJournalLogSink(const std::filesystem::path &socket);
// Writes each line whole, with its time, subsystem, category and level, to the descriptor.
std::shared_ptr<LogSink> makeStreamLogSink(int fd);

namespace log_detail {

// A pointer to an argument of a type without a cheap copy; formatted through its own formatter.
template <typename T> struct Ref { const T *pointer; };

template <typename T> auto view(const T &value) {
    if constexpr (std::is_base_of_v<std::exception, T>) {
        return std::string_view(value.what());
    } else if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        return std::string_view(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return value;
    } else {
        return Ref<T>{&value};
    }
}

template <typename V> struct Unwrap {
    using Type = V;
    static const V &get(const V &value) { return value; }
};
template <typename T> struct Unwrap<Ref<T>> {
    using Type = T;
    static const T &get(Ref<T> value) { return *value.pointer; }
};

} // namespace log_detail

template <typename V> struct LogPublic { V value; };

template <typename V> struct LogPrivate {
    V value;
    bool revealed = false;
};

template <typename T> inline constexpr bool isLogArgument = false;
template <typename V> inline constexpr bool isLogArgument<LogPublic<V>> = true;
template <typename V> inline constexpr bool isLogArgument<LogPrivate<V>> = true;

class Logger {
public:
    struct Options {
        LogLevel minimumLevel = LogLevel::info;
        bool revealsPrivate = false;

        // CORVANE_LOG_DEBUG=1 turns debug lines on; CORVANE_LOG_PRIVATE=1 shows private arguments.
        static Options fromEnvironment();
    };

    Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink,
           Options options);

    const std::string &subsystem() const { return subsystem_; }
    const std::string &category() const { return category_; }

    bool isEnabled(LogLevel level) const { return level >= options_.minimumLevel; }

    template <typename... Args> void debug(fmt::format_string<Args...> format, Args... args) const {
        write(LogLevel::debug, format, args...);
    }
    template <typename... Args> void info(fmt::format_string<Args...> format, Args... args) const {
        write(LogLevel::info, format, args...);
    }
    template <typename... Args>
    void notice(fmt::format_string<Args...> format, Args... args) const {
        write(LogLevel::notice, format, args...);
    }
    template <typename... Args> void error(fmt::format_string<Args...> format, Args... args) const {
        write(LogLevel::error, format, args...);
    }
    template <typename... Args> void fault(fmt::format_string<Args...> format, Args... args) const {
        write(LogLevel::fault, format, args...);
    }

private:
    template <typename... Args>
    void write(LogLevel level, fmt::format_string<Args...> format, Args &...args) const {
        static_assert((isLogArgument<Args> && ...),
                      "mark every log argument with Log::pub(...) or Log::priv(...)");
        if constexpr ((isLogArgument<Args> && ...)) {
            if (!isEnabled(level))
                return;
            (reveal(args), ...);
            emit(level, static_cast<fmt::string_view>(format), fmt::make_format_args(args...));
        }
    }

    template <typename V> static void reveal(LogPublic<V> &) {}
    template <typename V> void reveal(LogPrivate<V> &argument) const {
        argument.revealed = options_.revealsPrivate;
    }

    void emit(LogLevel level, fmt::string_view format, fmt::format_args args) const noexcept;

    std::string subsystem_;
    std::string category_;
    std::shared_ptr<LogSink> sink_;
    Options options_;
};

namespace Log {

inline constexpr std::string_view subsystem = "co.quenstrom.Corvane";

// Each is made on first use, once for the life of the process, and never destroyed, so that
// code running at exit can still log.
const Logger &indexer();
const Logger &store();
const Logger &process();
const Logger &state();
const Logger &providers();
const Logger &git();
const Logger &files();
const Logger &ui();
const Logger &remote();

template <typename T> auto pub(const T &value) {
    return LogPublic<decltype(log_detail::view(value))>{log_detail::view(value)};
}

template <typename T> auto priv(const T &value) {
    return LogPrivate<decltype(log_detail::view(value))>{log_detail::view(value)};
}

} // namespace Log
} // namespace corvane

template <typename V>
struct fmt::formatter<corvane::LogPublic<V>>
    : fmt::formatter<typename corvane::log_detail::Unwrap<V>::Type> {
    template <typename FormatContext>
    auto format(const corvane::LogPublic<V> &argument, FormatContext &context) const {
        return fmt::formatter<typename corvane::log_detail::Unwrap<V>::Type>::format(
            corvane::log_detail::Unwrap<V>::get(argument.value), context);
    }
};

template <typename V>
struct fmt::formatter<corvane::LogPrivate<V>>
    : fmt::formatter<typename corvane::log_detail::Unwrap<V>::Type> {
    template <typename FormatContext>
    auto format(const corvane::LogPrivate<V> &argument, FormatContext &context) const {
        if (!argument.revealed) {
            constexpr std::string_view withheld = "<private>";
            return std::copy(withheld.begin(), withheld.end(), context.out());
        }
        return fmt::formatter<typename corvane::log_detail::Unwrap<V>::Type>::format(
            corvane::log_detail::Unwrap<V>::get(argument.value), context);
    }
};
