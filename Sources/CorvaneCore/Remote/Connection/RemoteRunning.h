#pragma once

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Connection/RemoteChannelBudget.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "model/Bytes.h"
#include "model/Command.h"
#include "model/FileMetadata.h"
#include "model/FileSystemReading.h"
#include "model/FileSystemWatching.h"
#include "model/OutputPace.h"
#include "model/ProcessInspecting.h"
#include "model/ProviderID.h"
#include "model/StoragePattern.h"
#include "model/Stream.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace corvane::core {

struct HostingTick;
class RemoteFileWatcher;

// The result of one script run to completion on a machine.
struct RemoteRunResult {
    std::int32_t exitStatus = 0;
    // What followed the script's start mark, cut to the run's output limit.
    Bytes output;
    std::string errorText;
    bool isTruncated = false;
    std::chrono::nanoseconds elapsed{};
    std::optional<std::chrono::nanoseconds> outputSpan;
    bool operator==(const RemoteRunResult &) const = default;

    // The run as a command's result: what a command run on the machine answers its caller.
    CommandResult commandResult() const {
        CommandResult result;
        result.exitCode = exitStatus;
        result.standardOutput = output;
        result.standardError = bytes::fromText(errorText);
        result.isTruncated = isTruncated;
        return result;
    }
};

// One long-lived script on a machine whose output arrives as it is written.
class RemoteChannel {
public:
    virtual ~RemoteChannel() = default;
    // The next chunk of the script's output, waiting for it. Absent once the channel was closed
    // by its owner and everything before was read, or when `stop` is requested; throws the
    // channel's RemoteError when it ended any other way.
    virtual std::optional<Bytes> next(std::stop_token stop = {}) = 0;
    // Ends the channel and returns once its end is fully handled.
    virtual void close() = 0;
};

// Runs generated scripts on one machine. Implementations are safe to call from many threads at
// once, and are held by shared pointers (leasing() may answer the runner itself).
class RemoteRunning : public std::enable_shared_from_this<RemoteRunning> {
public:
    virtual ~RemoteRunning() = default;

    // Runs the script to completion. Throws RemoteError, the channel budget's refusals, and
    // RemoteCancelled once `stop` is requested.
    virtual RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                std::int64_t outputLimit, std::stop_token stop = {}) = 0;
    // The same with a pace for the output; this default drops the pace.
    virtual RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                                std::stop_token stop = {}) {
        static_cast<void>(outputPace);
        return run(script, timeout, outputLimit, stop);
    }
    // The same with paces for the output and the script's input; this default drops the
    // input's.
    virtual RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds timeout,
                                std::int64_t outputLimit, std::shared_ptr<OutputPace> outputPace,
                                std::shared_ptr<OutputPace> inputPace, std::stop_token stop = {}) {
        static_cast<void>(inputPace);
        return run(script, timeout, outputLimit, std::move(outputPace), stop);
    }
    // Starts a long-lived channel running the script.
    virtual std::unique_ptr<RemoteChannel> open(const RemoteScript &script) = 0;
    // A runner whose runs count as channels of the kind; this default answers the runner
    // itself, counted against no kind.
    virtual std::shared_ptr<RemoteRunning> leasing(RemoteChannelKind kind) {
        static_cast<void>(kind);
        return shared_from_this();
    }
    virtual std::shared_ptr<RemoteChannelBudget> channelBudget() const { return nullptr; }
};

// One folder of an agent's files on a machine that the mirror copies.
struct MirroredRoot {
    ProviderID provider;
    std::string path;
    std::vector<StoragePattern> patterns;
    bool operator==(const MirroredRoot &) const = default;
};

// What the mirror is given when its machine connects.
struct MirrorSession {
    std::shared_ptr<RemoteRunning> remote;
    RemoteConnectReport report;
    std::vector<MirroredRoot> roots;
    // By an agent executable's path on the machine, as the tool probe last read it.
    std::map<std::string, FileMetadata> executables;
    double clockSkew = 0;
};

// What the mirror's file-system view throws for a path it cannot answer.
class MirrorError : public std::exception {
public:
    enum class Kind { pending, notMirrored };
    MirrorError(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}
    Kind kind() const { return kind_; }
    const char *what() const noexcept override {
        return kind_ == Kind::pending ? "the mirror is not ready for this path"
                                      : "the path is not mirrored";
    }
    bool operator==(const MirrorError &other) const {
        return kind_ == other.kind_ && path_ == other.path_;
    }

private:
    Kind kind_;
    std::string path_;
};

// The pacing a transfer over a machine's link follows while it runs.
struct TransferPace {
    std::shared_ptr<OutputPace> pace;
    // Bytes per second while a viewer is attached; absent until the link's rate was measured.
    std::optional<double> attachedRate;
};

// A machine's transcript mirror as the remote machines service, hosting and remote files see
// it.
class MachineMirroring {
public:
    virtual ~MachineMirroring() = default;

    // Over the mirror's local copy; throws MirrorError for paths it cannot answer.
    virtual std::shared_ptr<FileSystemReading> fileSystem() const = 0;
    virtual std::shared_ptr<FileSystemWatching> watcher() const = 0;
    virtual std::shared_ptr<ProcessInspecting> processInspector() const = 0;
    virtual void connected(MirrorSession session) = 0;
    virtual void disconnected() = 0;
    virtual void remove() = 0;
    virtual Stream<MirrorProgress> progress() = 0;
    // One empty event each time the mirror's watch channel ends.
    virtual Stream<std::monostate> channelEnded() = 0;
    // An empty event at every tick of a connection's watch that finds the runtime folder gone
    // that the connect made (a person clearing their cache folder): whoever makes it again may
    // have to wait, and hears again when it may.
    virtual Stream<std::monostate> runtimeFolderGone() = 0;
    virtual void refreshNow() = 0;
    virtual void setViewerAttached(bool attached) = 0;
    virtual void setHostsSessions(bool hosts) = 0;
    // The watch's reports on hosted sessions. (An implementation without them answers a
    // stream that is finished at once; the tick's type belongs to remote hosting.)
    virtual Stream<HostingTick> hostingTicks() = 0;
    virtual std::shared_ptr<RemoteFileWatcher> fileWatcher() const { return nullptr; }
    // Registers a transfer that shares the link; absent: no pacing.
    virtual std::optional<TransferPace> beginTransfer(std::int64_t allowance) {
        static_cast<void>(allowance);
        return std::nullopt;
    }
    virtual void endTransfer(const std::shared_ptr<OutputPace> &pace) { static_cast<void>(pace); }
    // Each mirrored root's path as named, mapped to its path as resolved on the machine.
    virtual std::map<std::string, std::string> physicalRoots() { return {}; }
};

} // namespace corvane::core
