#pragma once

#include "model/Bytes.h"
#include "model/Command.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// A POSIX sh script to run on a remote computer, sent on the standard input of a remote
// /bin/sh. Its first output line is its start mark, so that its answer can be told from
// whatever the account's login files print before it.
struct RemoteScript {
    // Why a command cannot become a remote command line.
    class CommandLineRefusal : public std::exception {
    public:
        explicit CommandLineRefusal(std::string name);
        // The environment variable name that was refused.
        const std::string &name() const { return name_; }
        // The name and " is not a name a POSIX shell can export".
        const char *what() const noexcept override { return description_.c_str(); }

    private:
        std::string name_;
        std::string description_;
    };

    // A here-document: `redirection` ends a command line, `lines` follow that line.
    struct HereDocument {
        std::string redirection;
        std::string lines;
    };

    // The remote command under which every script is sent.
    static constexpr std::string_view entryCommand = "exec /bin/sh -s";

    RemoteScript(std::string body, std::string startMark)
        : startMark(std::move(startMark)), body(std::move(body)) {}

    std::string startMark;
    std::string body;

    // One brace group that prints the start mark, runs the body with /dev/null as its input,
    // and ends with a line feed.
    std::string text() const;
    Bytes data() const;

    // The command as one remote command line (possibly several lines): cd, exports or env -i,
    // and exec. Throws CommandLineRefusal for the first unportable variable name in name order.
    static std::string commandLine(const Command &command);
    static RemoteScript running(const Command &command, std::string startMark);

    // The bytes after the first line that is exactly the start mark; absent when it never came.
    static std::optional<Bytes> output(const Bytes &data, std::string_view startMark);

    // A quoted here-document carrying the text verbatim, with a random delimiter that no line
    // of the text equals.
    static HereDocument hereDocument(std::string_view text);

    // Lines that set cv_os ("linux", "darwin" or what uname says), cv_uid and cv_identity
    // ("<os>:<machine id>:uid:<uid>", empty when the machine id cannot be read): the
    // identity by which a machine is recognised, read the same way by every script.
    static const std::string &machineIdentityLines();

    // Lines that define `cv_watchdog SECONDS PID...`: a process in the background, its id in
    // cv_dog, that kills the processes once the seconds have passed. Told to go
    // (`kill "$cv_dog"; wait "$cv_dog"`), it ends its own sleep too, whenever the word comes,
    // so that no sleep outlives the script.
    static const std::string &watchdogFunction();

    // Lines that replace the remote file with exactly the bytes, made afresh (and for the owner
    // alone when `privately`).
    static std::string writeFile(const Bytes &data, std::string_view path, bool privately);

    bool operator==(const RemoteScript &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::RemoteScript> {
    std::size_t operator()(const corvane::core::RemoteScript &script) const noexcept;
};
