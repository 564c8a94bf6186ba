#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace corvane::ui::ReadOnlyIndexAlert {

// What the first window says, once, when the index file or a log beside it can only be read:
// that new sessions are not recorded, why, and what to do with which of its files.
AlertSpec spec(const std::filesystem::path &index, std::error_code cause,
               const std::vector<std::filesystem::path> &unwritable);

} // namespace corvane::ui::ReadOnlyIndexAlert
