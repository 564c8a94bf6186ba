#pragma once

#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "CorvaneCore/Remote/Connection/MachineFiles.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Files/ListingQueue.h"
#include "CorvaneCore/Remote/Files/RemoteFileRequest.h"
#include "CorvaneCore/Remote/Scripts/RemoteFileDialect.h"
#include "model/WallClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// The files of one remote machine, reached by generated shell scripts over its ssh connection.
// Every operation waits at the admission gate first: nothing runs on a machine that is not
// connected. A file is never written in place: a save goes to a staging file beside it, is
// checked by SHA-256 there and then renamed over the target, and only while the target still
// holds what the caller expects.
class RemoteProjectFileSystem final : public ProjectFileSystem {
public:
    // The facts of the latest connection.
    struct Link {
        std::shared_ptr<RemoteRunning> remote;
        std::optional<RemoteFileDialect> dialect;
        std::string home;
        bool isCaseSensitive = true;
        std::vector<std::string> roots;
    };

    // The numbers that size reads and copies.
    struct Tuning {
        std::chrono::nanoseconds listingGather = std::chrono::milliseconds(30);
        std::int64_t listingBatch = 32;
        std::int64_t unpacedBytes = 256 * 1024;
        std::chrono::nanoseconds rereadPause = std::chrono::milliseconds(50);
        std::int64_t largestRead = 64 * 1024 * 1024;
        std::int64_t wholeFileRead = 8 * 1024 * 1024;
        std::int64_t copyChunk = 1024 * 1024;
        std::int64_t copySmallest = 256 * 1024;
        std::int64_t copyLargest = 8 * 1024 * 1024;
        std::chrono::nanoseconds copyQuick = std::chrono::seconds(2);
        std::chrono::nanoseconds copySlow = std::chrono::seconds(8);
    };

    // Several folder listings joined into one script, with the marks that part its answer.
    struct ListingBatch {
        RemoteScript script;
        // One per request; empty for a single request, which runs as it is.
        std::vector<std::string> marks;
        std::chrono::nanoseconds timeout{};
        std::int64_t outputLimit = 0;
    };

    // The machine's state as the remote machines service knows it; absent when it knows none.
    using Admission = std::function<std::optional<MachineState>()>;
    // The machine's name as the person calls it now, for the failures that name it; without
    // one they say "there".
    using Naming = std::function<std::string()>;

    RemoteProjectFileSystem(MachineID machine, std::shared_ptr<MachineMirroring> mirror,
                            std::shared_ptr<MachineFiles> staging, Tuning tuning,
                            Admission admission, std::shared_ptr<Clock> clock, Naming name = {});

    // Takes the facts of a new connection.
    void connected(std::shared_ptr<RemoteRunning> remote, const RemoteConnectReport &report,
                   const std::vector<std::string> &roots);
    bool hasConnected() const;

    std::optional<MachineID> machine() const override { return id_; }
    const std::string &home() const override;
    bool isCaseSensitive() const override;
    const std::vector<std::string> &protectedRoots() const override;
    std::optional<ReadOnlyCause> readOnlyCause() const override;

    FolderListing list(const std::string &path, bool showingHidden) override;
    std::optional<FileStat> stat(const std::string &path) override;
    std::optional<FilePeek> peek(const std::string &path) override;
    std::optional<FileReading> read(const std::string &path, std::int64_t limit) override;
    std::string resolve(const std::string &path) override;
    SaveOutcome save(const Bytes &data, const std::string &path, const SaveExpectation &expectation,
                     bool splittingHardLinks, bool droppingAccessList) override;
    FileStat createEmpty(const std::string &path) override;
    FileStat createFolder(const std::string &path) override;
    FileMove moveEntry(const std::string &from, const std::string &to) override;
    FileRemoval removeEntry(const std::string &path) override;
    FileCopy copyIn(const std::filesystem::path &from, const std::string &to, bool replacing,
                    const CopyProgress &progress) override;
    FileCopy copyIn(const std::optional<FileCopyPlan> &plan, const std::filesystem::path &from,
                    const std::string &to, bool replacing, const CopyProgress &progress) override;
    ProjectFileListing listProject(const std::string &path, bool showingHidden) override;
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &folders) override;
    Stream<ProjectFileEvent> eventsForFiles(const std::vector<std::string> &files) override;
    std::optional<std::string> folderOfProcess(std::int32_t pid) override;

    // The paths this instance changed on the machine, as they change; a reader that falls behind
    // finds the newest `writesKept` of them.
    Stream<std::string> writes();
    static constexpr std::size_t writesKept = 256;
    // The protected roots, after learning the physical and resolved ones.
    std::vector<std::string> currentProtectedRoots();

    // The noted staging files the connect script may remove: not those of running saves.
    std::vector<RemoteStagingFile> stagingFilesToClean() const;
    // Forgets the handed files the connect script did not report as kept.
    void cleaned(const std::vector<RemoteStagingFile> &files,
                 const std::vector<std::string> &kept) const;

    // Joins listing requests (at least one) into one script.
    static ListingBatch batch(const std::vector<RemoteFileRequest<FolderListing>> &requests);
    // Cuts a joined script's answer into each request's, by mark; absent where a mark never
    // came. `limits` are the requests' output limits, in mark order.
    static std::vector<std::optional<RemoteRunResult>>
    parts(const RemoteRunResult &result, const std::vector<std::string> &marks,
          const std::vector<std::int64_t> &limits);

    // A short public word for an error, for log lines.
    static std::string kindOf(std::exception_ptr error);
    // A short public word for a save's outcome, for log lines.
    static std::string word(const SaveOutcome &outcome);
    // The sentence shown where a folder of the computer cannot be listed.
    static std::string unlisted(std::exception_ptr error);

private:
    Link admitted() const;
    [[noreturn]] void throwNotAdmitted() const;
    // Throws the error to report for a run that failed with `error`.
    [[noreturn]] void throwMapped(std::exception_ptr error) const;
    // The error when the script certainly never started; absent when it may have run.
    std::optional<ProjectFileError> couldNotStart(std::exception_ptr error) const;
    const RemoteFileDialect &dialectOf(const Link &link) const;
    // Rethrows the error, with the computer named in a failure that could only say "there".
    [[noreturn]] void rethrowNamed(std::exception_ptr error) const;

    template <typename T> T answer(const RemoteFileRequest<T> &request, const Link &link) const;
    template <typename T>
    T answerOrLook(const RemoteFileRequest<T> &request, const RemoteFileRequest<T> &landed,
                   const Link &link) const;
    void publish(const std::string &path);
    // Where a copy step that threw had got to.
    enum class StepEnd {
        notRun,     // the script certainly never started
        mayHaveRun, // the run failed once the script may have started
        answered,   // the machine answered, and the answer refused the step
    };
    // Runs one step of a copy, paced by the transfer when one is given; `end` says how far it
    // got.
    template <typename T>
    T copyStep(const RemoteFileRequest<T> &request, const Link &link,
               const std::optional<TransferPace> &transfer, StepEnd &end) const;
    // Sends the plan's entries into the staging folder in paced chunks; the number of chunks.
    std::int64_t send(const FileCopyPlan &plan, const std::string &staging, const Link &link,
                      const std::optional<TransferPace> &transfer,
                      const CopyProgress &progress) const;
    void abandon(const std::string &staging, const Link &link,
                 const std::vector<RemoteStagingFile> &records);
    void leaveFlight(const std::vector<RemoteStagingFile> &records);
    // Holds a copy's first staging folder in flight and notes it for the sweep before anything
    // is sent; throws, holding nothing, when the note cannot be made.
    void holdStaging(const std::vector<RemoteStagingFile> &records);
    // Follows the staging folder the machine answered with, when it differs from the first.
    void followAnsweredStaging(std::vector<RemoteStagingFile> &records, const std::string &staging,
                               const std::string &to);
    void forgetStaging(const RemoteStagingFile &file);
    void endTransfer(const std::optional<TransferPace> &transfer) const;

    void refreshRootsLocked();
    // Learns the roots' resolved forms for the connection numbered `connect`.
    void resolveRoots(const Link &link, std::int64_t connect);
    // Lists a batch of the queue's asks with one script.
    std::map<ListingAsk, ListingQueue::Result> runListings(const std::vector<ListingAsk> &asks);

    const MachineID id_;
    const std::shared_ptr<MachineMirroring> mirror_;
    const std::shared_ptr<MachineFiles> staging_;
    const Tuning tuning_;
    const Admission admission_;
    const std::shared_ptr<Clock> clock_;
    const Naming name_;

    mutable std::mutex lock_;
    std::optional<Link> link_;
    std::vector<std::string> physical_;
    std::optional<std::vector<std::string>> resolvedRoots_;
    // The resolution under way, with the number of the connection it belongs to.
    std::optional<std::pair<std::int64_t, std::shared_future<std::vector<std::string>>>>
        resolvingRoots_;
    std::int64_t connects_ = 0;
    std::multiset<std::pair<std::string, std::string>> inFlight_;
    std::map<std::uint64_t, StreamContinuation<std::string>> writeSubscribers_;
    std::uint64_t nextSubscriber_ = 0;
    // What home() and protectedRoots() hand out by reference; changed only under the lock.
    std::string home_;
    std::vector<std::string> roots_;
    // Shared with the streams' cancel actions, which may outlive nothing but this flag.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Declared last: its drain, which runs listings here, ends before anything else goes.
    ListingQueue listings_;
};

} // namespace corvane::core
