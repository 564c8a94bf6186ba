#pragma once

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A file system that holds nothing: every call answers "not there" or nothing, and its watches
// end at once. Test file systems derive from it and override only what they script.
class StubProjectFileSystem : public core::ProjectFileSystem {
public:
    explicit StubProjectFileSystem(std::optional<MachineID> machine = std::nullopt)
        : machine_(std::move(machine)) {}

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
    core::ProjectFileListing listProject(const std::string &, bool) override { return {}; }
    Stream<ProjectFileEvent> eventsUnder(const std::vector<std::string> &) override {
        auto [stream, continuation] = Stream<ProjectFileEvent>::make();
        continuation.finish();
        return std::move(stream);
    }

private:
    std::optional<MachineID> machine_;
    std::string home_ = "/home/ada";
    std::vector<std::string> roots_;
};

} // namespace corvane::ui::testing
