#pragma once

// This computer standing in for a remote machine: the scripts meant for the machine run with the
// local /bin/sh, and what would cross the link is counted.

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "model/Bytes.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace corvane::benchmarks {

// Runs the script text with the local shell; its standard output. The text goes through a file:
// a fetch of many files is longer than a command line may be.
inline Bytes runLocally(const std::string &text) {
    char name[] = "/tmp/corvane-bench-script-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return {};
    std::ofstream(name, std::ios::binary) << text;
    ::close(fd);
    FILE *pipe = ::popen(("/bin/sh " + core::RemoteQuoting::singleQuoted(name)).c_str(), "r");
    Bytes output;
    if (!pipe) {
        ::unlink(name);
        return output;
    }
    std::uint8_t buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.insert(output.end(), buffer, buffer + count);
    ::pclose(pipe);
    ::unlink(name);
    return output;
}

// A long-lived script started with /bin/sh in a process group of its own, its standard output
// a pipe; the group is ended with the value.
class SpawnedScript {
public:
    SpawnedScript(const std::string &text, const std::filesystem::path &file) {
        std::ofstream(file, std::ios::binary) << text;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const std::string path = file.string();
        const char *arguments[] = {"/bin/sh", path.c_str(), nullptr};
        if (::posix_spawn(&pid_, "/bin/sh", &actions, &attributes, const_cast<char **>(arguments),
                          environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~SpawnedScript() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    SpawnedScript(const SpawnedScript &) = delete;
    SpawnedScript &operator=(const SpawnedScript &) = delete;

    // What the script wrote, waiting at most `wait`: empty when nothing came yet, absent once
    // the script's output ended.
    std::optional<Bytes> read(std::chrono::milliseconds wait) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
            return Bytes{};
        Bytes chunk(65536);
        const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
        if (got <= 0)
            return std::nullopt;
        chunk.resize(static_cast<std::size_t>(got));
        return chunk;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// What crossed the stand-in link.
struct LinkCounts {
    std::atomic<std::int64_t> runs = 0;
    std::atomic<std::int64_t> scriptBytes = 0;
    std::atomic<std::int64_t> runOutputBytes = 0;
    std::atomic<std::int64_t> channelBytes = 0;
};

// A machine that is this computer: runs and channels are local shells.
class LocalMachine final : public core::RemoteRunning {
public:
    LocalMachine(std::filesystem::path work, std::shared_ptr<LinkCounts> counts)
        : work_(std::move(work)), counts_(std::move(counts)) {}

    core::RemoteRunResult run(const core::RemoteScript &script, std::chrono::nanoseconds,
                              std::int64_t, std::stop_token) override {
        const std::string text = script.text();
        const auto started = std::chrono::steady_clock::now();
        const Bytes all = runLocally(text);
        core::RemoteRunResult result;
        result.output = core::RemoteScript::output(all, script.startMark).value_or(Bytes{});
        result.elapsed = std::chrono::steady_clock::now() - started;
        ++counts_->runs;
        counts_->scriptBytes += static_cast<std::int64_t>(text.size());
        counts_->runOutputBytes += static_cast<std::int64_t>(all.size());
        return result;
    }

    std::unique_ptr<core::RemoteChannel> open(const core::RemoteScript &script) override {
        const std::string text = script.text();
        counts_->scriptBytes += static_cast<std::int64_t>(text.size());
        return std::make_unique<Channel>(text, script.startMark,
                                         work_ / ("channel" + std::to_string(++channels_) + ".sh"),
                                         counts_);
    }

private:
    // Hands over what follows the start mark, as a machine's channel does.
    class Channel final : public core::RemoteChannel {
    public:
        Channel(const std::string &text, std::string startMark, const std::filesystem::path &file,
                std::shared_ptr<LinkCounts> counts)
            : script_(text, file), startMark_(std::move(startMark)), counts_(std::move(counts)) {}

        std::optional<Bytes> next(std::stop_token stop) override {
            while (!stop.stop_requested() && !closed_) {
                auto chunk = script_.read(std::chrono::milliseconds(50));
                if (!chunk)
                    return std::nullopt;
                if (chunk->empty())
                    continue;
                counts_->channelBytes += static_cast<std::int64_t>(chunk->size());
                if (markSeen_)
                    return chunk;
                before_.insert(before_.end(), chunk->begin(), chunk->end());
                if (auto after = core::RemoteScript::output(before_, startMark_)) {
                    markSeen_ = true;
                    if (!after->empty())
                        return after;
                }
            }
            return std::nullopt;
        }
        void close() override { closed_ = true; }

    private:
        SpawnedScript script_;
        std::string startMark_;
        std::shared_ptr<LinkCounts> counts_;
        Bytes before_;
        bool markSeen_ = false;
        std::atomic<bool> closed_ = false;
    };

    std::filesystem::path work_;
    std::shared_ptr<LinkCounts> counts_;
    std::atomic<int> channels_ = 0;
};

} // namespace corvane::benchmarks
