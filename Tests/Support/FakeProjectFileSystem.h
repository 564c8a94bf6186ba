#pragma once

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/Bytes.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

// A computer's files as the test lays them out, and nothing else: folders with their listings or
// the error their listing throws, entries that peek as a short text, the project's files as one
// listing that can be held until the test lets it go, links that resolve elsewhere, the working
// folders of processes, and watches whose changes the test reports. Whatever is not laid out is
// not there. Records what it was asked. Its calls may come from pool threads; the test sets its
// options before handing it out and reads what it recorded under `lock`. Test file systems that
// script one call more derive from it.
class FakeProjectFileSystem : public core::ProjectFileSystem {
public:
    explicit FakeProjectFileSystem(std::optional<MachineID> machine = std::nullopt,
                                   std::string home = "/home/ada")
        : machine_(std::move(machine)), home_(std::move(home)) {}
    ~FakeProjectFileSystem() override { releaseProjectListing(); }

    // --- Options, set before the file system is handed out ---
    bool caseSensitive = true;
    std::vector<std::string> roots;
    // A folder that was not laid out lists as empty, or, when set, fails as not there.
    bool unlaidFoldersFail = false;
    // Watches end at once, unless kept so that `report` can send their changes.
    bool keepsWatches = false;

    std::optional<MachineID> machine() const override { return machine_; }
    const std::string &home() const override { return home_; }
    bool isCaseSensitive() const override { return caseSensitive; }
    const std::vector<std::string> &protectedRoots() const override { return roots; }
    std::optional<ReadOnlyCause> readOnlyCause() const override { return std::nullopt; }

    FolderListing list(const std::string &path, bool) override {
        std::lock_guard guard(lock);
        listedFolders.push_back(path);
        if (auto failure = failures.find(path); failure != failures.end())
            throw failure->second;
        if (auto found = folders.find(path); found != folders.end())
            return found->second;
        if (unlaidFoldersFail)
            throw ProjectFileError::failed("no such folder");
        return {};
    }
    std::optional<FileStat> stat(const std::string &) override { return std::nullopt; }
    std::optional<FilePeek> peek(const std::string &path) override {
        std::lock_guard guard(lock);
        peeked.push_back(path);
        if (peekFails)
            throw machine_ ? ProjectFileError::machineUnreachable(*machine_)
                           : ProjectFileError::failed("no answer");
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
    std::string resolve(const std::string &path) override {
        std::lock_guard guard(lock);
        ++resolves;
        if (resolveFails)
            throw ProjectFileError::failed("no answer");
        auto found = links.find(path);
        return found == links.end() ? path : found->second;
    }
    SaveOutcome save(const Bytes &, const std::string &, const SaveExpectation &, bool,
                     bool) override {
        return SaveOutcome::unknown();
    }
    FileStat createEmpty(const std::string &) override { return {}; }
    core::ProjectFileListing listProject(const std::string &path, bool showingHidden) override {
        std::unique_lock guard(lock);
        listedProjects.push_back(path);
        listedHidden.push_back(showingHidden);
        released_.wait(guard, [&] { return !holdingListing_; });
        return projectListing;
    }
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &under) override {
        auto [stream, continuation] = Stream<ProjectFileEvent>::make();
        std::lock_guard guard(lock);
        watches.push_back(under);
        if (keepsWatches && !under.empty())
            feeds.emplace(under.front(), continuation);
        else
            continuation.finish();
        return std::move(stream);
    }
    std::optional<std::string> folderOfProcess(std::int32_t pid) override {
        std::lock_guard guard(lock);
        askedProcesses.push_back(pid);
        auto found = processFolders.find(pid);
        return found == processFolders.end() ? std::nullopt : std::optional(found->second);
    }

    // --- Laying out ---

    // A folder holding the named entries (true: a folder), of which `unshowable` more could not
    // be shown.
    void lay(const std::string &folder, const std::vector<std::pair<std::string, bool>> &named,
             std::int64_t unshowable = 0, std::optional<std::string> notice = std::nullopt) {
        std::vector<FolderListing::Entry> listed;
        for (const auto &[name, isFolder] : named) {
            FolderListing::Entry entry;
            entry.name = name;
            entry.path = core::FilePathText::joined(folder, name);
            entry.resolvedPath = entry.path;
            entry.stat.kind = isFolder ? FileStat::Kind::folder : FileStat::Kind::regular;
            entry.isHidden = name.starts_with(".");
            listed.push_back(entry);
        }
        std::lock_guard guard(lock);
        failures.erase(folder);
        folders[folder] = FolderListing(listed, unshowable, true, true, std::move(notice));
    }
    void fail(const std::string &folder, ProjectFileError error) {
        std::lock_guard guard(lock);
        folders.erase(folder);
        failures.insert_or_assign(folder, std::move(error));
    }
    // The project's files, all of them.
    void setProjectFiles(std::vector<std::string> paths) {
        std::lock_guard guard(lock);
        projectListing = {std::move(paths), true, std::nullopt};
    }
    // An unreachable computer: no project files, an incomplete listing, with a notice.
    void failProjectListing(std::string notice) {
        std::lock_guard guard(lock);
        projectListing = {{}, false, std::move(notice)};
    }
    void holdProjectListing() {
        std::lock_guard guard(lock);
        holdingListing_ = true;
    }
    void releaseProjectListing() {
        {
            std::lock_guard guard(lock);
            holdingListing_ = false;
        }
        released_.notify_all();
    }
    bool projectListingStarted() {
        std::lock_guard guard(lock);
        return !listedProjects.empty();
    }
    std::vector<std::string> takeListedFolders() {
        std::lock_guard guard(lock);
        return std::exchange(listedFolders, {});
    }
    // Sends changes to the kept watches of the folder; whether one took them.
    bool report(const std::string &folder, const std::vector<std::string> &paths,
                FileChangeFlags flags = {}) {
        std::vector<ProjectFileChange> changes;
        for (const std::string &path : paths)
            changes.push_back(ProjectFileChange{path, Date(), flags});
        std::lock_guard guard(lock);
        auto found = feeds.find(folder);
        return found != feeds.end() &&
               found->second.yield(ProjectFileEvent::changes(std::move(changes)));
    }

    // --- What the test laid out, and what was asked ---
    std::mutex lock;
    std::map<std::string, FolderListing> folders;
    std::map<std::string, ProjectFileError> failures;
    std::map<std::string, FileStat::Kind> entries;
    core::ProjectFileListing projectListing;
    std::map<std::string, std::string> links;
    std::map<std::int32_t, std::string> processFolders;
    bool peekFails = false;
    bool resolveFails = false;

    std::vector<std::string> listedFolders;
    std::vector<std::string> peeked;
    std::vector<std::string> listedProjects;
    std::vector<bool> listedHidden;
    // The folders of each watch, in the order they were asked for.
    std::vector<std::vector<std::string>> watches;
    std::multimap<std::string, StreamContinuation<ProjectFileEvent>> feeds;
    std::vector<std::int32_t> askedProcesses;
    int resolves = 0;

private:
    std::optional<MachineID> machine_;
    std::string home_;
    std::condition_variable released_;
    bool holdingListing_ = false;
};

} // namespace corvane::testing
