#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"

#include <memory>
#include <utility>
#include <variant>

namespace corvane::core::testing {

// A machine's mirror that copies nothing and tells nothing: it has no files of its own and its
// streams end at once. A test derives from it for the one part it needs (a project-file
// watcher, a link's pace, the roots' physical paths).
class QuietMirror : public MachineMirroring {
public:
    std::shared_ptr<FileSystemReading> fileSystem() const override { return nullptr; }
    std::shared_ptr<FileSystemWatching> watcher() const override { return nullptr; }
    std::shared_ptr<ProcessInspecting> processInspector() const override { return nullptr; }
    void connected(MirrorSession) override {}
    void disconnected() override {}
    void remove() override {}
    Stream<MirrorProgress> progress() override { return finished<MirrorProgress>(); }
    Stream<std::monostate> channelEnded() override { return finished<std::monostate>(); }
    Stream<std::monostate> runtimeFolderGone() override { return finished<std::monostate>(); }
    void refreshNow() override {}
    void setViewerAttached(bool) override {}
    void setHostsSessions(bool) override {}
    Stream<HostingTick> hostingTicks() override { return finished<HostingTick>(); }

protected:
    template <typename T> static Stream<T> finished() {
        auto [stream, continuation] = Stream<T>::make();
        continuation.finish();
        return std::move(stream);
    }
};

} // namespace corvane::core::testing
