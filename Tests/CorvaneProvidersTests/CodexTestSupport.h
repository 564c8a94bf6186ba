/*
 * Shared helpers for the Codex tests: they write files on disk, put a file system in front of the
 * real one that can be told to fail, and build a provider context from parts. A test names the
 * paths that should fail, runs the code under test against the wrapper, then heals it or asks how
 * many reads reached a path. The failure sets and the read counts sit behind one lock, which is
 * released before the real file system is called.
 */
#pragma once

#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/ManualClock.h"
#include "ToolkitFixture.h"
#include "model/ProviderContext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>

namespace codex_test {

using namespace corvane;
using namespace corvane::providers;

using corvane::providers::testing::TemporaryFolder;

inline std::filesystem::path writeFile(const std::filesystem::path &file,
                                       const std::string &contents) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the contents can be read back on
    // return. Truncating rewrites an existing file in place; a test that needs a different file
    // under the same path has to rename one over it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
    return file;
}

inline void appendFile(const std::filesystem::path &file, const std::string &contents) {
    std::ofstream(file, std::ios::binary | std::ios::app) << contents;
}

// Sets access and modification time alike, splitting the value into whole seconds and nanoseconds:
// 1.5 becomes 1 s and 500,000,000 ns. A file that does not exist makes the call throw.
inline void setModified(const std::filesystem::path &file, double secondsSince1970) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = times[1].tv_nsec =
        static_cast<long>((secondsSince1970 - static_cast<double>(times[0].tv_sec)) * 1e9);
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed");
}

inline std::string fixtures() {
    return CORVANE_TEST_FIXTURES;
}

// The real file system, with chosen paths made to fail as an unreadable disk would.
class FaultyFileSystem final : public FileSystemReading {
public:
    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        check(failingListings, folder);
        return real_.contentsOfDirectory(folder);
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        check(failingMetadata, url);
        return real_.metadata(url);
    }
    Bytes read(const std::filesystem::path &url) override {
        // Checked before it is counted, so a refused read does not raise the number that readsOf
        // returns.
        check(failingReads, url);
        count(url);
        return real_.read(url);
    }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        // Ranged reads share the failure set and the counter with whole reads, so a test need not
        // know which of the two the code uses.
        check(failingReads, url);
        count(url);
        return real_.read(url, offset, maxCount);
    }

    void failListing(const std::filesystem::path &path) {
        edit([&] { failingListings.insert(path); });
    }
    void failMetadata(const std::filesystem::path &path) {
        edit([&] { failingMetadata.insert(path); });
    }
    void failReads(const std::filesystem::path &path) {
        edit([&] { failingReads.insert(path); });
    }
    // Lifts the failures but keeps the read counts, which go on growing over the life of the
    // object.
    void heal() {
        edit([&] {
            failingListings.clear();
            failingMetadata.clear();
            failingReads.clear();
        });
    }
    int readsOf(const std::filesystem::path &url) {
        std::lock_guard guard(lock_);
        // Indexing adds a zero for a path not read yet, so even this query changes the map and
        // needs the lock.
        return reads_[url];
    }

private:
    template <typename F> void edit(F &&change) {
        std::lock_guard guard(lock_);
        change();
    }
    // Paths match as they are spelled, without resolving links or relative parts. The mutex is not
    // recursive, so this must not be called from within edit.
    void check(const std::set<std::filesystem::path> &failing, const std::filesystem::path &path) {
        std::lock_guard guard(lock_);
        if (failing.contains(path))
            throw core::SystemError("read", path, EIO);
    }
    void count(const std::filesystem::path &url) {
        std::lock_guard guard(lock_);
        ++reads_[url];
    }

    core::SystemFileSystem real_;
    std::mutex lock_;
    std::set<std::filesystem::path> failingListings;
    std::set<std::filesystem::path> failingMetadata;
    std::set<std::filesystem::path> failingReads;
    std::map<std::filesystem::path, int> reads_;
};

// Each instance makes its own file system, inspector and clock by default, so contexts share state
// only when a test hands the same pointer to both.
struct ContextParts {
    std::map<std::string, std::string> environment = {};
    std::filesystem::path home = {};
    std::optional<std::filesystem::path> executableOverride = std::nullopt;
    std::shared_ptr<FileSystemReading> fileSystem = std::make_shared<FaultyFileSystem>();
    std::shared_ptr<ProcessInspecting> inspector = std::make_shared<core::SystemProcessInspector>();
    std::shared_ptr<WallClock> clock = std::make_shared<ManualClock>();
    ProcessDomain domain = ProcessDomain::thisMac();
};

// Takes the parts by value and moves them on. A test that keeps its own copy of the fileSystem
// pointer can still inject failures after the context is built.
inline ProviderContext makeContext(ContextParts parts) {
    return ProviderContext(
        std::move(parts.environment), std::move(parts.home), std::move(parts.executableOverride),
        std::move(parts.fileSystem), nullptr,
        std::make_shared<core::SystemCommandRunner>(std::chrono::seconds(1)),
        std::move(parts.inspector), std::move(parts.clock), std::move(parts.domain));
}

} // namespace codex_test
