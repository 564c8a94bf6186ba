#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <filesystem>
#include <system_error>

namespace corvane::ui::SupportFolderAlert {

// What a start says when nothing can be written in the support folder, so that no instance can
// run: the folder, the cause in plain words and the system's own, what to do about it, "Quit".
AlertSpec spec(const std::filesystem::path &folder, std::error_code cause);

} // namespace corvane::ui::SupportFolderAlert
