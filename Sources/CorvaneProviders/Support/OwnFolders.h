#pragma once

#include "model/ProviderContext.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::providers {

// Whether the folder is one in which the application runs agents for its own ends (or lies
// inside one); conversations found there are the application's own. False for no folder.
bool isOwnFolder(const ProviderContext &context,
                 const std::optional<std::filesystem::path> &folder);

// The form in which the providers compare two paths: "." and ".." folded away, a leading
// "/private" dropped before "var", "tmp" or "etc", and everything in lower case. Symbolic
// links are not followed and the file system is not asked.
std::string comparablePath(const std::filesystem::path &url);

} // namespace corvane::providers
