#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>
#include <system_error>

namespace corvane::ui::SettingsResetAlert {

// What the first window says, once, when the settings file held no settings at start: that the
// settings were reset, and where the old file is kept.
AlertSpec spec(const std::filesystem::path &settingsFile, const std::filesystem::path &kept);
// The same when the file could not be moved aside either: it is left as it was, no setting
// changed in this run is saved, and the alert says why and what to do.
AlertSpec unsavedSpec(const std::filesystem::path &settingsFile, std::error_code cause);

} // namespace corvane::ui::SettingsResetAlert
