#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Projects/LinkedProjectResolving.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "model/Bytes.h"
#include "model/MachineID.h"
#include "model/ProjectRef.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::core {

// Which project each folder of one remote computer belongs to. Answers at once from what it
// knows (settled folders from its cache, the others provisionally as projects of their own) and
// asks the computer about the rest in the background, all of them in one script per query;
// the projects that changed go to the caller's callback.
//
// Safe to call from any thread. One worker thread runs the queries one at a time; the lock is
// never held while a script or the callback runs.
class RemoteProjectResolver final : public LinkedProjectResolving {
public:
    // What the computer said about one folder.
    struct Missing {
        bool operator==(const Missing &) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown &) const = default;
    };
    struct NoGit {
        bool operator==(const NoGit &) const = default;
    };
    struct Git {
        std::int32_t status = 0;
        // git's standard output and standard error together.
        Bytes output;
        bool operator==(const Git &) const = default;
    };
    using Answer = std::variant<Missing, Unknown, NoGit, Git>;

    // A folder's new reference, and whether it is final.
    struct Resolution {
        ProjectRef project;
        bool isSettled = false;
        bool operator==(const Resolution &) const = default;
    };

    static constexpr std::int64_t outputLimit = 16 * 1024 * 1024;

    explicit RemoteProjectResolver(MachineID machine);
    ~RemoteProjectResolver() override;
    RemoteProjectResolver(const RemoteProjectResolver &) = delete;
    RemoteProjectResolver &operator=(const RemoteProjectResolver &) = delete;

    void connected(std::shared_ptr<RemoteRunning> remote,
                   std::optional<std::string> gitPath) override;
    void unlinked() override;
    std::map<std::string, ProjectRef> projects(const std::vector<std::filesystem::path> &folders,
                                               Answered answered) override;

    // Returns once no query is in flight or due (for tests and orderly shutdowns).
    void waitUntilIdle();

    // Only absolute folders whose path a line of the script can carry are asked about.
    static bool canBeAsked(std::string_view key);
    // The script asking about the folders (keys, sorted ascending) with git at `gitPath`.
    static RemoteScript script(const std::vector<std::string> &folders,
                               const std::optional<std::string> &gitPath);
    // The answers by index into the sorted folders; absent when the answer is not whole.
    static std::optional<std::map<std::size_t, Answer>> answers(const Bytes &output);
    // Nothing when the answer changes nothing (the folder could not be seen).
    std::optional<Resolution> resolve(const std::filesystem::path &folder,
                                      const Answer &answer) const;

private:
    struct Query {
        std::map<std::string, std::filesystem::path> folders;
        std::shared_ptr<RemoteRunning> remote;
        std::optional<std::string> gitPath;
        std::uint64_t epoch = 0;
    };

    ProjectRef plain(const std::filesystem::path &folder) const;
    void askWaitingLocked();
    void work(std::stop_token stop);
    static std::optional<std::map<std::size_t, Answer>> ask(const Query &query,
                                                            std::stop_token stop);
    void finish(const Query &query, const std::optional<std::map<std::size_t, Answer>> &answers);

    const MachineID machine_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::shared_ptr<RemoteRunning> remote_;
    std::optional<std::string> gitPath_;
    std::map<std::string, ProjectRef> resolved_;
    std::map<std::string, ProjectRef> lastAnswer_;
    std::map<std::string, std::filesystem::path> waiting_;
    std::set<std::string> asking_;
    std::optional<Query> due_;
    bool isAsking_ = false;
    std::uint64_t epoch_ = 0;
    Answered answered_;
    // Declared last: it stops and joins before the fields it reads go away.
    std::jthread worker_;
};

} // namespace corvane::core
