#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>
#include <system_error>

namespace corvane::ui::ReadOnlyIndexAlert {

// What the first window says, once, when the index file can only be read: that new sessions
// are not recorded, why, and what to do.
AlertSpec spec(const std::filesystem::path &index, std::error_code cause);

} // namespace corvane::ui::ReadOnlyIndexAlert
