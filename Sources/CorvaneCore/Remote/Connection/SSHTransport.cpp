#include "CorvaneCore/Remote/Connection/SSHTransport.h"

#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"

#include "model/Unicode.h"

#include <algorithm>

namespace corvane::core {

namespace {

// Decodes one UTF-8 scalar at `index`, moving past it; invalid bytes read as themselves.
char32_t nextScalar(std::string_view text, std::size_t &index) {
    const auto byte = static_cast<unsigned char>(text[index]);
    int length = byte < 0x80         ? 1
                 : (byte >> 5) == 6  ? 2
                 : (byte >> 4) == 14 ? 3
                 : (byte >> 3) == 30 ? 4
                                     : 1;
    if (index + static_cast<std::size_t>(length) > text.size())
        length = 1;
    char32_t scalar = length == 1 ? byte : byte & (0x7F >> length);
    for (int offset = 1; offset < length; ++offset)
        scalar = (scalar << 6) | (static_cast<unsigned char>(text[index + offset]) & 0x3F);
    index += static_cast<std::size_t>(length);
    return scalar;
}

bool isWhiteSpaceOrBreak(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Every connection made for the application: a user's "ForwardAgent yes" for a host would
// otherwise hand the remote side the user's keys for as long as it is connected.
void addNoForwarding(std::vector<std::string> &arguments) {
    arguments.insert(arguments.end(), {"-o", "ForwardAgent=no", "-o", "ForwardX11=no"});
}

// A connection whose output is a terminal's: ssh's own notices ("Shared connection to … closed.")
// would stay printed in it. Its errors still print, and the master's reach the status.
void addQuietTerminal(std::vector<std::string> &arguments) {
    arguments.insert(arguments.end(), {"-o", "LogLevel=ERROR"});
}

bool isAllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

const std::filesystem::path &SSHTransport::systemSSH() {
    static const std::filesystem::path path = "/usr/bin/ssh";
    return path;
}

std::string SSHTransport::controlPath() const {
    std::string folder = controlDirectory.string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/%C";
}

std::vector<std::string> SSHTransport::masterOptions() const {
    std::vector<std::string> arguments{
        "-o", "ControlMaster=yes",     "-o", "ControlPath=" + controlPath(),
        "-o", "ControlPersist=10m",    "-o", "ServerAliveInterval=10",
        "-o", "ServerAliveCountMax=3", "-o", "ConnectTimeout=" + std::to_string(connectTimeout)};
    addNoForwarding(arguments);
    return arguments;
}

std::vector<std::string> SSHTransport::masterArguments() const {
    auto arguments = masterOptions();
    arguments.insert(arguments.end(), {"-o", "BatchMode=yes", "-N", "--", destination});
    return arguments;
}

std::vector<std::string> SSHTransport::signInArguments() const {
    auto arguments = masterOptions();
    arguments.insert(arguments.end(), {"-N", "--", destination});
    return arguments;
}

std::vector<std::string> SSHTransport::checkArguments() const {
    return {"-o", "ControlPath=" + controlPath(), "-O", "check", "--", destination};
}

std::vector<std::string> SSHTransport::exitArguments() const {
    return {"-o", "ControlPath=" + controlPath(), "-O", "exit", "--", destination};
}

std::vector<std::string> SSHTransport::configArguments() const {
    return {"-G", "-o", "ControlPath=" + controlPath(), "--", destination};
}

std::vector<std::string> SSHTransport::channelArguments(const std::string &remoteCommand,
                                                        bool terminal) const {
    std::vector<std::string> arguments{"-o", "ControlMaster=no",
                                       "-o", "ControlPath=" + controlPath(),
                                       "-o", "ProxyCommand=/usr/bin/false",
                                       "-o", "BatchMode=yes"};
    addNoForwarding(arguments);
    if (terminal) {
        arguments.insert(arguments.end(), {"-t", "-e", "none"});
        addQuietTerminal(arguments);
    } else {
        arguments.push_back("-T");
    }
    arguments.insert(arguments.end(), {"--", destination, remoteCommand});
    return arguments;
}

std::vector<std::string> SSHTransport::probeArguments() const {
    return channelArguments("true", false);
}

std::vector<std::string>
SSHTransport::ownConnectionArguments(const std::string &remoteCommand) const {
    std::vector<std::string> arguments{
        "-o", "ControlMaster=no",       "-o", "ControlPath=none",
        "-o", "BatchMode=yes",          "-o", "ConnectTimeout=" + std::to_string(connectTimeout),
        "-o", "ServerAliveInterval=10", "-o", "ServerAliveCountMax=3"};
    addNoForwarding(arguments);
    arguments.insert(arguments.end(), {"-T", "--", destination, remoteCommand});
    return arguments;
}

std::vector<std::string> SSHTransport::directSessionArguments(const std::string &runFile) const {
    const auto line = RemoteQuoting::terminalCommandLine({"/bin/sh", runFile});
    std::vector<std::string> arguments{
        "-o", "ControlMaster=no",       "-o", "ControlPath=none",
        "-o", "ServerAliveInterval=10", "-o", "ServerAliveCountMax=3",
        "-o", "BatchMode=yes",          "-o", "ConnectTimeout=" + std::to_string(connectTimeout)};
    addNoForwarding(arguments);
    addQuietTerminal(arguments);
    arguments.insert(arguments.end(), {"-t", "-e", "none", "--", destination, line});
    return arguments;
}

bool SSHTransport::isRefusedSession(std::string_view errorText) {
    return errorText.find("session request failed") != std::string_view::npos;
}

bool SSHTransport::isUsableDestination(std::string_view destination) {
    if (destination.empty() || destination.front() == '-')
        return false;
    for (std::size_t index = 0; index < destination.size();) {
        const char32_t scalar = nextScalar(destination, index);
        if (scalar == 0 || isWhiteSpaceOrBreak(scalar))
            return false;
    }
    return true;
}

std::string SSHTransport::suggestedName(std::string_view destination) {
    std::string rest(destination);
    if (rest.rfind("ssh://", 0) == 0)
        rest.erase(0, 6);
    if (const auto at = rest.rfind('@'); at != std::string::npos)
        rest.erase(0, at + 1);
    if (!rest.empty() && rest.front() == '[') {
        if (const auto close = rest.find(']'); close != std::string::npos)
            return rest.substr(1, close - 1);
    }
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        if (isAllDigits(std::string_view(rest).substr(colon + 1)))
            rest.erase(colon);
    }
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    return rest;
}

std::optional<std::string> SSHTransport::controlPath(std::string_view config) {
    std::size_t start = 0;
    while (start < config.size()) {
        std::size_t end = config.find_first_of("\n\r\v\f", start);
        if (end == std::string_view::npos)
            end = config.size();
        const std::string_view line = config.substr(start, end - start);
        start = end + 1;
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos || blank == 0 || blank + 1 == line.size())
            continue;
        if (unicode::lowercased(line.substr(0, blank)) == "controlpath")
            return std::string(line.substr(blank + 1));
    }
    return std::nullopt;
}

} // namespace corvane::core
