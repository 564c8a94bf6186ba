#include "CorvaneCore/System/SystemError.h"

#include "model/Hashing.h"
#include "model/StringWarnings.h"

#include <cerrno>
#include <cstring>

namespace corvane::core {

std::string errorNumberText(int code) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

namespace {

std::string describe(const std::string &operation, const std::optional<std::filesystem::path> &path,
                     std::int32_t code, const std::optional<std::string> &message) {
    std::string text = operation;
    if (path)
        text += " " + path->string();
    text += ": ";
    if (message) {
        text += *message;
    } else if (code != 0) {
        text += errorNumberText(code);
    } else {
        text += "failed";
    }
    return text;
}

} // namespace

CORVANE_STRING_WARNINGS_OFF
SystemError::SystemError(std::string operation, std::optional<std::filesystem::path> path,
                         std::int32_t code, std::optional<std::string> message)
    : operation_(std::move(operation)), path_(std::move(path)), code_(code),
      message_(std::move(message)), description_(describe(operation_, path_, code_, message_)) {}
CORVANE_STRING_WARNINGS_ON

SystemError SystemError::fromErrno(std::string operation,
                                   std::optional<std::filesystem::path> path) {
    int code = errno;
    return SystemError(std::move(operation), std::move(path), code);
}

bool SystemError::isNotFound() const {
    return code_ == ENOENT || code_ == ENOTDIR;
}

} // namespace corvane::core

std::size_t std::hash<corvane::core::SystemError>::operator()(
    const corvane::core::SystemError &error) const noexcept {
    std::optional<std::string> path;
    if (error.path())
        path = error.path()->string();
    return corvane::hashValues(error.operation(), path, error.code(), error.message());
}
