#pragma once

#include <map>
#include <set>
#include <string>

namespace corvane::core {

// Variable name to value, as a launched process gets them.
using LaunchVariables = std::map<std::string, std::string>;

// The environment every launched process gets: `captured` with `overrides` laid over it, the
// terminal identity and the application's marker set, and inherited tmux, terminal and agent
// markers removed.
LaunchVariables launchEnvironment(const LaunchVariables &captured,
                                  const LaunchVariables &overrides);

// The variables an agent sets for its own children, which no launched process may inherit.
const std::set<std::string> &inheritedAgentMarkers();

} // namespace corvane::core
