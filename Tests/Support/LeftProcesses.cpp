/*
 * Finds the processes and folders that tests leave behind, and clears them away. Tests note their
 * folders in one list shared by the whole program. `find` reads /proc once and takes as left
 * whatever descends from this program, or from a process that names a noted folder in its
 * arguments, working folder or environment. `endAll` repeats that look, stopping what it finds
 * until nothing new turns up, and then kills it. `removeLeftFolders` works on the list alone, from
 * a position that `notedFolderCount` gave earlier.
 */
#include "Support/LeftProcesses.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace corvane::testing::LeftProcesses {

namespace {

std::mutex &folderLock() {
    // Made on first use, so a folder can be noted even while other files' statics are being set
    // up.
    static std::mutex lock;
    return lock;
}

std::vector<std::string> &folders() {
    static std::vector<std::string> noted;
    return noted;
}

// Returns a copy, so the lock is not held during the slow walks over /proc or a folder tree.
std::vector<std::string> notedFolders() {
    std::lock_guard guard(folderLock());
    return folders();
}

// A small file of a process's folder in /proc, whole; empty when it cannot be read.
std::string readAll(int folder, const char *name) {
    const int descriptor = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    std::string bytes;
    char buffer[4096];
    // Files in /proc do not tell their size beforehand, so this reads until nothing more comes.
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
}

std::string linkOf(int folder, const char *name) {
    char target[4096];
    // `readlinkat` adds no terminating zero, so the length has to come from its result.
    const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether the bytes hold the folder's path as a whole name, not as the start of a longer one.
bool names(std::string_view bytes, std::string_view folder) {
    // For the folder `/tmp/a1`, `/tmp/a1/x` counts and so does the path at the very end of the
    // bytes, while `/tmp/a12` and `/tmp/a1-b` do not. After such a longer name the search goes on,
    // as a true mention may follow.
    for (auto at = bytes.find(folder); at != std::string_view::npos;
         at = bytes.find(folder, at + 1)) {
        const auto end = at + folder.size();
        if (end == bytes.size())
            return true;
        // `isalnum` is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const auto next = static_cast<unsigned char>(bytes[end]);
        if (!std::isalnum(next) && next != '-' && next != '_' && next != '.')
            return true;
    }
    return false;
}

struct Seen {
    pid_t parent = 0;
    bool ended = false;
    bool named = false;
    std::string arguments;
};

// Every process now, with its parent, and whether it names one of the folders.
std::map<pid_t, Seen> survey(const std::vector<std::string> &noted, const std::set<pid_t> &skip) {
    std::map<pid_t, Seen> all;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return all;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Passes over entries that are not processes, such as `self` or `meminfo`.
        if (number <= 0 || *end != '\0')
            continue;
        const int folder =
            ::openat(::dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            continue;
        const std::string stat = readAll(folder, "stat");
        // The program's name stands in parentheses and may itself hold spaces or `)`, so the
        // fields are counted from the last one. In `42 (my app) S 7` it is at 10, the state at 12
        // and the parent at 14.
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 4 < stat.size()) {
            Seen seen;
            const char state = stat[close + 2];
            seen.ended = state == 'Z' || state == 'X';
            seen.parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
            const auto pid = static_cast<pid_t>(number);
            // Skipped and ended processes still go into the map with their parent, because `find`
            // needs those links to walk the tree.
            if (!seen.ended && !skip.contains(pid)) {
                std::string arguments = readAll(folder, "cmdline");
                const std::string cwd = linkOf(folder, "cwd");
                const auto namedIn = [&](std::string_view bytes) {
                    return std::any_of(noted.begin(), noted.end(),
                                       [&](const std::string &path) { return names(bytes, path); });
                };
                // The environment is read only when the arguments and the working folder name
                // nothing.
                seen.named = !noted.empty() && (namedIn(arguments) || namedIn(cwd) ||
                                                namedIn(readAll(folder, "environ")));
                std::replace(arguments.begin(), arguments.end(), '\0', ' ');
                while (!arguments.empty() && arguments.back() == ' ')
                    arguments.pop_back();
                seen.arguments = std::move(arguments);
            }
            all.emplace(pid, std::move(seen));
        }
        ::close(folder);
    }
    ::closedir(proc);
    return all;
}

// A handle stays with its process even when the pid is used again, so a later signal cannot reach
// a stranger. Negative on failure.
int openHandle(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool signalHandle(int handle, int signal) {
    return ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
}

bool hasEnded(int handle) {
    // The handle turns readable once the process ends; the zero timeout makes this a look, not a
    // wait.
    pollfd entry{handle, POLLIN, 0};
    return ::poll(&entry, 1, 0) != 0;
}

} // namespace

void noteFolder(const std::filesystem::path &folder) {
    std::lock_guard guard(folderLock());
    // The list only grows, so an earlier count stays valid as a starting index.
    folders().push_back(folder.string());
}

std::size_t notedFolderCount() {
    std::lock_guard guard(folderLock());
    return folders().size();
}

std::vector<Folder> removeLeftFolders(std::size_t since) {
    constexpr std::size_t shown = 8;
    std::vector<Folder> left;
    const auto noted = notedFolders();
    for (std::size_t index = since; index < noted.size(); ++index) {
        const std::filesystem::path path = noted[index];
        std::error_code failed;
        // Looks at the path itself without following it, so a dangling link counts as left. A
        // folder noted twice is gone by its second turn and is reported once.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, failed)))
            continue;
        Folder folder{path, {}};
        // Names up to eight files before the removal, to show what was left; folders are not
        // named.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path, std::filesystem::directory_options::skip_permission_denied, failed);
             it != std::filesystem::recursive_directory_iterator() && folder.holding.size() < shown;
             it.increment(failed))
            if (!it->is_directory(failed))
                folder.holding.push_back(it->path().lexically_relative(path).string());
        std::filesystem::remove_all(path, failed);
        left.push_back(std::move(folder));
    }
    return left;
}

std::vector<Process> find() {
    const pid_t self = ::getpid();
    // The test program and what it descends from: a process's parent is read first, and
    // the chain up from the program is left out of every look.
    std::set<pid_t> skip{self};
    auto all = survey(notedFolders(), skip);
    for (auto up = all.find(self); up != all.end() && up->second.parent > 0;) {
        const pid_t parent = up->second.parent;
        // The survey is no single snapshot, so reused pids could make the parents run in a circle;
        // a repeat ends the climb.
        if (!skip.insert(parent).second)
            break;
        up = all.find(parent);
        if (up != all.end())
            up->second.named = false;
    }
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto &[pid, seen] : all)
        children[seen.parent].push_back(pid);
    std::set<pid_t> left;
    std::vector<pid_t> roots{self};
    for (const auto &[pid, seen] : all)
        if (seen.named)
            roots.push_back(pid);
    while (!roots.empty()) {
        const pid_t pid = roots.back();
        roots.pop_back();
        // With 100 as this program, 101 its child and 102 the child of 101, the left ones are 101
        // and 102. A process whose parent has ended hangs under another one, so it is found only
        // by naming a folder.
        if (pid != self && (skip.contains(pid) || !left.insert(pid).second))
            continue;
        for (const pid_t child : children[pid])
            roots.push_back(child);
    }
    std::vector<Process> found;
    for (const pid_t pid : left)
        if (const auto &seen = all.at(pid); !seen.ended)
            found.push_back({pid, seen.arguments});
    return found;
}

std::vector<Process> endAll() {
    std::map<pid_t, std::pair<int, Process>> handles;
    // Each is stopped as soon as it is found; what one started before it stopped is found by the
    // next look.
    for (int look = 0; look < 20; ++look) {
        bool more = false;
        for (const auto &process : find()) {
            if (handles.contains(process.pid))
                continue;
            const int handle = openHandle(process.pid);
            if (handle < 0)
                continue;
            handles.emplace(process.pid, std::pair(handle, process));
            // A stopped process cannot start others while the looks go on, and `find` still lists
            // it.
            signalHandle(handle, SIGSTOP);
            more = true;
        }
        if (!more)
            break;
    }
    // A pid that named another process by the time its handle was opened belongs to one that
    // the last look still finds; any other handle is let go unsignalled.
    std::set<pid_t> still;
    for (const auto &process : find())
        still.insert(process.pid);
    std::vector<Process> ended;
    for (auto &[pid, held] : handles) {
        // One that ended in the meantime is not let go here: the kill changes nothing, but it is
        // still reported.
        if (!still.contains(pid) && !hasEnded(held.first)) {
            signalHandle(held.first, SIGCONT);
            continue;
        }
        // SIGKILL also ends a stopped process, so no SIGCONT is needed first.
        signalHandle(held.first, SIGKILL);
        ended.push_back(held.second);
    }
    // One deadline for all handles together, checked again after each poll of at most 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto &[pid, held] : handles) {
        pollfd entry{held.first, POLLIN, 0};
        while (std::chrono::steady_clock::now() < deadline) {
            const int ready = ::poll(&entry, 1, 100);
            if (ready != 0 && !(ready < 0 && errno == EINTR))
                break;
        }
        ::close(held.first);
    }
    return ended;
}

} // namespace corvane::testing::LeftProcesses
