#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include "CorvaneCore/System/PrivateFolder.h"

#include <filesystem>

namespace corvane::ui::OthersPlaceAlert {

// The places of Corvane's own that decide what it runs as the user.
enum class Place {
    settingsFile,   // names the agents' programs and the phone console's settings
    settingsFolder, // holds the settings file
    dataFolder,     // holds the index, tmux's configuration and the sockets sessions are driven by
};

// What a start says, before any window, when another account could have put one of those places
// in place or written to it: which one, why, and what to do; "Quit".
AlertSpec spec(Place place, const std::filesystem::path &path, core::OthersReach reach);

} // namespace corvane::ui::OthersPlaceAlert
