#pragma once

#include "model/CommandRunning.h"
#include "model/FileSystemReading.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The reach into a tmux server that is not the application's own: the person's default server
// on this computer, or one on a machine reached through that machine's runner. It finds panes,
// asks about them and builds the commands of a view session, a session of our own grouped with
// the person's session that a viewer attaches to. The person's sessions are never killed: the
// only sessions it ends are its own views, named with `viewPrefix`.
//
// A plain value: copies are free and no operation changes it. Every word that carries text from
// outside (session names, pane addresses, view names) passes through the tmux layer's quoting
// rule for caller words before it reaches a tmux command line, so no such text can end a command
// and begin another.
class TmuxNavigator {
public:
    // A pane of the person's server: the session that shows it, tmux's window identity ("@"...)
    // and its pane identity ("%"...).
    struct Target {
        std::string session;
        std::string window;
        std::string pane;

        // Parses "session:@window.%pane": the session is everything before the first ":" and
        // must not be empty; the window runs to the last "." after it and starts with "@"; the
        // pane is the rest and starts with "%".
        static std::optional<Target> fromAddress(std::string_view address);

        // session + ":" + window + "." + pane.
        std::string address() const;

        bool operator==(const Target &) const = default;
    };

    // Gives a process's parent, or nothing when it is not known.
    using ParentLookup = std::function<std::optional<std::int32_t>(std::int32_t)>;

    // The start of the name of every view session this application makes.
    static constexpr std::string_view viewPrefix = "corvane-view-";
    // How many processes the walk up from a process looks at, itself included.
    static constexpr int ancestorLookLimit = 64;

    // `socket` absent: the server's default socket. `environment` is laid over the inherited
    // environment of every command and set through env for a viewer on another computer.
    TmuxNavigator(std::shared_ptr<CommandRunning> runner, std::filesystem::path executable,
                  std::optional<std::filesystem::path> socket,
                  std::map<std::string, std::string> environment);

    const std::filesystem::path &tmuxExecutable() const { return executable_; }

    // The pane at this address, when tmux lists it in that window of that session; nothing for
    // an address that does not parse (nothing is run then) and whenever tmux cannot tell.
    std::optional<Target> resolve(std::string_view address) const;

    // The address of the pane whose process is `pid` or its nearest ancestor, looking at `pid`
    // and at most 63 ancestors. A process in a session grouped under another session's name
    // (such as a view) is answered with the session it belongs to.
    std::optional<std::string> paneAddress(std::int32_t pid, const ParentLookup &parents) const;

    // Whether the pane's program has turned on mouse reporting; nothing when tmux cannot tell.
    std::optional<bool> programTracksMouse(std::string_view address) const;

    // Ends the view session of this name. A name that is not a view's runs nothing: one without
    // the prefix, and one holding ":" or ".", which no tmux session name holds and which tmux
    // would read as a window or pane of some other session. Never fails.
    void closeView(std::string_view name) const;

    // The words of the tmux commands that make the view session `name` grouped with the
    // target's session, with the target's window and pane selected.
    static std::vector<std::string> viewCommands(const Target &target, std::string_view name);

    // The argument list of a viewer started on this computer, program name first; the program
    // started is `tmuxExecutable()`.
    std::vector<std::string> viewerArguments(const Target &target, std::string_view name) const;

    // One command line's words that start the viewer on another computer: the env program with
    // the environment's variables sorted by name when there are any, then the tmux program.
    std::vector<std::string> terminalWords(const Target &target, std::string_view name,
                                           const std::filesystem::path &env) const;

    // The first candidate for the program on the environment's PATH, or nothing.
    static std::optional<std::filesystem::path>
    locate(const std::map<std::string, std::string> &environment, FileSystemReading &fileSystem,
           std::string_view name);

private:
    std::shared_ptr<CommandRunning> runner_;
    std::filesystem::path executable_;
    std::optional<std::filesystem::path> socket_;
    std::map<std::string, std::string> environment_;

    // "-u", and "-S" with the socket when there is one.
    std::vector<std::string> serverWords() const;
    // The standard output of a command that ran and exited with 0; nothing otherwise.
    std::optional<std::string> query(const std::vector<std::string> &words) const;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::TmuxNavigator::Target> {
    std::size_t operator()(const corvane::core::TmuxNavigator::Target &target) const noexcept;
};
