#pragma once

#include "CorvaneCore/Remote/Hosting/HostedPane.h"
#include "model/Stream.h"
#include "model/StreamBroadcast.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// What one watch tick of a machine says about the sessions hosted there.
struct HostingTick {
    // Every pane of the application's tmux there, by session; empty: no session or no server.
    std::map<std::string, std::vector<HostedPane>> panes;
    // Launch folder name (the lower-case execution identity) to the pid in its "pid" file.
    std::map<std::string, std::int32_t> pidFiles;
    // The start text of each pid-file process that the tick's agent section reported.
    std::map<std::int32_t, std::string> starts;
    // The start text of every process the agent section reported ("" when it had none).
    std::optional<std::map<std::int32_t, std::string>> agents;
    // The application's folder there is gone: what the tick misses may have gone with it.
    bool runtimeFolderGone = false;

    // From one tick's tables: `panes` by session with each pane's session, pid, isDead,
    // deadStatus and deadSignal; `pidFiles`; `agents` by pid with `startTicks` (written in
    // decimal) or else `startedAtText`.
    template <typename Tables> static HostingTick fromTables(const Tables &tables);

    bool operator==(const HostingTick &) const = default;
};

// Hands hosting ticks to every current subscriber; a subscriber that falls behind keeps only
// the newest ticks. Any thread.
class HostingTickCast {
public:
    static constexpr std::size_t kept = 16;

    Stream<HostingTick> stream() { return broadcast_.subscribe(); }
    void send(const HostingTick &tick) { broadcast_.send(tick); }

private:
    StreamBroadcast<HostingTick> broadcast_{kept};
};

template <typename Tables> HostingTick HostingTick::fromTables(const Tables &tables) {
    auto startText = [](const auto &agent) -> std::optional<std::string> {
        if (agent.startTicks)
            return std::to_string(*agent.startTicks);
        if (agent.startedAtText)
            return std::string(*agent.startedAtText);
        return std::nullopt;
    };
    HostingTick tick;
    for (const auto &[session, panes] : tables.panes) {
        auto &list = tick.panes[session];
        for (const auto &pane : panes)
            list.push_back(
                HostedPane{pane.session, pane.pid, pane.isDead, pane.deadStatus, pane.deadSignal});
    }
    for (const auto &[folder, pid] : tables.pidFiles)
        tick.pidFiles[folder] = pid;
    std::map<std::int32_t, std::string> agents;
    for (const auto &[pid, agent] : tables.agents)
        agents[pid] = startText(agent).value_or("");
    for (const auto &[folder, pid] : tick.pidFiles) {
        auto agent = tables.agents.find(pid);
        if (agent == tables.agents.end())
            continue;
        if (auto start = startText(agent->second))
            tick.starts[pid] = *start;
    }
    tick.agents = std::move(agents);
    return tick;
}

} // namespace corvane::core
