#pragma once

#include "model/FileChange.h"
#include "model/FileSystemWatching.h"
#include "model/Stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// Tells the providers' watchers which copies of a mirror changed, in the machine's own path
// namespace. It never fails to start.
class MirrorWatcher final : public FileSystemWatching,
                            public std::enable_shared_from_this<MirrorWatcher> {
public:
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) override;
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override;
    // Hands each subscriber the paths under its roots and outside its exclusions, sorted.
    void announce(const std::set<std::string> &paths, Date at);

    // "/" and the path's components.
    static std::string normalised(const std::filesystem::path &path);
    static bool isUnder(const std::string &path, const std::string &folder);

private:
    struct Subscriber {
        std::vector<std::string> roots;
        std::vector<std::string> excluded;
        std::optional<StreamContinuation<FileChange>> changes;
        std::optional<StreamContinuation<FileWatchEvent>> events;
    };
    template <typename T>
    void subscribe(StreamContinuation<T> &continuation, Subscriber subscriber);

    std::mutex lock_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, Subscriber> subscribers_;
};

} // namespace corvane::core
