#pragma once

#include "CorvaneCore/Remote/MachineContracts.h"

#include "model/MachineID.h"
#include "model/Stream.h"

#include <vector>

namespace corvane::core {
class MachineService;
}

namespace corvane::ui {

// What the machines model needs of the remote machines service: its statuses, the news that
// this computer woke, and removing a computer. The calls may block; the model makes them off
// the main thread.
class MachineServicePort {
public:
    virtual ~MachineServicePort() = default;

    // Complete lists of every computer's status; a reader that falls behind sees the newest.
    virtual Stream<std::vector<core::MachineStatus>> statuses() = 0;
    virtual void systemDidWake() = 0;
    // Throws what the service throws (an unknown computer, sessions still running).
    virtual void remove(const MachineID &machine, bool stoppingSessions) = 0;
};

// The port over the application's remote machines service.
class MachineServiceAdapter final : public MachineServicePort {
public:
    explicit MachineServiceAdapter(core::MachineService &service) : service_(service) {}

    Stream<std::vector<core::MachineStatus>> statuses() override;
    void systemDidWake() override;
    void remove(const MachineID &machine, bool stoppingSessions) override;

private:
    core::MachineService &service_;
};

} // namespace corvane::ui
