#pragma once

#include "CorvaneCore/Files/SubfolderReading.h"
#include "model/WallClock.h"

#include <functional>
#include <memory>
#include <mutex>

namespace corvane::core {

// Reads folders of this computer one after another on a worker of its own and answers nothing
// once the deadline (told by the clock) has passed. A read still running at its deadline leaves
// its worker behind for a fresh one, at most three times; after that a stuck worker stays in use
// and later reads answer nothing at their deadlines.
class LocalSubfolders final : public SubfolderReading {
public:
    using ReadFolder = std::function<std::optional<FolderEntries>(const std::string &)>;

    static constexpr int maximumWorkers = 4;

    LocalSubfolders(std::chrono::nanoseconds deadline, std::shared_ptr<Clock> clock);
    LocalSubfolders(std::chrono::nanoseconds deadline, std::shared_ptr<Clock> clock,
                    ReadFolder readFolder);
    ~LocalSubfolders() override;

    std::optional<FolderEntries> entries(const std::filesystem::path &folder) override;
    std::chrono::nanoseconds keystrokeBudget() const override;

    // Runs blocking work on the current worker; absent when the deadline passed first.
    // Work that outlives its deadline runs on to its end; its result is dropped.
    template <typename T> std::optional<T> read(std::function<T()> work) {
        auto result = std::make_shared<std::optional<T>>();
        bool answered = run([result, work = std::move(work)] { *result = work(); });
        return answered ? std::move(*result) : std::nullopt;
    }

    // Lists one folder: links resolved without touching automounts, nothing under an automount
    // point, hidden entries included.
    static std::optional<FolderEntries> read(const std::string &path);

    int workersMade() const;

private:
    class Worker;
    // True when the work finished before the deadline.
    bool run(std::function<void()> work);

    std::chrono::nanoseconds deadline_;
    std::shared_ptr<Clock> clock_;
    ReadFolder readFolder_;
    mutable std::mutex lock_;
    std::shared_ptr<Worker> worker_;
    int workersMade_ = 1;
};

} // namespace corvane::core
