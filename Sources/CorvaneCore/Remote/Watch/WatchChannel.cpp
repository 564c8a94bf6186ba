/*
 * Works out how the watch script is to run for a connected session and how fast it should tick.
 * parameters() turns the connect report and the mirrored roots into the script's settings, and
 * parser() makes the reader that matches a script. agentsAreLive judges parsed tables with the
 * lock folders that codexLockFolders derives from the same roots, and Pace::noteTick turns such
 * verdicts into a fast or slow interval.
 */
#include "CorvaneCore/Remote/Watch/WatchChannel.h"

#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"
#include "CorvaneCore/System/CodexService.h"

#include <algorithm>
#include <cmath>

namespace corvane::core::WatchChannel {

namespace {

constexpr double shortestInterval = 0.05;

// "/" and the path's components: empty, "." and ".." parts are dropped, never followed.
std::string normalisedRoot(const std::string &path) {
    // parameters() and codexLockFolders() both build paths from this form, so the script's lock
    // folder and the prefix tested in agentsAreLive agree as text.
    std::string normalised;
    for (const std::string &component : MirrorPath::components(path)) {
        normalised += "/" + component;
    }
    return normalised.empty() ? "/" : normalised;
}

// The root folder is a case of its own, since joining would otherwise give "//sessions".
std::string below(const std::string &root, const std::string &name) {
    return root == "/" ? "/" + name : root + "/" + name;
}

RemoteWatchPattern::Kind patternKind(StoragePattern::Kind kind) {
    // Without a default, compilers can warn when a kind is added; a value not listed here falls
    // through to appendOnly.
    switch (kind) {
    case StoragePattern::Kind::small:
        return RemoteWatchPattern::Kind::small;
    case StoragePattern::Kind::whole:
        return RemoteWatchPattern::Kind::whole;
    case StoragePattern::Kind::appendOnly:
        break;
    }
    return RemoteWatchPattern::Kind::appendOnly;
}

} // namespace

// One of the three reasons is enough for the fast interval; slow needs all of them to be false.
double Pace::interval() const {
    return hostsSessions || agentsLive || watchesFiles ? fast : slow;
}

void Pace::noteTick(const RemoteWatchTick &tick, bool agentsAreLive) {
    // An incomplete process list can't show that agents are gone or present, so such a tick
    // neither counts as quiet nor breaks a quiet run.
    if (!tick.processesAreComplete()) {
        return;
    }
    if (agentsAreLive) {
        agentsLive = true;
        // One live tick starts the count again, so the pace slows only after calmTicks complete
        // ticks in a row without live agents. Speeding up takes a single tick.
        quietTicks = 0;
    } else if (agentsLive && ++quietTicks >= calmTicks) {
        agentsLive = false;
        quietTicks = 0;
    }
}

std::int64_t fullListingEvery(double intervalSeconds) {
    // Written as a negation so that NaN, which fails every comparison, also ends here with the
    // short intervals.
    if (!(intervalSeconds >= 1.0)) {
        return 5;
    }
    // Aims at a full listing about every 30 seconds, within 5 to 15 ticks: an interval of 4 gives
    // 7.5, rounded up to 8; 1 gives 30, cut to 15; 10 gives 3, raised to 5.
    const double ticks = std::ceil(30.0 / intervalSeconds);
    return static_cast<std::int64_t>(std::clamp(ticks, 5.0, 15.0));
}

WatchChannelScript::Parameters parameters(const MirrorSession &session, double intervalSeconds,
                                          std::uint64_t listsSince) {
    const RemoteConnectReport &report = session.report;
    WatchChannelScript::Parameters parameters;
    switch (report.system.kind) {
    case RemoteConnectReport::System::Kind::linux:
        parameters.processes = WatchChannelScript::ProcessDialect::linux;
        break;
    case RemoteConnectReport::System::Kind::darwin:
        parameters.processes = WatchChannelScript::ProcessDialect::darwin;
        break;
    case RemoteConnectReport::System::Kind::unsupported:
        // No process dialect fits such a system, so the caller gets a refusal with its name
        // instead of parameters.
        throw Refusal::unsupportedSystem(report.system.name);
    }
    parameters.findIsGNU = report.userland == RemoteConnectReport::Userland::gnu;
    parameters.stat = report.stat;
    parameters.awk = report.awkPath.value_or("awk");
    parameters.prefersMawk = true;
    if (const auto tmux = report.toolPaths.find("tmux"); tmux != report.toolPaths.end()) {
        parameters.tmux = tmux->second;
    }
    // Only a folder the connect made and found ours: its absence later means it was removed.
    if (report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::ready)
        parameters.runtimeFolder = report.runtimeFolder.value_or("");
    for (const MirroredRoot &mirrored : session.roots) {
        const std::string root = normalisedRoot(mirrored.path);
        for (const StoragePattern &pattern : mirrored.patterns) {
            // Each pattern carries its own root, so the patterns of all roots can share one flat
            // list.
            parameters.patterns.push_back({root, pattern.folder(), pattern.depth(), pattern.name(),
                                           patternKind(pattern.kind())});
        }
        if (mirrored.provider == ProviderID::codex) {
            parameters.codexSessions = below(root, "sessions");
            parameters.codexLocks = below(root, "thread-writer-locks");
        } else {
            parameters.transcripts = below(root, "projects");
        }
    }
    parameters.transcriptDepth = 2;
    // NaN is handled apart because std::max would return it when it is the first argument. Zero
    // and negative intervals are raised to the shortest one.
    parameters.interval = std::isnan(intervalSeconds) ? shortestInterval
                                                      : std::max(intervalSeconds, shortestInterval);
    // The raw interval gives the same result as the raised one, since both lie below 1 or are NaN
    // and yield 5.
    parameters.fullListingEvery = fullListingEvery(intervalSeconds);
    parameters.procRoot = "/proc";
    parameters.listsSince = listsSince;
    return parameters;
}

// The start mark belongs to one script, so its output has to be read by a parser made from that
// same script.
RemoteWatchRecordParser parser(const WatchChannelScript &script) {
    return RemoteWatchRecordParser(script.script.startMark);
}

bool agentsAreLive(const RemoteWatchTables &tables, const std::set<std::string> &codexLocks) {
    for (const auto &[pid, agent] : tables.agents) {
        const auto words = RemoteProcessSnapshot::argumentWords(agent);
        // An agent whose arguments can't be split into words counts as live, as does one that is
        // not the service. Only a recognised service has to prove itself by an open lock.
        if (!words || !CodexService::isService(*words)) {
            return true;
        }
        const auto open = tables.openFiles.find(pid);
        if (open == tables.openFiles.end()) {
            continue;
        }
        for (const std::string &file : open->second) {
            const bool isLock = file.ends_with(".lock");
            const bool inFolder =
                std::any_of(codexLocks.begin(), codexLocks.end(), [&](const std::string &folder) {
                    // The added slash keeps a sibling out: "/a/locks-old/x.lock" does not lie in
                    // "/a/locks".
                    return file.starts_with(folder + "/");
                });
            if (isLock && inFolder) {
                return true;
            }
        }
    }
    return false;
}

std::set<std::string> codexLockFolders(const std::optional<MirrorSession> &session) {
    std::set<std::string> folders;
    // Without a session the set is empty, and agentsAreLive then finds no lock that would make a
    // service count as live.
    if (!session) {
        return folders;
    }
    for (const MirroredRoot &root : session->roots) {
        if (root.provider == ProviderID::codex) {
            folders.insert(below(normalisedRoot(root.path), "thread-writer-locks"));
        }
    }
    return folders;
}

} // namespace corvane::core::WatchChannel
