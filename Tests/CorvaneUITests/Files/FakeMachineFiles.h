#pragma once

#include "Machines/PublishedMachines.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/Bytes.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A computer's files as the test lays them out: entries by absolute path, the project's files
// as a listing, the working folders of its processes. Records what it was asked; a project
// listing can be held until the test lets it go.
class FakeMachineFiles final : public core::ProjectFileSystem {
public:
    explicit FakeMachineFiles(MachineID machine, std::string home = "/home/ada")
        : machine_(std::move(machine)), home_(std::move(home)) {}

    std::optional<MachineID> machine() const override { return machine_; }
    const std::string &home() const override { return home_; }
    bool isCaseSensitive() const override { return true; }
    const std::vector<std::string> &protectedRoots() const override { return roots_; }
    std::optional<ReadOnlyCause> readOnlyCause() const override { return std::nullopt; }
    FolderListing list(const std::string &path, bool) override {
        std::lock_guard guard(lock);
        if (auto failure = failures.find(path); failure != failures.end())
            throw failure->second;
        auto found = folders.find(path);
        return found == folders.end() ? FolderListing() : found->second;
    }
    std::optional<FileStat> stat(const std::string &) override { return std::nullopt; }
    std::optional<FilePeek> peek(const std::string &path) override {
        std::lock_guard guard(lock);
        peeked.push_back(path);
        if (peekFails)
            throw ProjectFileError::machineUnreachable(machine_);
        auto found = entries.find(path);
        if (found == entries.end())
            return std::nullopt;
        FileStat stat;
        stat.kind = found->second;
        stat.size = 6;
        stat.mode = 0644;
        return FilePeek{stat, bytes::fromText("hello\n")};
    }
    std::optional<FileReading> read(const std::string &, std::int64_t) override {
        return std::nullopt;
    }
    std::string resolve(const std::string &path) override { return path; }
    SaveOutcome save(const Bytes &, const std::string &, const SaveExpectation &, bool,
                     bool) override {
        return SaveOutcome::unknown();
    }
    FileStat createEmpty(const std::string &) override { return {}; }
    core::ProjectFileListing listProject(const std::string &path, bool) override {
        std::unique_lock guard(lock);
        listed.push_back(path);
        released.wait(guard, [&] { return !holdingListing; });
        core::ProjectFileListing listing;
        listing.paths = projectPaths;
        listing.isComplete = true;
        return listing;
    }
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &) override {
        auto [stream, continuation] = Stream<ProjectFileEvent>::make();
        continuation.finish();
        return std::move(stream);
    }
    std::optional<std::string> folderOfProcess(std::int32_t pid) override {
        std::lock_guard guard(lock);
        askedProcesses.push_back(pid);
        auto found = processFolders.find(pid);
        return found == processFolders.end() ? std::nullopt : std::optional(found->second);
    }

    void holdListing() {
        std::lock_guard guard(lock);
        holdingListing = true;
    }
    void releaseListing() {
        {
            std::lock_guard guard(lock);
            holdingListing = false;
        }
        released.notify_all();
    }
    bool listingStarted() {
        std::lock_guard guard(lock);
        return !listed.empty();
    }

    std::mutex lock;
    std::map<std::string, FileStat::Kind> entries;
    // The listings of folders; any other folder lists empty.
    std::map<std::string, FolderListing> folders;
    // Folders whose listing throws.
    std::map<std::string, ProjectFileError> failures;
    std::vector<std::string> projectPaths;
    std::map<std::int32_t, std::string> processFolders;
    bool peekFails = false;
    std::vector<std::string> peeked;
    std::vector<std::string> listed;
    std::vector<std::int32_t> askedProcesses;

private:
    MachineID machine_;
    std::string home_;
    std::vector<std::string> roots_;
    std::condition_variable released;
    bool holdingListing = false;
};

// Computers whose statuses the test publishes, each offering the files it was given.
class FileMachines final : public PublishedMachines {
public:
    std::shared_ptr<core::ProjectFileSystem> files(const MachineID &machine) override {
        std::lock_guard guard(lock);
        asked.push_back(machine);
        auto found = offered.find(machine.rawValue());
        return found == offered.end() ? nullptr : found->second;
    }

    std::map<std::string, std::shared_ptr<core::ProjectFileSystem>> offered;
    std::vector<MachineID> asked;
};

} // namespace corvane::ui::testing
