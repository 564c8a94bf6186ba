/*
 * Prepares the environment of a hosted launch and reads back what a session recorded.
 * environmentFile turns the computed variables into sh text, writeEnvironmentFile puts that text
 * in a private folder, and the script from wrapperScript sources it inside the new pane. The file
 * must therefore be in place before the wrapper starts. The name rule and the list of tmux
 * variables exist both in C++ and in the script text, and the two must agree.
 */
#include "CorvaneCore/System/HostedLaunch.h"

#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueFd.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "model/ShellQuoting.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::core::HostedLaunch {

namespace {

// Compares ranges instead of asking isalpha, so the locale has no say and bytes beyond ASCII fail.
bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

const std::set<std::string> &tmuxOwned() {
    // The case pattern in wrapperScript spells out the same five names; change both together.
    static const std::set<std::string> names{"TMUX", "TMUX_PANE", "TERM", "TERM_PROGRAM",
                                             "TERM_PROGRAM_VERSION"};
    return names;
}

const std::set<std::string> &shellOwned() {
    static const std::set<std::string> names{"PWD", "OLDPWD", "SHLVL", "_"};
    return names;
}

bool isPortableName(std::string_view name) {
    // The empty test comes first because front() needs a character. "_A1" passes, "1A" and "A-B"
    // do not.
    if (name.empty() || !(isAsciiLetter(name.front()) || name.front() == '_'))
        return false;
    for (char c : name) {
        if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

std::string environmentFile(const std::map<std::string, std::string> &variables,
                            const std::vector<std::string> &unsetting,
                            const std::set<std::string> &leaving) {
    std::string text = "# Written by Corvane for one launch; read once and deleted.\n";
    // The map is in ascending order of name by character code already.
    for (const auto &[name, value] : variables) {
        // The name goes into the script unquoted, so one with a space or ";" would be read as
        // shell syntax; only the value is quoted.
        if (!isPortableName(name) || leaving.contains(name) || shellOwned().contains(name))
            continue;
        text += "export " + name + "=" + shellQuoted(value) + "\n";
    }
    // These lines follow the exports, so a name in both lists ends up unset. Neither `leaving` nor
    // shellOwned() holds a name back here.
    for (const auto &name : unsetting) {
        if (isPortableName(name))
            text += "unset " + name + "\n";
    }
    return text;
}

std::string wrapperScript(const std::filesystem::path &env, const std::filesystem::path &sed,
                          const std::filesystem::path &rm) {
    // sed cuts each NAME=value line of env down to NAME, and the loop unsets it before the file is
    // sourced, so the file's exports survive. After "shift 2" drops file and folder, "$@" is just
    // the program and its arguments.
    return "for v in $(" + shellQuoted(env.string()) + " | " + shellQuoted(sed.string()) +
           R"( -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)=.*/\1/p'); do case "$v" in )"
           R"(TMUX|TMUX_PANE|TERM|TERM_PROGRAM|TERM_PROGRAM_VERSION) ;; *) unset "$v" 2>/dev/null ;; )"
           R"(esac; done; . "$1" && )" +
           shellQuoted(rm.string()) + R"( -f "$1"; cd "$2" || exit 125; shift 2; exec "$@")";
}

const std::string &wrapper() {
    static const std::string script = wrapperScript("/usr/bin/env", "/usr/bin/sed", "/bin/rm");
    return script;
}

void writeEnvironmentFile(const std::filesystem::path &file, std::string_view text) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent path, and makePrivateFolder needs a folder it can open.
    if (folder.empty())
        folder = ".";
    const std::string name = file.filename().string();

    // The file holds the user's whole environment, secrets included: the folder must be the
    // user's and closed to everyone else, or the file could be read, or swapped, by another.
    const UniqueFd directory = makePrivateFolder(folder);

    // Created, written and renamed in the very folder that was checked.
    AtomicFile output(directory.get(), name, file, 0600);
    output.write(text);
    output.commit();
}

RejoinedEntry rejoinedEntry(const std::map<std::string, std::string> &metadata) {
    // An explicit record wins over the name tested below. "none" or an empty value is a record
    // too: no entry, yet known.
    if (auto found = metadata.find("CORVANE_REJOINED_ENTRY"); found != metadata.end()) {
        if (found->second.empty() || found->second == "none")
            return {std::nullopt, true};
        return {found->second, true};
    }
    if (metadata.contains("CORVANE_REMOTE_CONTROL_NAME"))
        return {std::nullopt, false};
    return {std::nullopt, true};
}

} // namespace corvane::core::HostedLaunch
