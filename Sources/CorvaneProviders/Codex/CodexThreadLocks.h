#pragma once

#include "model/FileSystemReading.h"
#include "model/LiveSession.h"
#include "model/ProcessInspecting.h"
#include "model/ProviderSessionID.h"
#include "model/ReportedActivity.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers {

class CodexTurnCache;

// Which Codex threads run, and in which processes. Codex keeps no register of them; instead a
// running `codex` holds open, for each thread it writes, a lock file named after the thread in
// the lock folder, and the thread's rollout. The survey asks the process inspector which
// `codex` processes run and which files they and their descendants hold, and reads the threads
// from the lock files among them. Made afresh for each survey.
class CodexThreadLocks {
public:
    static constexpr std::string_view directoryName = "thread-writer-locks";

    CodexThreadLocks(std::filesystem::path directory, std::shared_ptr<ProcessInspecting> inspector,
                     std::shared_ptr<FileSystemReading> fileSystem,
                     std::shared_ptr<CodexTurnCache> turns, bool resolvesPaths);

    // How much earlier than its true start a process's reported start may read: dated from a
    // boot time in whole seconds, here as on another computer.
    static constexpr std::chrono::seconds startMayReadEarlyBy{1};

    // One record per process and thread, ordered by pid and thread; never throws: every failure
    // shows in the coverage. A lock folder that cannot be listed leaves the answer unknown only
    // while some `codex` runs.
    LiveSessionSurvey survey(const std::set<std::string> &processNames);

    // The thread a lock file names: its name before ".lock", when that is a UUID, as written.
    static std::optional<ProviderSessionID> threadID(const std::filesystem::path &lockFile);
    // The first of the files that is the thread's rollout ("rollout-...-<thread>.jsonl").
    static std::optional<std::filesystem::path>
    rollout(const ProviderSessionID &thread, const std::vector<std::filesystem::path> &files);
    // The path with "." and ".." pieces worked out on the text alone, for paths of another
    // computer that cannot be resolved here.
    static std::string textualPath(std::string_view path);

private:
    // The files each agent process holds, by pid.
    using OpenFiles = std::map<std::int32_t, std::vector<std::filesystem::path>>;
    // What the processes' held files tell: a record per process and thread, the rollouts held
    // open, and how many processes' files could not be read.
    struct HeldThreads {
        std::vector<LiveSessionRecord> records;
        std::set<std::filesystem::path> openRollouts;
        std::int64_t unreadable = 0;
    };

    void dropManagedDaemons(std::vector<RunningProcess> &processes);
    OpenFiles filesOpenBy(const std::vector<RunningProcess> &processes);
    void addHelpersFiles(OpenFiles &openFiles, const std::vector<std::int32_t> &descendants,
                         const std::set<std::int32_t> &roots);
    HeldThreads threadsHeld(const std::vector<RunningProcess> &processes,
                            const OpenFiles &openFiles);
    // By pid, then by thread; the order of records that tie stays.
    static void sortByPidAndThread(std::vector<LiveSessionRecord> &records);
    std::optional<std::int32_t> nearestRoot(std::int32_t pid, const std::set<std::int32_t> &roots);
    std::optional<ReportedActivity> activity(const std::filesystem::path &rollout,
                                             std::optional<Date> processStartedAt);
    std::string compareForm(const std::filesystem::path &folder) const;

    std::filesystem::path directory_;
    std::shared_ptr<ProcessInspecting> inspector_;
    std::shared_ptr<FileSystemReading> fileSystem_;
    std::shared_ptr<CodexTurnCache> turns_;
    bool resolvesPaths_;
};

} // namespace corvane::providers
