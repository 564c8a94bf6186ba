#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A session held in our tmux is started by the tmux server, so it would inherit the server's
// environment rather than the one computed for the launch. The launch therefore writes its
// environment to a one-launch file, and tmux runs
//
//   "/bin/sh" "-c" wrapper() "corvane-env" <file> <folder> <program> <arguments>...
//
// The wrapper clears what it inherited (except what tmux owns), sources the file, deletes it,
// enters the folder (exit status 125 when it cannot) and replaces itself with the program.
namespace corvane::core::HostedLaunch {

// Set by the tmux server for a pane; a hosted launch keeps them from the pane.
const std::set<std::string> &tmuxOwned();
// Maintained by the shell itself; never written to an environment file.
const std::set<std::string> &shellOwned();

// Not empty, an ASCII letter or "_" first, then only ASCII letters, digits and "_": the names
// sh can hold, and the only ones written to an environment file.
bool isPortableName(std::string_view name);

// The file's text: a header comment, "export NAME='value'" for each variable in ascending
// order of name (leaving out names that are not portable, names in `leaving` and the shell's
// own), then "unset NAME" for each portable name of `unsetting` in its order.
std::string environmentFile(const std::map<std::string, std::string> &variables,
                            const std::vector<std::string> &unsetting,
                            const std::set<std::string> &leaving);

// The wrapper over the given env, sed and rm programs (a remote machine reports its own).
std::string wrapperScript(const std::filesystem::path &env, const std::filesystem::path &sed,
                          const std::filesystem::path &rm);
// The wrapper over this computer's "/usr/bin/env", "/usr/bin/sed" and "/bin/rm".
const std::string &wrapper();

// Writes an environment file where only the user can read it: mode 0600, in a folder that
// is the user's own and closed to everyone else (made with mode 0700 when missing). The text
// goes to a new file beside `file` and is renamed over it, so that the wrapper never sources
// a half-written file. Throws SystemError; nothing is left behind on failure.
void writeEnvironmentFile(const std::filesystem::path &file, std::string_view text);

// What the metadata of a tmux session says about the Remote Control entry it rejoined.
struct RejoinedEntry {
    std::optional<std::string> entry;
    // False only when the session has a Remote Control name but no record of its entry.
    bool isKnown = true;
    bool operator==(const RejoinedEntry &) const = default;
};

RejoinedEntry rejoinedEntry(const std::map<std::string, std::string> &metadata);

} // namespace corvane::core::HostedLaunch
