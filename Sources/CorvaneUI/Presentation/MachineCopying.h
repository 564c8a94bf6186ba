#pragma once

#include "model/MachineID.h"

#include <string>

namespace corvane::ui {

// How far the first copy of a connected computer's transcripts to this computer has come.
struct MachineCopying {
    MachineID machine;
    std::string name;
    int done = 0;
    int total = 0;

    // "Copying <name>'s sessions…", with "<done> of <total>" once the total is known.
    std::string line() const;

    bool operator==(const MachineCopying &) const = default;
};

} // namespace corvane::ui
