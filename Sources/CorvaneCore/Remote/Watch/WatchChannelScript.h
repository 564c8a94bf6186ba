#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// One kind of agent file the watch program lists.
struct RemoteWatchPattern {
    enum class Kind { appendOnly, small, whole };
    std::string root;
    std::string folder;
    std::int64_t depth = 1;
    std::string name;
    Kind kind = Kind::appendOnly;

    // The root, or the root and the folder below it.
    std::string directory() const;
    bool operator==(const RemoteWatchPattern &) const = default;
};

// The fixed texts of the watch program that the generated parts are put around: the shell
// body with its tick loop (holding the word CV_STAT_WATCHED once), the reducer's awk program
// and the Linux process reader's awk program.
struct WatchProgramTexts {
    std::string body;
    std::string reducer;
    std::string linuxAgents;

    // The texts this program ships with.
    static const WatchProgramTexts &standard();
};

// The watch program of one channel.
struct WatchChannelScript {
    enum class ProcessDialect { linux, darwin };

    struct Parameters {
        ProcessDialect processes = ProcessDialect::linux;
        bool findIsGNU = true;
        RemoteConnectReport::StatDialect stat = RemoteConnectReport::StatDialect::gnu;
        std::string awk = "awk";
        bool prefersMawk = true;
        std::optional<std::string> tmux;
        std::string runtimeFolder;
        std::vector<RemoteWatchPattern> patterns;
        std::optional<std::string> transcripts;
        std::int64_t transcriptDepth = 2;
        std::optional<std::string> codexSessions;
        std::optional<std::string> codexLocks;
        double interval = 2;
        std::int64_t fullListingEvery = 30;
        std::string procRoot = "/proc";
        std::uint64_t listsSince = 0;
        bool operator==(const Parameters &) const = default;
    };

    class Refusal : public std::exception {
    public:
        enum class Kind { pattern, linuxNeedsGNUFind, unknownStat, interval, startMark };
        static Refusal pattern(std::string text) { return {Kind::pattern, std::move(text)}; }
        static Refusal linuxNeedsGNUFind() {
            return {Kind::linuxNeedsGNUFind, "on Linux the watch channel needs GNU find"};
        }
        static Refusal unknownStat() {
            return {Kind::unknownStat, "the computer's stat is neither GNU's nor BSD's"};
        }
        static Refusal interval() {
            return {Kind::interval, "the tick must be a positive number of seconds"};
        }
        static Refusal startMark() {
            return {Kind::startMark,
                    "the watch channel's start mark may hold only letters, digits and _"};
        }
        const char *what() const noexcept override { return description_.c_str(); }
        bool operator==(const Refusal &other) const {
            return kind_ == other.kind_ && description_ == other.description_;
        }

    private:
        Refusal(Kind kind, std::string description)
            : kind_(kind), description_(std::move(description)) {}
        Kind kind_;
        std::string description_;
    };

    // Throws Refusal. The start mark goes into an awk pattern on the machine, so it may hold
    // only ASCII letters, digits and "_".
    WatchChannelScript(const Parameters &parameters, bool once, std::string startMark,
                       const WatchProgramTexts &texts);

    // The generated shell functions, each with its own lines.
    static std::string smallPatterns(const std::vector<RemoteWatchPattern> &patterns);
    static std::string rootPatterns(const std::vector<RemoteWatchPattern> &patterns);
    static std::string fullListing(const Parameters &parameters);
    static std::string transcriptOf(std::int64_t depth);
    static std::string listFilesCommand(const Parameters &parameters);
    static std::string listDirsCommand(const Parameters &parameters);
    static std::string watchedLook(const Parameters &parameters);
    static std::string launcher();
    // A backslash before every "*", "?", "[", "]" and backslash, for find's -path.
    static std::string escapedForFind(std::string_view text);

    RemoteScript script;
    bool isOnce = false;
    bool operator==(const WatchChannelScript &) const = default;
};

} // namespace corvane::core
