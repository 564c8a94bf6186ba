#pragma once

#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"

#include <array>
#include <exception>
#include <string>
#include <vector>

namespace corvane::core {

// The script that copies byte ranges of a machine's files into staging files there and sends
// them back as frames through one gzip stream.
struct FetchScript {
    class Refusal : public std::exception {
    public:
        enum class Kind { path, length, unknownStat };
        static Refusal path(std::string path) { return {Kind::path, std::move(path)}; }
        static Refusal length(std::string path) { return {Kind::length, std::move(path)}; }
        static Refusal unknownStat() { return {Kind::unknownStat, {}}; }

        Kind kind() const { return kind_; }
        const std::string &path() const { return path_; }
        const char *what() const noexcept override { return description_.c_str(); }
        bool operator==(const Refusal &other) const {
            return kind_ == other.kind_ && path_ == other.path_;
        }

    private:
        Refusal(Kind kind, std::string path);
        Kind kind_;
        std::string path_;
        std::string description_;
    };

    // The most requests in the first group, the second, and every later one.
    static constexpr std::array<std::size_t, 3> groupSizes{8, 32, 128};
    // The most path text (each path counted with 3 more bytes) in one group.
    static constexpr std::size_t groupPathBudget = 131'072;

    // Throws Refusal.
    FetchScript(std::vector<RemoteFetchRequest> requests, const std::string &runtimeFolder,
                RemoteConnectReport::StatDialect stat, std::string startMark);

    static std::vector<std::vector<std::size_t>>
    groups(const std::vector<RemoteFetchRequest> &requests);

    RemoteScript script;
    std::vector<RemoteFetchRequest> requests;
    std::string stagingPrefix;

    bool operator==(const FetchScript &) const = default;
};

} // namespace corvane::core
