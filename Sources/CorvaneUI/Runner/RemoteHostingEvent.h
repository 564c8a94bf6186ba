#pragma once

#include "CorvaneCore/HostedSurvey.h"
#include "model/MachineID.h"

namespace corvane::ui {

// What the remote half of the process manager tells the runner about a computer's hosting.
struct RemoteHostingEvent {
    enum class Kind {
        // The computer connected, and the application's tmux there was read and taken back.
        adopted,
        // The computer's hosting answered on this connection; `listedCompletely` tells whether
        // its hosted panes were all listed.
        answered
    };

    Kind kind = Kind::answered;
    MachineID machine;
    core::HostedSurvey survey;
    bool listedCompletely = false;

    static RemoteHostingEvent adopted(MachineID machine, core::HostedSurvey survey) {
        return {Kind::adopted, std::move(machine), std::move(survey), false};
    }
    static RemoteHostingEvent answered(MachineID machine, bool listedCompletely) {
        return {Kind::answered, std::move(machine), {}, listedCompletely};
    }

    bool operator==(const RemoteHostingEvent &) const = default;
};

} // namespace corvane::ui
