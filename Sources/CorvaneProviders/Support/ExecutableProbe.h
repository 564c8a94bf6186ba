#pragma once

#include "model/ProviderAvailability.h"
#include "model/ProviderCapabilities.h"
#include "model/ProviderContext.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::providers::ExecutableProbe {

// How long the version and help runs may take.
inline constexpr std::chrono::seconds probeTimeout{20};
// The most output kept of each run; a marker beyond it is not seen.
inline constexpr std::int64_t probeOutputLimit = 16 * 1024 * 1024;

// A capability that the agent has when its help text mentions the marker.
struct ProbedCapability {
    std::string marker;
    ProviderCapabilities capability;
};

// The program to run: the user's chosen program when there is one and it exists (the search
// path is then never consulted), else the first one of that name along the search path.
std::optional<std::filesystem::path> resolve(std::string_view name, const ProviderContext &context);

// The first program of that name along the context's PATH that the file system can describe.
std::optional<std::filesystem::path> onPath(std::string_view name, const ProviderContext &context);

// Finds the program and runs it with "--version" and "--help" at once, through the context's
// command runner. Never throws: a program that does not answer or exits with a failure is
// unusable, with one line saying why. A program without a recognisable version is still
// installed. Each probed capability is granted when its marker occurs anywhere in the help
// text (standard output, then standard error); the asserted ones are always granted.
ProviderAvailability availability(std::string_view name, const ProviderContext &context,
                                  const std::vector<ProbedCapability> &probing,
                                  ProviderCapabilities asserting);

// The first "1.2.3"-like version in the text, with whatever letters, digits, ".", "+" and "-"
// follow it ("0.46.0-alpha.3"); absent without three dot-separated numbers.
std::optional<std::string> version(std::string_view text);

} // namespace corvane::providers::ExecutableProbe
