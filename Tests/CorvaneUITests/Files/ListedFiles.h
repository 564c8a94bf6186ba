#pragma once

#include "Support/FakeProjectFileSystem.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A file system that only lists projects: it answers the listing the test set, records the
// paths it was asked for, and can hold a listing until the test lets it go.
class ListedFiles final : public StubProjectFileSystem {
public:
    explicit ListedFiles(std::optional<MachineID> machine = std::nullopt)
        : StubProjectFileSystem(std::move(machine)) {}
    ~ListedFiles() override { release(); }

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
    std::mutex lock_;
    std::condition_variable released_;
    bool holding_ = false;
};

} // namespace corvane::ui::testing
