#pragma once

#include "CorvaneCore/Remote/Mirror/MirrorState.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// Matches canonical remote paths against the mirrored roots and their patterns.
struct MirrorLayout {
    struct Match {
        MirrorState::Root root;
        MirrorState::Pattern pattern;
        bool operator==(const Match &) const = default;
    };

    std::vector<MirrorState::Root> roots;

    // The first root, in order, with a pattern that the path fits.
    std::optional<Match> match(const std::string &path) const;
    // Whether mirrored files can lie in or below the folder.
    bool mayContain(const std::string &folder) const;
};

} // namespace corvane::core
