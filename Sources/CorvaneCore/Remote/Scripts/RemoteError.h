#pragma once

#include <chrono>
#include <exception>
#include <string>

namespace corvane::core {

// The failure of any remote operation, with the text shown to the person.
class RemoteError : public std::exception {
public:
    enum class Kind { unreachable, timedOut, notConnected, refused, unreadable };

    static RemoteError unreachable(std::string reason);
    static RemoteError timedOut(std::chrono::nanoseconds after);
    static RemoteError notConnected();
    static RemoteError refused(std::string text);
    static RemoteError unreadable(std::string text);

    // "no answer within " and the duration rounded to whole seconds (halves away from zero),
    // then " s".
    static std::string noAnswer(std::chrono::nanoseconds within);

    Kind kind() const { return kind_; }
    // The reason, refusal or unreadable text; empty for the other kinds.
    const std::string &text() const { return text_; }
    std::chrono::nanoseconds after() const { return after_; }
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    bool operator==(const RemoteError &other) const {
        return kind_ == other.kind_ && text_ == other.text_ && after_ == other.after_;
    }

private:
    RemoteError(Kind kind, std::string text, std::chrono::nanoseconds after);

    Kind kind_;
    std::string text_;
    std::chrono::nanoseconds after_{};
    std::string description_;
};

// A remote operation given up because its caller asked it to stop.
class RemoteCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace corvane::core
