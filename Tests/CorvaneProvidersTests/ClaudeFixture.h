#pragma once

#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "CorvaneProviders/Support/JsonLines.h"
#include "Support/ManualClock.h"
#include "ToolkitFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace corvane::providers::testing {

// The recorded agent files: a home folder with the agent's ".claude" in it.
inline std::filesystem::path claudeFixtures() {
    return std::filesystem::path(CORVANE_TEST_FIXTURES) / "ClaudeCode";
}

// One line decoded as the given record, the way the readers decode it; absent when the line
// does not decode.
template <typename Record> std::optional<Record> decodeLine(std::string_view line) {
    TolerantDecoder decoder;
    return decoder.decode(
        line, [](TolerantDecoder::Document &document) { return Record::read(document); });
}

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The key of a Claude Code session of this computer.
inline SessionKey keyOf(const std::string &id) {
    return SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
}

// A provider over a temporary home folder on the real file system, with a clock the test sets.
class ClaudeHome {
public:
    explicit ClaudeHome(std::map<std::string, std::string> environment = {})
        : clock(std::make_shared<ManualClock>(date::fromSecondsSince1970(1'800'000'000))) {
        environment.try_emplace("PATH", "/nonexistent");
        context.emplace(std::move(environment), folder.path(), std::nullopt, fileSystem, nullptr,
                        nullptr, inspector, clock, ProcessDomain::thisMac());
    }

    ClaudeCodeProvider provider() const { return ClaudeCodeProvider(*context); }
    std::filesystem::path root() const { return folder.path() / ".claude"; }

    // Writes a file below the agent's root.
    std::filesystem::path write(const std::string &relative, const std::string &contents) const {
        return folder.write(".claude/" + relative, contents);
    }
    std::filesystem::path append(const std::string &relative, const std::string &contents) const {
        return folder.append(".claude/" + relative, contents);
    }

    // Copies the recorded agent files into this home.
    void copyFixtures() const {
        std::filesystem::copy(claudeFixtures() / "home", folder.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingFileSystem> fileSystem = std::make_shared<RecordingFileSystem>();
    std::shared_ptr<core::SystemProcessInspector> inspector =
        std::make_shared<core::SystemProcessInspector>();
    std::shared_ptr<ManualClock> clock;
    std::optional<ProviderContext> context;
};

// Sets a file's modification time, in seconds and nanoseconds since 1970.
inline void setModified(const std::filesystem::path &file, std::int64_t seconds,
                        long nanoseconds = 0) {
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed");
}

} // namespace corvane::providers::testing
