#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>

namespace corvane::core {

// What the owner of a machine's watch channel needs around its script: the parameters for a
// machine, the record parser, and how fast the channel ticks.
namespace WatchChannel {

class Refusal : public std::exception {
public:
    enum class Kind { unsupportedSystem, script };
    static Refusal unsupportedSystem(const std::string &name) {
        return {Kind::unsupportedSystem, name + " is not a system the watch channel reads"};
    }
    static Refusal script(const WatchChannelScript::Refusal &refusal) {
        return {Kind::script, refusal.what()};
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

// How fast the channel ticks: fast while anything needs watching closely, slow otherwise.
struct Pace {
    double fast = 2;
    double slow = 10;
    std::int64_t calmTicks = 3;
    bool hostsSessions = false;
    // A new mirror watches fast until it has seen the machine calm.
    bool agentsLive = true;
    bool watchesFiles = false;
    std::int64_t quietTicks = 0;

    double interval() const;
    // After a tick: counts calm ticks towards slowing down. A tick whose process sections
    // failed says nothing about the agents and leaves the pace as it was.
    void noteTick(const RemoteWatchTick &tick, bool agentsAreLive);
    bool operator==(const Pace &) const = default;
};

// About one full listing every 30 seconds, never more often than every 5 ticks nor less often
// than every 15.
std::int64_t fullListingEvery(double intervalSeconds);

// Throws Refusal for a system the program cannot read.
WatchChannelScript::Parameters parameters(const MirrorSession &session, double intervalSeconds,
                                          std::uint64_t listsSince);

RemoteWatchRecordParser parser(const WatchChannelScript &script);

// Whether an agent on the machine is at work: any agent but Codex's background service, or the
// service while it holds a thread's lock under one of the folders.
bool agentsAreLive(const RemoteWatchTables &tables, const std::set<std::string> &codexLocks);

// The thread-writer lock folders of every mirrored Codex root.
std::set<std::string> codexLockFolders(const std::optional<MirrorSession> &session);

} // namespace WatchChannel

} // namespace corvane::core
