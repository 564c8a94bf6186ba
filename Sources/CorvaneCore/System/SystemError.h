#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvane::core {

// The C library's text for an error number ("Permission denied").
std::string errorNumberText(int code);

// A failed call into the operating system: the call, the file it concerned, the error number read
// right after it, and an optional text that replaces the error number's text.
class SystemError : public std::exception {
public:
    SystemError(std::string operation, std::optional<std::filesystem::path> path, std::int32_t code,
                std::optional<std::string> message = std::nullopt);

    // The failed call with errno as it stands right now.
    static SystemError fromErrno(std::string operation,
                                 std::optional<std::filesystem::path> path = std::nullopt);

    const std::string &operation() const { return operation_; }
    const std::optional<std::filesystem::path> &path() const { return path_; }
    std::int32_t code() const { return code_; }
    const std::optional<std::string> &message() const { return message_; }

    // "open /a/b: No such file or directory"; "proc_listpids: failed" without a reason.
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

    bool isNotFound() const;

    bool operator==(const SystemError &other) const {
        return operation_ == other.operation_ && path_ == other.path_ && code_ == other.code_ &&
               message_ == other.message_;
    }

private:
    std::string operation_;
    std::optional<std::filesystem::path> path_;
    std::int32_t code_;
    std::optional<std::string> message_;
    std::string description_;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::SystemError> {
    std::size_t operator()(const corvane::core::SystemError &error) const noexcept;
};
