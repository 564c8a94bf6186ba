#pragma once

#include "model/FileSystemWatching.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane::core {

// Changes below folders of this computer, from inotify. Each stream is one watch with an inotify
// instance and a reader thread of its own: every folder of a watched tree gets a watch, folders
// that appear are added and looked into (files may be made before their watch lands), folders
// that go are dropped. A watch follows its roots by path: the folders on the way to each root are
// guarded too, so that a root that is removed, moved away, replaced or made later is noticed. The
// guards are shared by all watches of the process and ask only for what tells the way changed
// (FolderGuards), so files coming and going beside the roots cost the watches nothing.
//
// Deliveries are gathered: a change after a quiet spell goes out at once, and the changes that
// follow are gathered until the latency has passed since the last delivery. A path is listed once
// per delivery, with the flags of all its events. Lost events (the kernel's queue overflowed)
// are reported as `mustRescan` on the roots; a root that was removed, moved or made as
// `rootChanged` (in the batch form).
class SystemFileWatcher final : public FileSystemWatching {
public:
    // How one watch is added: inotify_add_watch's arguments and answer (a watch descriptor, or -1
    // with errno set).
    using AddWatch = std::function<int(int fd, const char *path, std::uint32_t mask)>;

    // Every user on this computer gathers for 0.3 seconds.
    explicit SystemFileWatcher(std::chrono::duration<double> latency);
    // With another way to add watches, to reach the system's limits in tests.
    SystemFileWatcher(std::chrono::duration<double> latency, AddWatch addWatch);

    // Every change below the roots; a watch that cannot start just ends.
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) override;

    // Batches of changes below the roots, nothing from the excluded folders (nor are they
    // watched), the roots' own changes flagged; startFailed then the end when the watch cannot
    // start, which includes running out of inotify watches while setting it up.
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override;

private:
    std::chrono::duration<double> latency_;
    AddWatch addWatch_;
};

} // namespace corvane::core
