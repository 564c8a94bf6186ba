#include "CorvaneProviders/Codex/CodexThreadLocks.h"

#include "CorvaneProviders/Codex/CodexTurnCache.h"
#include "model/Uuid.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>

namespace corvane::providers {

namespace {

constexpr std::int32_t ancestorLimit = 64;

LiveSessionRecord record(const RunningProcess &process, std::optional<std::uint64_t> startTicks,
                         ProviderSessionID thread, std::optional<ReportedActivity> activity) {
    return LiveSessionRecord(process.pid, process.startedAt, std::nullopt, std::move(thread),
                             process.workingDirectory, std::nullopt, false, false, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::move(activity), startTicks, std::nullopt);
}

// Codex's managed daemon: "codex app-server ... --managed-daemon", run directly or through node.
bool isManagedDaemon(const std::vector<std::string> &arguments) {
    // The subcommand follows the program, or node and the program's script.
    const auto subcommandEnd = arguments.begin() + std::min<std::size_t>(arguments.size(), 3);
    return arguments.size() > 1 &&
           std::find(arguments.begin() + 1, subcommandEnd, "app-server") != subcommandEnd &&
           std::find(arguments.begin(), arguments.end(), "--managed-daemon") != arguments.end();
}

} // namespace

CodexThreadLocks::CodexThreadLocks(std::filesystem::path directory,
                                   std::shared_ptr<ProcessInspecting> inspector,
                                   std::shared_ptr<FileSystemReading> fileSystem,
                                   std::shared_ptr<CodexTurnCache> turns, bool resolvesPaths)
    : directory_(std::move(directory)), inspector_(std::move(inspector)),
      fileSystem_(std::move(fileSystem)), turns_(std::move(turns)), resolvesPaths_(resolvesPaths) {}

std::optional<ProviderSessionID> CodexThreadLocks::threadID(const std::filesystem::path &lockFile) {
    if (lockFile.extension() != ".lock")
        return std::nullopt;
    std::string name = lockFile.stem().string();
    if (!Uuid::parse(name))
        return std::nullopt;
    return ProviderSessionID(name);
}

std::optional<std::filesystem::path>
CodexThreadLocks::rollout(const ProviderSessionID &thread,
                          const std::vector<std::filesystem::path> &files) {
    const std::string suffix = "-" + thread.rawValue + ".jsonl";
    for (const std::filesystem::path &file : files) {
        std::string name = file.filename().string();
        if (name.starts_with("rollout-") && name.ends_with(suffix))
            return file;
    }
    return std::nullopt;
}

std::string CodexThreadLocks::textualPath(std::string_view path) {
    std::vector<std::string_view> gathered;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!gathered.empty())
                gathered.pop_back();
        } else if (!piece.empty() && piece != ".") {
            gathered.push_back(piece);
        }
        start = slash + 1;
    }
    std::string result = "/";
    for (std::size_t index = 0; index < gathered.size(); ++index) {
        if (index > 0)
            result += '/';
        result += gathered[index];
    }
    return result;
}

std::string CodexThreadLocks::compareForm(const std::filesystem::path &folder) const {
    if (!resolvesPaths_)
        return textualPath(folder.string());
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    if (error)
        resolved = folder;
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::optional<std::int32_t> CodexThreadLocks::nearestRoot(std::int32_t pid,
                                                          const std::set<std::int32_t> &roots) {
    std::optional<std::int32_t> ancestor = inspector_->parent(pid);
    for (std::int32_t steps = 0; ancestor; ++steps) {
        // Below 2 are the kernel and init, which no agent runs under.
        if (*ancestor < 2 || steps >= ancestorLimit)
            return std::nullopt;
        if (roots.contains(*ancestor))
            return ancestor;
        ancestor = inspector_->parent(*ancestor);
    }
    return std::nullopt;
}

std::optional<ReportedActivity> CodexThreadLocks::activity(const std::filesystem::path &rollout,
                                                           std::optional<Date> processStartedAt) {
    auto turn = turns_->turn(rollout, *fileSystem_);
    // A sub-agent's thread runs inside its parent's turn; only the parent speaks for it.
    if (!turn || !turn->second)
        return std::nullopt;
    if (processStartedAt)
        *processStartedAt += startMayReadEarlyBy;
    return turn->first.activity(processStartedAt);
}

LiveSessionSurvey CodexThreadLocks::survey(const std::set<std::string> &processNames) {
    bool lockFolderListed = true;
    try {
        fileSystem_->contentsOfDirectory(directory_);
    } catch (const std::exception &) {
        lockFolderListed = false;
    }

    std::vector<RunningProcess> processes;
    try {
        processes = inspector_->processes(processNames);
    } catch (const std::exception &) {
        return LiveSessionSurvey::unavailable("Running Codex processes could not be listed");
    }
    dropManagedDaemons(processes);
    // Codex makes the folder only once it first writes a thread: without it, a `codex` that
    // runs may hold a thread nobody can read, but with none running nothing is held.
    if (!lockFolderListed && !processes.empty())
        return LiveSessionSurvey::unavailable("Codex keeps no register of which threads are being "
                                              "written");
    const auto total = static_cast<std::int64_t>(processes.size());

    std::set<std::int32_t> roots;
    for (const RunningProcess &process : processes)
        roots.insert(process.pid);
    std::vector<std::int32_t> descendants;
    if (!roots.empty()) {
        try {
            descendants = inspector_->descendantsOfAny(roots);
        } catch (const std::exception &) {
            return {{}, LiveSessionSurvey::Coverage::partial(total, total)};
        }
    }

    OpenFiles openFiles = filesOpenBy(processes);
    addHelpersFiles(openFiles, descendants, roots);
    HeldThreads held = threadsHeld(processes, openFiles);
    turns_->retain(held.openRollouts);
    sortByPidAndThread(held.records);

    if (!inspector_->isAnswering())
        return LiveSessionSurvey::unavailable(
            "The computer has not answered recently, so what runs there is not known");
    if (held.unreadable == 0)
        return {std::move(held.records), LiveSessionSurvey::Coverage::complete()};
    return {std::move(held.records), LiveSessionSurvey::Coverage::partial(held.unreadable, total)};
}

// The managed daemon writes the threads of the interfaces that talk to it, so it holds their
// locks and rollouts; it is no session of its own. Like any helper it counts for the interface
// above it, and a daemon whose interface has gone (now under init) makes no thread live. Since
// no record carries its pid, no stop ever reaches it.
void CodexThreadLocks::dropManagedDaemons(std::vector<RunningProcess> &processes) {
    std::erase_if(processes, [&](const RunningProcess &process) {
        auto arguments = inspector_->arguments(process.pid);
        return arguments && isManagedDaemon(*arguments);
    });
}

// The files each listed process holds; a process whose files cannot be read, or whose pid now
// names a later process, has none.
CodexThreadLocks::OpenFiles
CodexThreadLocks::filesOpenBy(const std::vector<RunningProcess> &processes) {
    OpenFiles openFiles;
    for (const RunningProcess &process : processes) {
        try {
            std::vector<std::filesystem::path> files = inspector_->openFiles(process.pid, false);
            // The pid must still name the process that was listed, not a later one that took
            // its number meanwhile.
            if (process.startedAt) {
                // Within the allowance: a step of the wall clock moves the boot time it is dated
                // from.
                std::optional<Date> startedAt = inspector_->startTime(process.pid);
                if (startedAt && (*startedAt - *process.startedAt > startMayReadEarlyBy ||
                                  *process.startedAt - *startedAt > startMayReadEarlyBy))
                    continue;
            }
            openFiles[process.pid] = std::move(files);
        } catch (const std::exception &) {
        }
    }
    return openFiles;
}

// A helper process's files (a shell the agent runs, a writer it spawns) count as those of the
// agent process above it.
void CodexThreadLocks::addHelpersFiles(OpenFiles &openFiles,
                                       const std::vector<std::int32_t> &descendants,
                                       const std::set<std::int32_t> &roots) {
    for (std::int32_t descendant : descendants) {
        if (roots.contains(descendant))
            continue;
        std::optional<std::int32_t> root = nearestRoot(descendant, roots);
        if (!root || !openFiles.contains(*root))
            continue;
        try {
            std::vector<std::filesystem::path> files = inspector_->openFiles(descendant, false);
            auto &held = openFiles[*root];
            held.insert(held.end(), files.begin(), files.end());
        } catch (const std::exception &) {
        }
    }
}

// A record for each thread whose lock a process holds, with the activity of its open rollout.
CodexThreadLocks::HeldThreads
CodexThreadLocks::threadsHeld(const std::vector<RunningProcess> &processes,
                              const OpenFiles &openFiles) {
    const std::string lockFolder = compareForm(directory_);
    // The compared form of each folder, worked out once.
    std::map<std::string, std::string> compared;
    HeldThreads found;
    for (const RunningProcess &process : processes) {
        auto held = openFiles.find(process.pid);
        if (held == openFiles.end()) {
            ++found.unreadable;
            continue;
        }
        std::vector<ProviderSessionID> threads;
        for (const std::filesystem::path &file : held->second) {
            std::string parent = file.parent_path().string();
            auto form = compared.find(parent);
            if (form == compared.end())
                form = compared.emplace(parent, compareForm(file.parent_path())).first;
            if (form->second != lockFolder)
                continue;
            std::optional<ProviderSessionID> thread = threadID(file);
            if (thread && std::find(threads.begin(), threads.end(), *thread) == threads.end())
                threads.push_back(*thread);
        }
        std::optional<std::uint64_t> startTicks = inspector_->startTicks(process.pid);
        for (ProviderSessionID &thread : threads) {
            std::optional<ReportedActivity> transcriptActivity;
            if (std::optional<std::filesystem::path> open = rollout(thread, held->second)) {
                found.openRollouts.insert(*open);
                transcriptActivity = activity(*open, process.startedAt);
            }
            found.records.push_back(
                record(process, startTicks, std::move(thread), transcriptActivity));
        }
    }
    return found;
}

void CodexThreadLocks::sortByPidAndThread(std::vector<LiveSessionRecord> &records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const LiveSessionRecord &a, const LiveSessionRecord &b) {
                         if (a.pid != b.pid)
                             return a.pid < b.pid;
                         static const std::string none;
                         const std::string &left = a.sessionID ? a.sessionID->rawValue : none;
                         const std::string &right = b.sessionID ? b.sessionID->rawValue : none;
                         return left < right;
                     });
}

} // namespace corvane::providers
