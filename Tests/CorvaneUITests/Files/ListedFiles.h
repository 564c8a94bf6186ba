#pragma once

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A file system that only lists projects: it answers the listing the test set, records the
// paths it was asked for, and can hold a listing until the test lets it go.
class ListedFiles final : public core::ProjectFileSystem {
public:
    explicit ListedFiles(std::optional<MachineID> machine = std::nullopt)
        : machine_(std::move(machine)) {}
    ~ListedFiles() override { release(); }

    std::optional<MachineID> machine() const override { return machine_; }
    const std::string &home() const override { return home_; }
    bool isCaseSensitive() const override { return true; }
    const std::vector<std::string> &protectedRoots() const override { return roots_; }
    std::optional<ReadOnlyCause> readOnlyCause() const override { return std::nullopt; }
    FolderListing list(const std::string &, bool) override { return {}; }
    std::optional<FileStat> stat(const std::string &) override { return std::nullopt; }
    std::optional<FilePeek> peek(const std::string &) override { return std::nullopt; }
    std::optional<FileReading> read(const std::string &, std::int64_t) override {
        return std::nullopt;
    }
    std::string resolve(const std::string &path) override { return path; }
    SaveOutcome save(const Bytes &, const std::string &, const SaveExpectation &, bool,
                     bool) override {
        return SaveOutcome::unknown();
    }
    FileStat createEmpty(const std::string &) override { return {}; }
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &) override {
        auto [stream, continuation] = Stream<ProjectFileEvent>::make();
        continuation.finish();
        return std::move(stream);
    }
    core::ProjectFileListing listProject(const std::string &path, bool showingHidden) override {
        std::unique_lock guard(lock_);
        asked.push_back(path);
        hidden.push_back(showingHidden);
        released_.wait(guard, [&] { return !holding_; });
        return listing;
    }

    void set(std::vector<std::string> paths) {
        std::lock_guard guard(lock_);
        listing = {std::move(paths), true, std::nullopt};
    }
    // An unreachable computer: nothing, incomplete, with a notice.
    void fail(std::string notice) {
        std::lock_guard guard(lock_);
        listing = {{}, false, std::move(notice)};
    }
    void hold() {
        std::lock_guard guard(lock_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard guard(lock_);
            holding_ = false;
        }
        released_.notify_all();
    }

    core::ProjectFileListing listing;
    std::vector<std::string> asked;
    std::vector<bool> hidden;

private:
    std::optional<MachineID> machine_;
    std::string home_ = "/home/ada";
    std::vector<std::string> roots_;
    std::mutex lock_;
    std::condition_variable released_;
    bool holding_ = false;
};

} // namespace corvane::ui::testing
