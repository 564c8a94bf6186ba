/*
 * Reads ssh's error output line by line to learn whether the address failed to speak ssh at all,
 * and how. read() matches fixed phrases and keeps the first reason it meets; host and port may
 * stand on that same line or on a later one. The helpers work on views into the error text, so it
 * must outlive the call, while the result owns its strings.
 */
#include "CorvaneCore/Remote/Connection/NoSSHAnswer.h"

#include <vector>

namespace corvane::core {

namespace {

// Splits at either character, so the empty piece inside "\r\n" is dropped like a blank line. A
// last line without an ending still counts.
std::vector<std::string_view> sshLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        const auto line = text.substr(0, end);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// "{host} port {port}" at the start of `rest`, up to the first character in `ends`.
bool readEndpoint(std::string_view rest, std::string_view ends, NoSSHAnswer &answer) {
    const auto marker = rest.find(" port ");
    if (marker == std::string_view::npos || marker == 0)
        return false;
    // 6 is the length of " port ". From "box port 22: Connection refused" with ":" in `ends`, the
    // host is "box" and the port "22". `answer` is written only once both parts have passed.
    auto port = rest.substr(marker + 6);
    port = port.substr(0, port.find_first_of(ends));
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    answer.host = std::string(rest.substr(0, marker));
    answer.port = std::string(port);
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix, std::string_view &rest) {
    if (!text.starts_with(prefix))
        return false;
    rest = text.substr(prefix.size());
    return true;
}

} // namespace

std::optional<NoSSHAnswer> NoSSHAnswer::read(std::string_view errorText) {
    std::optional<NoSSHAnswer> found;
    NoSSHAnswer endpoint;
    bool named = false;
    const auto note = [&](Kind kind) {
        if (!found)
            found = NoSSHAnswer{kind, {}, {}};
    };
    // ssh says why once, and names the address on a line of its own after it, or not at all
    // when its log level is below the default.
    for (const auto line : sshLines(errorText)) {
        std::string_view rest;
        if (startsWith(line, "ssh: connect to host ", rest)) {
            const bool refused = line.ends_with(": Connection refused");
            const bool timedOut = line.ends_with(": Connection timed out");
            // If the endpoint cannot be read, the line is ignored entirely and gives no reason
            // either.
            if ((refused || timedOut) && readEndpoint(rest, ":", endpoint)) {
                note(refused ? Kind::refused : Kind::noAnswer);
                named = true;
            }
        } else if (startsWith(line, "kex_exchange_identification: ", rest)) {
            if (rest == "Connection closed by remote host" ||
                rest.ends_with("Connection reset by peer"))
                note(Kind::closedBeforeGreeting);
        } else if (line == "Connection timed out during banner exchange") {
            note(Kind::noAnswer);
        } else if (found && !named &&
                   (startsWith(line, "Connection closed by ", rest) ||
                    startsWith(line, "Connection reset by ", rest))) {
            // Such a line only supplies the endpoint of a reason already found; on its own it
            // leaves the result absent.
            named = readEndpoint(rest, " ", endpoint);
        } else if (found && !named && startsWith(line, "Connection to ", rest) &&
                   line.ends_with(" timed out")) {
            // The port ends at the space, so "box port 22 timed out" gives "22".
            named = readEndpoint(rest, " ", endpoint);
        }
    }
    // Without an endpoint the reason is still returned, with host and port empty.
    if (found && named) {
        found->host = endpoint.host;
        found->port = endpoint.port;
    }
    return found;
}

} // namespace corvane::core
