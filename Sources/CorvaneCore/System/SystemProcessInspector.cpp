#include "CorvaneCore/System/SystemProcessInspector.h"

#include "CorvaneCore/System/ReadLink.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/UniqueDir.h"
#include "CorvaneCore/System/UniqueFd.h"
#include "model/Unicode.h"
#include "model/WholeNumber.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace corvane::core {

namespace {

// Names of the steps in the errors we throw, shared with the inspectors of other systems.
constexpr const char *listingOperation = "proc_listpids";
constexpr const char *descriptorsOperation = "proc_pidinfo(PROC_PIDLISTFDS)";

// A command line longer than this is not read at all rather than read in part.
constexpr std::size_t maxArgumentBytes = 4 * 1024 * 1024;
constexpr std::size_t maxStatBytes = 64 * 1024;
// /proc/stat grows with the number of processors and interrupts.
constexpr std::size_t maxSystemStatBytes = 16 * 1024 * 1024;
constexpr std::string_view deletedMark = " (deleted)";
constexpr std::uint64_t kernelThreadFlag = 0x00200000;

template <typename Number> bool parseNumber(std::string_view text, Number &value) {
    const auto parsed = wholeInteger<Number>(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

// The first `N` fields of `text` as `separators` part them, with how many there were (fewer
// when the text ends first).
template <std::size_t N>
std::size_t leadingFields(std::string_view text, std::string_view separators,
                          std::array<std::string_view, N> &fields) {
    std::size_t count = 0;
    while (count < N) {
        std::size_t start = text.find_first_not_of(separators);
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        std::size_t end = std::min(text.find_first_of(separators), text.size());
        fields[count++] = text.substr(0, end);
        text.remove_prefix(end);
    }
    return count;
}

// The process's own /proc folder: every read through it concerns that one process, and fails
// once the process is gone even if its pid has been given to another one since.
UniqueFd openProcess(std::int32_t pid) {
    if (pid <= 0) {
        errno = ESRCH;
        return UniqueFd();
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", static_cast<int>(pid));
    return UniqueFd(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A whole /proc file, absent when it cannot be read or holds more than `limit` bytes.
std::optional<std::string> readWhole(int folder, const char *name, std::size_t limit) {
    UniqueFd file(::openat(folder, name, O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    std::string bytes;
    std::size_t used = 0;
    for (;;) {
        if (bytes.size() - used < 4096)
            bytes.resize(used + std::max<std::size_t>(4096, used));
        ssize_t count = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        used += static_cast<std::size_t>(count);
        if (used > limit) {
            errno = E2BIG;
            return std::nullopt;
        }
    }
    bytes.resize(used);
    return bytes;
}

struct StatRecord {
    char state = 0;
    std::int32_t parent = 0;
    std::uint64_t flags = 0;
    std::uint64_t startTicks = 0;

    bool hasEnded() const { return state == 'Z' || state == 'X'; }
    bool isKernelThread() const { return (flags & kernelThreadFlag) != 0; }
};

std::optional<StatRecord> parseStat(std::string_view line) {
    // The command name in parentheses may hold spaces and parentheses of its own, so the fields
    // are counted from the last ")".
    std::size_t close = line.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(close + 1);
    // From the state (the line's third field) to the start time (its twenty-second).
    std::array<std::string_view, 20> fields;
    if (leadingFields(rest, " ", fields) < fields.size() || fields[0].size() != 1)
        return std::nullopt;
    StatRecord record;
    record.state = fields[0][0];
    if (!parseNumber(fields[1], record.parent) || !parseNumber(fields[6], record.flags) ||
        !parseNumber(fields[19], record.startTicks))
        return std::nullopt;
    return record;
}

std::optional<StatRecord> readStat(int folder, const char *name) {
    auto line = readWhole(folder, name, maxStatBytes);
    if (!line)
        return std::nullopt;
    return parseStat(*line);
}

std::optional<StatRecord> readStatOf(std::int32_t pid) {
    if (pid <= 0)
        return std::nullopt;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    return readStat(AT_FDCWD, path);
}

// Seconds since 1970 at which the computer booted, as the kernel keeps it: a whole number that
// stays the same from call to call, so a process's start date does too.
std::optional<std::int64_t> bootTime() {
    auto text = readWhole(AT_FDCWD, "/proc/stat", maxSystemStatBytes);
    if (!text)
        return std::nullopt;
    constexpr std::string_view key = "\nbtime ";
    std::size_t at = text->find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*text).substr(at + key.size());
    std::int64_t seconds = 0;
    if (!parseNumber(rest.substr(0, rest.find('\n')), seconds))
        return std::nullopt;
    return seconds;
}

std::optional<Date> startDate(const StatRecord &record, std::optional<std::int64_t> boot) {
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!boot || ticksPerSecond <= 0)
        return std::nullopt;
    auto perSecond = static_cast<std::uint64_t>(ticksPerSecond);
    auto sinceBoot =
        std::chrono::seconds(record.startTicks / perSecond) +
        std::chrono::microseconds(record.startTicks % perSecond * 1'000'000 / perSecond);
    return Date(
        std::chrono::duration_cast<Date::duration>(std::chrono::seconds(*boot) + sinceBoot));
}

// Where one of a process's links (exe, cwd, fd/N) points. The kernel marks a file or folder
// removed since with " (deleted)"; that answers the path it had, not a path that never existed.
// A name that merely ends with the mark still has its links, so it is kept whole.
std::optional<std::string> linkOf(int folder, const char *name) {
    auto path = readLink(folder, name);
    if (!path)
        return std::nullopt;
    if (path->ends_with(deletedMark)) {
        struct stat status {};
        if (::fstatat(folder, name, &status, 0) == 0 && status.st_nlink == 0)
            path->resize(path->size() - deletedMark.size());
    }
    return path;
}

// The program a process runs. One without a program file (a kernel thread, an ended process)
// falls back on the path it was launched by, when that is absolute.
std::optional<std::string> executablePath(int process) {
    errno = 0;
    if (auto path = linkOf(process, "exe"))
        return path;
    if (errno != ENOENT)
        return std::nullopt;
    auto commandLine = readWhole(process, "cmdline", maxArgumentBytes);
    if (!commandLine)
        return std::nullopt;
    return SystemProcessInspector::launchedPathInCommandLine(*commandLine);
}

// The effective uid in the process's status. The status says it for every process, even one that
// made itself undumpable, whose /proc folder then belongs to root.
std::optional<uid_t> effectiveOwner(int process) {
    auto status = readWhole(process, "status", maxStatBytes);
    if (!status)
        return std::nullopt;
    constexpr std::string_view key = "\nUid:";
    std::size_t at = status->find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // The real, effective, saved and file-system uids, in that order.
    std::string_view line = std::string_view(*status).substr(at + key.size());
    line = line.substr(0, line.find('\n'));
    std::array<std::string_view, 2> ids;
    uid_t owner = 0;
    if (leadingFields(line, " \t", ids) < ids.size() || !parseNumber(ids[1], owner))
        return std::nullopt;
    return owner;
}

// Whether the process runs as this account: one of another account cannot write this account's
// files, so it never runs one of its agents' conversations.
bool isOurs(int process) {
    return effectiveOwner(process) == ::geteuid();
}

std::optional<std::filesystem::path> workingDirectoryAt(int process) {
    auto path = linkOf(process, "cwd");
    if (!path || path->empty())
        return std::nullopt;
    return std::filesystem::path(*path);
}

std::vector<std::int32_t> listProcesses() {
    UniqueDir folder(::opendir("/proc"));
    if (!folder)
        throw SystemError::fromErrno(listingOperation);
    std::vector<std::int32_t> pids;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0)
                throw SystemError::fromErrno(listingOperation);
            break;
        }
        std::int32_t pid = 0;
        if (parseNumber(entry->d_name, pid) && pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

// Children, then grandchildren and so on, from one reading of every process's parent. The pids
// asked about are not marked as seen, so one that descends from another is part of the answer.
std::vector<std::int32_t> descendantOrder(const std::set<std::int32_t> &pids) {
    if (pids.empty())
        return {};
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> children;
    for (std::int32_t pid : listProcesses()) {
        auto record = readStatOf(pid);
        if (record && record->parent != pid)
            children[record->parent].push_back(pid);
    }
    std::deque<std::int32_t> queue;
    auto enqueueChildren = [&](std::int32_t pid) {
        if (auto found = children.find(pid); found != children.end())
            queue.insert(queue.end(), found->second.begin(), found->second.end());
    };
    for (std::int32_t pid : pids)
        enqueueChildren(pid);
    std::vector<std::int32_t> order;
    std::unordered_set<std::int32_t> seen;
    while (!queue.empty()) {
        std::int32_t pid = queue.front();
        queue.pop_front();
        if (!seen.insert(pid).second)
            continue;
        order.push_back(pid);
        enqueueChildren(pid);
    }
    return order;
}

bool isRefusal(int code) {
    return code == EACCES || code == EPERM;
}

// The paths of the regular files the process holds open, in descriptor order. A process that is
// gone holds nothing; any other failure is thrown only when `reportFailures` says so.
std::vector<std::string> openRegularFiles(std::int32_t pid, bool reportFailures) {
    auto failed = [&](int code) -> std::vector<std::string> {
        if (!reportFailures || code == ESRCH || code == ENOENT)
            return {};
        throw SystemError(descriptorsOperation, std::nullopt, code);
    };
    UniqueFd process = openProcess(pid);
    if (!process)
        return failed(errno);
    int descriptorsFd = ::openat(process.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptorsFd < 0)
        return failed(errno);
    UniqueDir descriptors(::fdopendir(descriptorsFd));
    if (!descriptors) {
        int code = errno;
        ::close(descriptorsFd);
        return failed(code);
    }
    std::vector<int> numbers;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(descriptors.get());
        if (!entry) {
            if (errno != 0)
                return failed(errno);
            break;
        }
        int number = 0;
        if (parseNumber(entry->d_name, number))
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());

    std::vector<std::string> paths;
    int folder = ::dirfd(descriptors.get());
    for (int number : numbers) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", number);
        // A descriptor closed since the listing is simply skipped; a refusal concerns the whole
        // process, as it would have at the listing.
        struct stat status {};
        if (::fstatat(folder, name, &status, 0) != 0) {
            if (isRefusal(errno))
                return failed(errno);
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue;
        auto path = linkOf(folder, name);
        if (!path) {
            if (isRefusal(errno))
                return failed(errno);
            continue;
        }
        if (!path->empty() && path->front() == '/')
            paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace

std::vector<RunningProcess> SystemProcessInspector::processes(const std::set<std::string> &names) {
    std::vector<std::int32_t> pids = listProcesses();
    std::vector<RunningProcess> found;
    if (names.empty())
        return found;
    std::optional<std::optional<std::int64_t>> boot;
    for (std::int32_t pid : pids) {
        UniqueFd process = openProcess(pid);
        if (!process)
            continue;
        auto path = executablePath(process.get());
        if (!path || !nameMatches(*path, names) || !isOurs(process.get()))
            continue;
        RunningProcess running;
        running.pid = pid;
        running.executablePath = std::filesystem::path(*path);
        running.workingDirectory = workingDirectoryAt(process.get());
        if (auto record = readStat(process.get(), "stat")) {
            if (!boot)
                boot = bootTime();
            running.parentPID = record->parent;
            running.startedAt = startDate(*record, *boot);
        }
        found.push_back(std::move(running));
    }
    return found;
}

std::vector<std::filesystem::path> SystemProcessInspector::openFiles(std::int32_t pid,
                                                                     bool includingDescendants) {
    std::vector<std::filesystem::path> files;
    std::unordered_set<std::string> seen;
    auto take = [&](std::vector<std::string> paths) {
        for (std::string &path : paths)
            if (seen.insert(path).second)
                files.emplace_back(std::move(path));
    };
    take(openRegularFiles(pid, true));
    if (!includingDescendants)
        return files;
    for (std::int32_t descendant : descendantOrder({pid}))
        take(openRegularFiles(descendant, false));
    return files;
}

std::vector<std::int32_t> SystemProcessInspector::descendants(std::int32_t pid) {
    return descendantsOfAny({pid});
}

std::vector<std::int32_t>
SystemProcessInspector::descendantsOfAny(const std::set<std::int32_t> &pids) {
    return descendantOrder(pids);
}

std::optional<Date> SystemProcessInspector::startTime(std::int32_t pid) {
    auto record = readStatOf(pid);
    if (!record || record->hasEnded())
        return std::nullopt;
    return startDate(*record, bootTime());
}

std::optional<std::int32_t> SystemProcessInspector::parent(std::int32_t pid) {
    auto record = readStatOf(pid);
    if (!record || record->parent == 0)
        return std::nullopt;
    return record->parent;
}

std::optional<std::vector<std::string>> SystemProcessInspector::arguments(std::int32_t pid) {
    UniqueFd process = openProcess(pid);
    if (!process)
        return std::nullopt;
    // An ended process and a kernel thread have no argument vector, only an empty command line.
    auto record = readStat(process.get(), "stat");
    if (record && (record->hasEnded() || record->isKernelThread()))
        return std::nullopt;
    auto commandLine = readWhole(process.get(), "cmdline", maxArgumentBytes);
    if (!commandLine)
        return std::nullopt;
    return argumentsInCommandLine(*commandLine);
}

std::optional<std::filesystem::path> SystemProcessInspector::workingDirectory(std::int32_t pid) {
    UniqueFd process = openProcess(pid);
    if (!process)
        return std::nullopt;
    return workingDirectoryAt(process.get());
}

bool SystemProcessInspector::nameMatches(std::string_view executablePath,
                                         const std::set<std::string> &names) {
    if (names.empty())
        return false;
    std::size_t start = 0;
    while (start < executablePath.size()) {
        std::size_t end = std::min(executablePath.find('/', start), executablePath.size());
        std::string_view piece = executablePath.substr(start, end - start);
        if (!piece.empty() && names.contains(std::string(piece)))
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> SystemProcessInspector::argumentsInCommandLine(std::string_view bytes) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.push_back(unicode::repairUtf8(bytes.substr(start, end - start)));
        start = end + 1;
    }
    return arguments;
}

std::optional<std::string>
SystemProcessInspector::launchedPathInCommandLine(std::string_view bytes) {
    std::string_view first = bytes.substr(0, bytes.find('\0'));
    if (first.empty() || first.front() != '/')
        return std::nullopt;
    return std::string(first);
}

} // namespace corvane::core
