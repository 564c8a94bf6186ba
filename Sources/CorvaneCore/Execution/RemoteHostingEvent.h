#pragma once

#include "CorvaneCore/Execution/HostedSurvey.h"
#include "model/MachineID.h"
#include "model/Stream.h"
#include "model/StreamBroadcast.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace corvane::core {

// What the session runner learns of the hosting on machines.
struct RemoteHostingEvent {
    enum class Kind {
        // A connect adopted what the machine holds.
        adopted,
        // The machine delivered its first hosting tick on a connection before it had ever
        // answered completely.
        answered,
    };

    static RemoteHostingEvent adopted(MachineID machine, HostedSurvey survey) {
        return {Kind::adopted, std::move(machine), std::move(survey), false};
    }
    static RemoteHostingEvent answered(MachineID machine, bool listedCompletely) {
        return {Kind::answered, std::move(machine), {}, listedCompletely};
    }

    Kind kind;
    MachineID machine;
    // For `adopted`.
    HostedSurvey survey;
    // For `answered`: whether the connect's listing of the machine's tmux was complete.
    bool listedCompletely = false;

    bool operator==(const RemoteHostingEvent &) const = default;
};

// Hands remote-hosting events to every current subscriber, without bound. Any thread.
class RemoteEventHub {
public:
    Stream<RemoteHostingEvent> subscribe() { return broadcast_.subscribe(); }
    void post(const RemoteHostingEvent &event) { broadcast_.send(event); }

private:
    StreamBroadcast<RemoteHostingEvent> broadcast_;
};

} // namespace corvane::core
