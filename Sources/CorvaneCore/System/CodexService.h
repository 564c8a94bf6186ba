#pragma once

#include "model/ProcessInspecting.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// Recognises Codex's shared background service among agent processes.
namespace CodexService {

// Whether the argument list (program first) is the service's: codex (or codex.js behind its
// interpreter) among the first two arguments, followed by "app-server".
bool isService(const std::vector<std::string> &arguments);
// Whether a component of the path is exactly "app-server-daemon".
bool isServiceExecutablePath(const std::string &path);
std::set<std::int32_t> services(const std::set<std::int32_t> &pids, ProcessInspecting &inspector);
bool isService(std::int32_t pid, ProcessInspecting &inspector);

} // namespace CodexService

} // namespace corvane::core
