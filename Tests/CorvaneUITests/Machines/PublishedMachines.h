#pragma once

#include "CorvaneUI/Machines/MachineServicePort.h"

#include <mutex>
#include <vector>

namespace corvane::ui::testing {

// A machines service whose statuses only the test publishes: nothing connects on its own, and
// no folder is found on any computer. Tests derive from it to record or offer more.
class PublishedMachines : public MachineServicePort {
public:
    Stream<std::vector<core::MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<core::MachineStatus>>::make();
        std::lock_guard guard(lock);
        feeds.push_back(continuation);
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}

    void publish(const std::vector<core::MachineStatus> &list) {
        std::lock_guard guard(lock);
        for (auto &feed : feeds)
            feed.yield(list);
    }

    std::mutex lock;
    std::vector<StreamContinuation<std::vector<core::MachineStatus>>> feeds;
};

} // namespace corvane::ui::testing
