#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>

namespace corvane::ui::SettingsResetAlert {

// What the first window says, once, when the settings file held no settings at start: that the
// settings were reset, and where the old file is kept.
AlertSpec spec(const std::filesystem::path &settingsFile, const std::filesystem::path &kept);

} // namespace corvane::ui::SettingsResetAlert
