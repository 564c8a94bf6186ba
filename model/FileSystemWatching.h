#pragma once

#include "model/FileChange.h"
#include "model/Stream.h"

#include <filesystem>
#include <vector>

namespace corvane {

// How providers follow changes below folders. A watch runs while its stream is read and ends
// when the reader drops the stream. Implementations are safe for concurrent calls.
class FileSystemWatching {
public:
    virtual ~FileSystemWatching() = default;

    // Every change below the roots. A watch that cannot start yields nothing.
    virtual Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) = 0;

    // Batches of changes as delivered, or startFailed when the watch cannot start. Watchers
    // that can leave folders out drop the changes below the excluded ones.
    //
    // By default this follows changes() and hands on each change as a batch of its own;
    // the excluded folders are not applied and the watch never reports a failed start.
    virtual Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                          const std::vector<std::filesystem::path> &excluding);
};

} // namespace corvane
