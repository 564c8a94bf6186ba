#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>

namespace corvane::ui::IndexDiskFullAlert {

// What the window in front says, once each time the index's disk fills while Corvane runs: that
// new sessions are not recorded, in the words the start-up uses for a full disk, and that
// recording goes on by itself once there is space.
AlertSpec spec(const std::filesystem::path &index);

} // namespace corvane::ui::IndexDiskFullAlert
