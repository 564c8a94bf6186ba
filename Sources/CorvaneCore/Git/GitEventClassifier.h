#pragma once

#include "model/GitStatus.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane::core {

// What one changed path of a worktree calls for. Knows the worktree's three folders (as path
// keys) and the references its upstream branch lives in; never touches the disk.
struct GitEventClassifier {
    // A set of follow-up works.
    struct Targets {
        static constexpr std::uint8_t head = 1;
        static constexpr std::uint8_t changes = 2;
        static constexpr std::uint8_t watchedFolders = 4;
        static constexpr std::uint8_t upstream = 8;

        std::uint8_t rawValue = 0;

        bool contains(std::uint8_t member) const { return (rawValue & member) == member; }
        bool isEmpty() const { return rawValue == 0; }
        void insert(Targets other) { rawValue |= other.rawValue; }
        bool operator==(const Targets &) const = default;
    };

    std::string root;
    std::string gitDirectory;
    std::string commonGitDirectory;
    std::set<std::string> upstreamReferences;

    Targets classify(std::string_view pathKey) const;

    // "refs/remotes/<name>" and "refs/heads/<name>"; nothing without an upstream.
    static std::set<std::string> upstreamReferencesFor(const std::optional<GitUpstream> &upstream);
};

} // namespace corvane::core
