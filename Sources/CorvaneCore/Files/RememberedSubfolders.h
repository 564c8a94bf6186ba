#pragma once

#include "CorvaneCore/Files/SubfolderReading.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace corvane::core {

// Shares and keeps subfolder reads per path for as long as it lives: calls for one folder made
// together cause one read, a later call answers from memory, and a read that answered nothing
// is tried again by the next call.
class RememberedSubfolders final : public SubfolderReading {
public:
    explicit RememberedSubfolders(std::shared_ptr<SubfolderReading> reading);

    std::optional<FolderEntries> entries(const std::filesystem::path &folder) override;
    std::chrono::nanoseconds keystrokeBudget() const override {
        return reading_->keystrokeBudget();
    }

private:
    using Read = std::shared_future<std::optional<FolderEntries>>;

    std::shared_ptr<SubfolderReading> reading_;
    std::mutex lock_;
    std::map<std::string, Read> read_;
};

} // namespace corvane::core
