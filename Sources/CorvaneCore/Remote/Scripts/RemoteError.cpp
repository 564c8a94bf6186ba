/*
 * Builds the errors of remote operations through one named factory for each kind, all passing
 * through a private constructor that composes the description once.
 */
#include "CorvaneCore/Remote/Scripts/RemoteError.h"

#include <cmath>

namespace corvane::core {

RemoteError::RemoteError(Kind kind, std::string text, std::chrono::nanoseconds after)
    : kind_(kind), text_(std::move(text)), after_(after) {
    // The text is read from the member because the parameter has already been moved from.
    // Composing here lets what() return a pointer that lasts as long as the unchanged error
    // object.
    switch (kind_) {
    case Kind::unreachable:
        description_ = "unreachable: " + text_;
        break;
    case Kind::timedOut:
        description_ = "timed out: " + noAnswer(after_);
        break;
    case Kind::notConnected:
        description_ = "not connected";
        break;
    case Kind::refused:
        description_ = "refused: " + text_;
        break;
    case Kind::unreadable:
        description_ = "unreadable: " + text_;
        break;
    }
}

RemoteError RemoteError::unreachable(std::string reason) {
    return RemoteError(Kind::unreachable, std::move(reason), {});
}

RemoteError RemoteError::timedOut(std::chrono::nanoseconds after) {
    return RemoteError(Kind::timedOut, {}, after);
}

RemoteError RemoteError::notConnected() {
    return RemoteError(Kind::notConnected, {}, {});
}

RemoteError RemoteError::refused(std::string text) {
    return RemoteError(Kind::refused, std::move(text), {});
}

RemoteError RemoteError::unreadable(std::string text) {
    return RemoteError(Kind::unreadable, std::move(text), {});
}

std::string RemoteError::noAnswer(std::chrono::nanoseconds within) {
    // Converting to a floating-point duration keeps the fraction for rounding: 1500 ms becomes 1.5
    // and prints as "2 s", while 400 ms prints as "0 s".
    const double seconds = std::chrono::duration<double>(within).count();
    return "no answer within " + std::to_string(static_cast<long long>(std::round(seconds))) + " s";
}

} // namespace corvane::core
