#pragma once

#include "model/Hashing.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// A project's files for Open File: paths relative to the listed folder, in the order found.
struct ProjectFileListing {
    std::vector<std::string> paths;
    // The list holds every file the listing method found.
    bool isComplete = true;
    // A sentence for the user about an incomplete list; set exactly when it is incomplete.
    std::optional<std::string> notice;

    bool operator==(const ProjectFileListing &) const = default;
};

} // namespace corvane::core

template <> struct std::hash<corvane::core::ProjectFileListing> {
    std::size_t operator()(const corvane::core::ProjectFileListing &listing) const noexcept {
        std::size_t seed = corvane::hashValues(listing.isComplete, listing.notice);
        for (const auto &path : listing.paths)
            corvane::hashCombine(seed, path);
        return seed;
    }
};
