#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// How one computer is reached with the system's ssh, and every argument list given to ssh for
// it. One master connection per computer listens on a control socket in the control folder;
// everything else runs as a channel over it. The destination always stands after "--", so ssh
// never reads it as an option.
struct SSHTransport {
    static constexpr int connectTimeout = 15;

    static const std::filesystem::path &systemSSH();

    std::filesystem::path executable;
    // Exactly as the person gave it: a host, user@host, an ssh:// address or a Host alias.
    std::string destination;
    std::filesystem::path controlDirectory;
    // Laid over this process's environment for every ssh started with this transport.
    std::map<std::string, std::string> environment;

    // The control folder without trailing "/", then "/%C" (ssh's hash of the endpoints).
    std::string controlPath() const;

    std::vector<std::string> masterArguments() const;
    std::vector<std::string> signInArguments() const;
    std::vector<std::string> checkArguments() const;
    std::vector<std::string> exitArguments() const;
    std::vector<std::string> configArguments() const;
    // One channel over the master only: should no master answer, the only way left to ssh is
    // the proxy command /usr/bin/false, which fails at once.
    std::vector<std::string> channelArguments(const std::string &remoteCommand,
                                              bool terminal) const;
    std::vector<std::string> probeArguments() const;
    // A one-off connection of its own that neither uses nor creates a master.
    std::vector<std::string> ownConnectionArguments(const std::string &remoteCommand) const;
    // A connection of its own with a terminal, no escape character and keep-alives, that runs
    // the run file of a session it holds. Throws RemoteQuoting::Refusal for a path a login
    // shell would misread.
    std::vector<std::string> directSessionArguments(const std::string &runFile) const;

    // ssh's error text when the computer refused one more channel.
    static bool isRefusedSession(std::string_view errorText);
    // Non-empty, not beginning with "-", and without white space, line breaks or NUL.
    static bool isUsableDestination(std::string_view destination);
    static std::string suggestedName(std::string_view destination);
    // The value of the first "controlpath" line of ssh -G's output.
    static std::optional<std::string> controlPath(std::string_view config);

    bool operator==(const SSHTransport &) const = default;

private:
    std::vector<std::string> masterOptions() const;
};

} // namespace corvane::core
