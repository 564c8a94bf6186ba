#include "model/FileSystemWatching.h"

namespace corvane {

Stream<FileWatchEvent> FileSystemWatching::events(const std::vector<std::filesystem::path> &roots,
                                                  const std::vector<std::filesystem::path> &) {
    auto [events, continuation] = Stream<FileWatchEvent>::make();
    // The task owns the change stream, so stopping it (when the events are dropped) also
    // ends the watch below.
    events.adopt(
        std::jthread([changes = this->changes(roots), continuation](std::stop_token stop) mutable {
            while (auto change = changes.next(stop)) {
                if (!continuation.yield(FileWatchEvent::changes({std::move(*change)})))
                    break;
            }
            continuation.finish();
        }));
    return std::move(events);
}

} // namespace corvane
