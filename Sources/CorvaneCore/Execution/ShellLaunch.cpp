/*
 * Works out what a plain shell needs before it starts (its program, environment and LANG) and
 * reads from /proc what a running one is doing. The environment builder filters the application's
 * variables, hands the rest to launchEnvironment and only then decides whether LANG must be added,
 * using the caller's locale test. The foreground question goes from the shell's stat line to the
 * terminal's foreground process group, and from there to a process name. No state is kept here
 * between calls.
 */
#include "CorvaneCore/Execution/ShellLaunch.h"

#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "model/Json.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

extern char **environ;

namespace corvane::core::ShellLaunch {

namespace {

// access with X_OK also succeeds for a folder that may be entered, so the regular-file test comes
// first. stat follows symbolic links, so a link to a shell passes.
bool isExecutableFile(const std::string &path) {
    if (path.empty())
        return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> passwordDatabaseShell() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles from 4096 bytes until
    // they do or it has reached 1 MiB. The strings of the entry point into this buffer, which is
    // why the shell is copied out before returning.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_shell)
        return std::nullopt;
    return std::string(found->pw_shell);
}

bool startsWith(const std::string &text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The fields of /proc/<pid>/stat after the program name, which may itself hold spaces and
// parentheses: the third field of the file is the first here.
std::optional<std::vector<std::string>> statFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!file || !std::getline(file, text))
        return std::nullopt;
    // The last ")" ends the name even when the name holds one: "42 (a) b) S 1 42" leaves "S", "1"
    // and "42".
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// The kernel's own name of a process keeps only 15 bytes; the program's name is the base name
// of its first argument, kept to this many bytes.
constexpr std::size_t programNameLimit = 32;

std::optional<std::string> name(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream commandLine(process + "/cmdline", std::ios::binary);
    std::string first;
    // Arguments in cmdline are separated by NUL bytes, so reading up to the first one gives the
    // program's own word: "/usr/bin/vim" here becomes "vim".
    if (commandLine && std::getline(commandLine, first, '\0')) {
        const auto slash = first.find_last_of('/');
        const std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
        // The cut counts bytes and can split a character, so the UTF-8 repair has to follow it. An
        // empty base name, as from a word ending in "/", falls through to comm.
        if (!base.empty())
            return unicode::repairUtf8(std::string_view(base).substr(0, programNameLimit));
    }
    // A process without a command line (a kernel thread, or one that cleared it) still has
    // the kernel's short name.
    std::ifstream file(process + "/comm");
    std::string text;
    if (!file || !std::getline(file, text) || text.empty())
        return std::nullopt;
    return text;
}

} // namespace

Environment processEnvironment() {
    Environment result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        // The first "=" ends the name, so "A=b=c" stores "b=c" under "A". For a repeated name,
        // emplace keeps the first entry.
        if (equals == std::string_view::npos || equals == 0)
            continue;
        result.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

bool localeExists(const std::string &localeName) {
    // The locale is made only to learn whether it can be, and the process's own locale stays
    // unchanged.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, localeName.c_str(), locale_t(0));
    if (locale == locale_t(0))
        return false;
    ::freelocale(locale);
    return true;
}

std::filesystem::path loginShell(const Environment &environment) {
    std::vector<std::string> candidates;
    if (const auto shell = passwordDatabaseShell())
        candidates.push_back(*shell);
    // The order of the list is the order of preference. An empty or outdated SHELL may be added
    // here because the loop below tests each candidate.
    if (const auto shell = environment.find("SHELL"); shell != environment.end())
        candidates.push_back(shell->second);
    candidates.emplace_back("/bin/zsh");
    for (const auto &candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return "/bin/sh";
}

Environment environment(const Environment &app, const std::string &locale,
                        const LocaleTest &hasLocale) {
    Environment kept;
    const auto &shellOwned = HostedLaunch::shellOwned();
    for (const auto &[name, value] : app) {
        if (startsWith(name, "DYLD_") || startsWith(name, "__XPC_") ||
            startsWith(name, "__XCODE_") || name == "XPC_SERVICE_NAME" || name == "XPC_FLAGS" ||
            shellOwned.contains(name))
            continue;
        kept.emplace(name, value);
    }
    auto result = launchEnvironment(kept, {});
    // Presence alone counts, even with an empty value. The test reads the result of
    // launchEnvironment rather than the input, so it sees the variables the shell will really get.
    if (result.contains("LANG") || result.contains("LC_ALL") || result.contains("LC_CTYPE"))
        return result;
    result["LANG"] = lang(locale, hasLocale);
    return result;
}

std::string lang(const std::string &locale, const LocaleTest &hasLocale) {
    std::string piece;
    std::size_t begin = 0;
    // Takes the first piece between "@" signs that is not empty: "de_DE@calendar=gregorian" gives
    // "de_DE", and "@de_DE" gives the same. An identifier of nothing but "@" leaves the piece
    // empty.
    while (begin <= locale.size()) {
        const auto at = locale.find('@', begin);
        const auto end = at == std::string::npos ? locale.size() : at;
        if (end > begin) {
            piece = locale.substr(begin, end - begin);
            break;
        }
        if (at == std::string::npos)
            break;
        begin = at + 1;
    }
    const std::string candidate = piece + ".UTF-8";
    if (!piece.empty() && hasLocale && hasLocale(candidate))
        return candidate;
    return "en_US.UTF-8";
}

std::optional<std::filesystem::path> workingDirectory(pid_t pid) {
    return SystemProcessInspector::workingDirectory(pid);
}

std::optional<std::string> foregroundProgram(pid_t shell) {
    const auto fields = statFields(shell);
    // state, ppid, pgrp, session, tty_nr, tpgid
    if (!fields || fields->size() < 6)
        return std::nullopt;
    // With the fields "S 1 500 500 34816 742" the shell's group is 500 and the foreground group
    // 742, so process 742 is named. A process without a controlling terminal has -1 as its
    // foreground group, which the range test below turns into no answer.
    const auto group = wholeInteger<long>((*fields)[2]);
    const auto foreground = wholeInteger<long>((*fields)[5]);
    if (!group || !foreground || *foreground < 1 || *foreground == *group)
        return std::nullopt;
    // A group's id is the pid of its leader, so the leader gives the name. It may have ended while
    // others of its group still run, and the fixed phrase then still reports that something is in
    // front.
    if (const auto program = name(static_cast<pid_t>(*foreground)))
        return program;
    return std::string("a program");
}

} // namespace corvane::core::ShellLaunch
