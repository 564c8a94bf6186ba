#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// What ssh's error output says when nothing at the address and port spoke ssh: the port
// refused the connection, what listens there closed it before ssh's greeting, or nothing
// answered in time. Any other failure (a name that does not resolve, a network that cannot
// be reached, a refused sign-in) is not one of these.
struct NoSSHAnswer {
    enum class Kind { refused, closedBeforeGreeting, noAnswer };
    Kind kind = Kind::refused;
    // As ssh wrote them; empty when none of its lines names them.
    std::string host;
    std::string port;

    static std::optional<NoSSHAnswer> read(std::string_view errorText);

    bool operator==(const NoSSHAnswer &) const = default;
};

} // namespace corvane::core
