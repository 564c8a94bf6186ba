#pragma once

#include "model/Command.h"

#include <string>
#include <variant>

namespace corvane {

// How the installed agent program is brought up to date: a command to run, or a sentence for the
// user saying why the system cannot update this installation.
struct InstallationUpdate {
    struct Run {
        Command command;
        bool operator==(const Run &) const = default;
    };
    struct Refused {
        std::string reason;
        bool operator==(const Refused &) const = default;
    };

    std::variant<Run, Refused> value;

    static InstallationUpdate run(Command command) { return {Run{std::move(command)}}; }
    static InstallationUpdate refused(std::string reason) { return {Refused{std::move(reason)}}; }

    bool operator==(const InstallationUpdate &) const = default;
};

} // namespace corvane
