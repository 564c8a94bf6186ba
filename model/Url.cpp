/*
 * Cuts a text into parts from the outside in: fragment, query, scheme and authority come off in
 * turn, and what is left is the path. The order matters, since a "?" or ":" behind the "#" belongs
 * to the fragment. Each part is checked against the characters it may hold, and the first bad one
 * ends the parse with no link. Fragment, query and path are only checked; they stay part of the
 * whole text.
 */
#include "model/Url.h"

#include <algorithm>
#include <cctype>

namespace corvane {

namespace {

// Plain range tests do not depend on the locale, and a byte above 0x7F fails them, which keeps
// non-ASCII text out.
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or a complete "%XX" escape.
bool isEncoded(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and is refused, "%41" passes.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

bool isHost(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        // "[]" is too short; "[::1]" leaves "::1". Only the characters are checked, not the form
        // of the address.
        if (host.size() < 3 || host.back() != ']')
            return false;
        std::string_view literal = host.substr(1, host.size() - 2);
        return std::all_of(literal.begin(), literal.end(),
                           [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; });
    }
    return isEncoded(host, "");
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    Url url{std::string(text)};
    std::string_view rest = text;

    std::size_t fragmentAt = rest.find('#');
    if (fragmentAt != std::string_view::npos) {
        if (!isEncoded(rest.substr(fragmentAt + 1), ":@/?"))
            return std::nullopt;
        rest = rest.substr(0, fragmentAt);
    }
    std::size_t queryAt = rest.find('?');
    if (queryAt != std::string_view::npos) {
        if (!isEncoded(rest.substr(queryAt + 1), ":@/?"))
            return std::nullopt;
        rest = rest.substr(0, queryAt);
    }

    std::size_t colon = rest.find(':');
    // Without a "/" the find gives npos, the largest value, so "mailto:x" has a scheme. In "a/b:c"
    // the colon comes later and stays in the path.
    if (colon != std::string_view::npos && colon < rest.find('/')) {
        // A colon before any "/" ends a scheme; a relative path cannot have one there.
        if (!isScheme(rest.substr(0, colon)))
            return std::nullopt;
        url.scheme_ = std::string(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
    }

    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        std::size_t pathAt = std::min(rest.find('/'), rest.size());
        std::string_view authority = rest.substr(0, pathAt);
        rest = rest.substr(pathAt);

        // The last "@" is the divider; an earlier one lands in the user part and is refused there.
        std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            if (!isEncoded(userInfo, ":"))
                return std::nullopt;
            // Only the text before the first colon is kept: "a:b@host" gives the user "a".
            url.user_ = std::string(userInfo.substr(0, userInfo.find(':')));
            authority = authority.substr(at + 1);
        }
        // The port follows the last colon, unless that colon is inside an IPv6 literal.
        std::size_t portAt = authority.rfind(':');
        // In "[::1]" a "]" follows the last colon, so there is no port; in "[::1]:80" none does,
        // and the port is 80.
        if (portAt != std::string_view::npos &&
            authority.find(']', portAt) == std::string_view::npos) {
            std::string_view port = authority.substr(portAt + 1);
            if (!std::all_of(port.begin(), port.end(), isDigit))
                return std::nullopt;
            // "host:" is accepted and has no port.
            if (!port.empty()) {
                unsigned long value = 0;
                for (char c : port) {
                    value = value * 10 + static_cast<unsigned long>(c - '0');
                    // Testing after each digit keeps the value from overflowing, however long the
                    // port is.
                    if (value > 65535)
                        return std::nullopt;
                }
                url.port_ = static_cast<std::uint16_t>(value);
            }
            authority = authority.substr(0, portAt);
        }
        if (!isHost(authority))
            return std::nullopt;
        if (!authority.empty())
            url.host_ = std::string(authority);
    }

    if (!isEncoded(rest, ":@/"))
        return std::nullopt;
    return url;
}

} // namespace corvane
