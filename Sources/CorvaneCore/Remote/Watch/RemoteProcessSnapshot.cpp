/*
 * Answers questions about a machine's processes from one stored reading. record() replaces the
 * reading, noteIncompleteTick() ages it and clearReading() drops it. Queries get their tables
 * through currentLocked(), which gives a copy, or nothing once the reading is stale. Those that go
 * through required() then throw, while those that go through agent() answer absent. Since the
 * tables are copied, they can be searched after the lock is released.
 */
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"

#include <algorithm>
#include <set>

namespace corvane::core {

namespace {

// Drops empty pieces, unlike splitFields: "/usr/bin" cut at "/" gives "usr" and "bin".
std::vector<std::string> words(std::string_view text, char separator) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= text.size()) {
        // min turns npos into the text's end, so the last word needs no separator after it; start
        // then passes the size and ends the loop.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            result.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

} // namespace

RemoteProcessSnapshot::RemoteProcessSnapshot(Now now) : now_(std::move(now)) {}

void RemoteProcessSnapshot::setStartClock(StartClock clock) {
    std::lock_guard guard(lock_);
    startClock_ = clock;
}

void RemoteProcessSnapshot::record(RemoteWatchTables tables, SteadyInstant at,
                                   std::chrono::nanoseconds interval) {
    std::lock_guard guard(lock_);
    // The last value is incompleteSince: a complete tick sets the count of incomplete ones back to
    // zero.
    reading_ = Reading{std::move(tables), at, interval, 0};
}

void RemoteProcessSnapshot::noteIncompleteTick() {
    std::lock_guard guard(lock_);
    if (reading_) {
        ++reading_->incompleteSince;
    }
}

void RemoteProcessSnapshot::clearReading() {
    std::lock_guard guard(lock_);
    reading_.reset();
}

std::optional<RemoteWatchTables> RemoteProcessSnapshot::currentLocked() const {
    if (!reading_) {
        return std::nullopt;
    }
    // The reading is the last complete tick; each incomplete one since is a tick more.
    const RemoteWatchFreshness freshness{reading_->incompleteSince, 0, reading_->at, std::nullopt};
    // Judged anew at each question, so a reading goes stale by time alone, even when no tick of
    // either kind arrives.
    if (!freshness.isAnswerable(now_(), reading_->interval)) {
        return std::nullopt;
    }
    return reading_->tables;
}

RemoteWatchTables RemoteProcessSnapshot::required() const {
    std::lock_guard guard(lock_);
    auto tables = currentLocked();
    if (!tables) {
        throw RemoteError::unreachable(
            "the computer has not answered completely for more than three ticks");
    }
    return std::move(*tables);
}

// Absent means either a stale reading or an unknown pid; isAnswering() tells whether the reading
// is fresh.
std::optional<RemoteAgent> RemoteProcessSnapshot::agent(std::int32_t pid) const {
    std::lock_guard guard(lock_);
    const auto tables = currentLocked();
    if (!tables) {
        return std::nullopt;
    }
    const auto found = tables->agents.find(pid);
    return found == tables->agents.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> RemoteProcessSnapshot::workingFolder(std::int32_t pid) const {
    const auto found = agent(pid);
    return found ? found->workingDirectory : std::nullopt;
}

std::optional<std::string> RemoteProcessSnapshot::executablePath(const RemoteAgent &agent) {
    if (agent.executable && !agent.executable->empty()) {
        std::string path = *agent.executable;
        // Linux adds this suffix, 10 characters long, to the executable link of a running process
        // whose file was removed.
        if (path.ends_with(" (deleted)")) {
            path.resize(path.size() - 10);
        }
        return path;
    }
    if (agent.arguments) {
        const auto pieces = words(*agent.arguments, ' ');
        // Only an absolute path is taken from the arguments: "/usr/bin/node app.js" gives
        // "/usr/bin/node", while "node app.js" gives nothing.
        if (!pieces.empty() && pieces.front().starts_with("/")) {
            return pieces.front();
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>>
RemoteProcessSnapshot::argumentWords(const RemoteAgent &agent) {
    if (!agent.arguments || agent.arguments->empty()) {
        return std::nullopt;
    }
    const std::string &arguments = *agent.arguments;
    const auto exe = executablePath(agent);
    // The arguments are one text, so a program path with a space would be cut in two. With the
    // executable "/opt/my app/run", "/opt/my app/run -v" gives "/opt/my app/run" and "-v". The
    // space asked for after the path keeps "/opt/my app/runner" from matching.
    if (exe && exe->find(' ') != std::string::npos &&
        (arguments == *exe || arguments.starts_with(*exe + " "))) {
        std::vector<std::string> result{*exe};
        for (std::string &piece : words(std::string_view(arguments).substr(exe->size()), ' ')) {
            result.push_back(std::move(piece));
        }
        return result;
    }
    return words(arguments, ' ');
}

std::vector<std::int32_t> RemoteProcessSnapshot::descendants(const std::vector<std::int32_t> &roots,
                                                             const RemoteWatchTables &tables) {
    const std::set<std::int32_t> rootSet(roots.begin(), roots.end());
    std::set<std::int32_t> seen = rootSet;
    std::vector<std::int32_t> result;
    for (const auto &[pid, agent] : tables.agents) {
        const auto &ancestors = agent.ancestors;
        std::optional<std::size_t> rootAt;
        // Ancestors run from the parent upwards. Searching from the far end finds the topmost
        // root, so processes between nested roots are covered too.
        for (std::size_t index = ancestors.size(); index-- > 0;) {
            if (rootSet.contains(ancestors[index])) {
                rootAt = index;
                break;
            }
        }
        if (!rootAt) {
            continue;
        }
        // For process 40 with ancestors 30, 20, 10, 1 and root 10 the chain is 40, 20, 30.
        // Processes in between are included even without a table entry of their own; roots never
        // are, as seen starts with them.
        std::vector<std::int32_t> chain{pid};
        for (std::size_t index = *rootAt; index-- > 0;) {
            chain.push_back(ancestors[index]);
        }
        for (const std::int32_t id : chain) {
            if (seen.insert(id).second) {
                result.push_back(id);
            }
        }
    }
    return result;
}

std::optional<Date> RemoteProcessSnapshot::startOf(const RemoteAgent &agent,
                                                   const StartClock &clock) {
    // Ticks count from boot and need the machine's clock: boot time 1000 and 100 ticks per second
    // turn 250 ticks into 1002.5 seconds since 1970. With ticks but no such clock the start is
    // unknown.
    if (!agent.startTicks) {
        return agent.startedAt;
    }
    const auto *ticks = std::get_if<Ticks>(&clock);
    if (ticks == nullptr || ticks->perSecond <= 0) {
        return std::nullopt;
    }
    const double seconds =
        static_cast<double>(ticks->bootTime) +
        static_cast<double>(*agent.startTicks) / static_cast<double>(ticks->perSecond);
    return date::fromSecondsSince1970(seconds);
}

std::vector<RunningProcess> RemoteProcessSnapshot::processes(const std::set<std::string> &names) {
    const RemoteWatchTables tables = required();
    StartClock clock;
    {
        // required() locks for itself, so it has to return before this guard is taken.
        std::lock_guard guard(lock_);
        clock = startClock_;
    }
    std::vector<RunningProcess> result;
    for (const auto &[pid, agent] : tables.agents) {
        std::vector<std::string> paths;
        if (auto exe = executablePath(agent)) {
            paths.push_back(*exe);
        }
        if (agent.arguments) {
            if (auto pieces = words(*agent.arguments, ' '); !pieces.empty()) {
                paths.push_back(pieces.front());
            }
        }
        // A whole path component must equal a name: "/opt/tool/bin/run" matches "tool" and "run"
        // but not "too". The first argument is tried as well, since it can differ from the
        // executable.
        const bool matches = std::any_of(paths.begin(), paths.end(), [&](const std::string &path) {
            const auto pieces = words(path, '/');
            return std::any_of(pieces.begin(), pieces.end(),
                               [&](const std::string &piece) { return names.contains(piece); });
        });
        if (!matches) {
            continue;
        }
        RunningProcess process;
        process.pid = pid;
        process.parentPID = agent.parent;
        if (auto exe = executablePath(agent)) {
            process.executablePath = std::filesystem::path(*exe);
        }
        if (agent.workingDirectory) {
            process.workingDirectory = std::filesystem::path(*agent.workingDirectory);
        }
        process.startedAt = startOf(agent, clock);
        result.push_back(std::move(process));
    }
    return result;
}

std::vector<std::filesystem::path> RemoteProcessSnapshot::openFiles(std::int32_t pid,
                                                                    bool includingDescendants) {
    const RemoteWatchTables tables = required();
    // Throws, because an empty list would look like a process with no open files.
    if (const auto found = tables.agents.find(pid);
        found != tables.agents.end() && found->second.openFilesUnreadable) {
        throw RemoteError::unreadable("the computer does not let this account read process " +
                                      std::to_string(pid) + "'s open files");
    }
    std::vector<std::int32_t> pids{pid};
    if (includingDescendants) {
        for (const std::int32_t child : descendants({pid}, tables)) {
            pids.push_back(child);
        }
    }
    // A file that several of the processes have open is given once, at its first place.
    std::set<std::string> returned;
    std::vector<std::filesystem::path> result;
    for (const std::int32_t id : pids) {
        const auto found = tables.openFiles.find(id);
        if (found == tables.openFiles.end()) {
            continue;
        }
        for (const std::string &path : found->second) {
            if (returned.insert(path).second) {
                result.emplace_back(path);
            }
        }
    }
    return result;
}

std::vector<std::int32_t> RemoteProcessSnapshot::descendants(std::int32_t pid) {
    return descendants(std::vector<std::int32_t>{pid}, required());
}

std::vector<std::int32_t>
RemoteProcessSnapshot::descendantsOfAny(const std::set<std::int32_t> &pids) {
    // Answered without the reading, so an empty set gives an empty answer even where required()
    // would throw.
    if (pids.empty()) {
        return {};
    }
    return descendants(std::vector<std::int32_t>(pids.begin(), pids.end()), required());
}

std::optional<Date> RemoteProcessSnapshot::startTime(std::int32_t pid) {
    const auto found = agent(pid);
    if (!found) {
        return std::nullopt;
    }
    // Taken only after agent() has returned, since that locks the same mutex.
    std::lock_guard guard(lock_);
    return startOf(*found, startClock_);
}

std::optional<std::int32_t> RemoteProcessSnapshot::parent(std::int32_t pid) {
    std::optional<RemoteWatchTables> tables;
    {
        std::lock_guard guard(lock_);
        tables = currentLocked();
    }
    if (!tables) {
        return std::nullopt;
    }
    if (const auto found = tables->agents.find(pid); found != tables->agents.end()) {
        return found->second.parent;
    }
    // A pid without an entry may still stand among an agent's ancestors, where the next one up is
    // its parent: in the chain 30, 20, 10 the parent of 20 is 10. The last of a chain has no known
    // parent.
    for (const auto &[id, agent] : tables->agents) {
        const auto &chain = agent.ancestors;
        const auto at = std::find(chain.begin(), chain.end(), pid);
        if (at != chain.end()) {
            return at + 1 == chain.end() ? std::nullopt : std::optional(*(at + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> RemoteProcessSnapshot::startTicks(std::int32_t pid) {
    const auto found = agent(pid);
    return found ? found->startTicks : std::nullopt;
}

std::optional<std::vector<std::string>> RemoteProcessSnapshot::arguments(std::int32_t pid) {
    const auto found = agent(pid);
    return found ? argumentWords(*found) : std::nullopt;
}

// True only for this moment: a query made later can already find the reading stale.
bool RemoteProcessSnapshot::isAnswering() const {
    std::lock_guard guard(lock_);
    return currentLocked().has_value();
}

} // namespace corvane::core
