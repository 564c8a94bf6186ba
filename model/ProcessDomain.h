#pragma once

#include "model/Hashing.h"

#include <optional>
#include <string>

namespace corvane {

// The process space of a provider context: this computer, or a remote computer with the
// process-id domain from its latest connect report.
struct ProcessDomain {
    enum class Kind { thisMac, machine };

    Kind kind = Kind::thisMac;
    // Only a machine carries it; absent before the first connection or when the computer
    // reports none, which is not the same as an empty domain.
    std::optional<std::string> expected;

    static ProcessDomain thisMac() { return {}; }
    static ProcessDomain machine(std::optional<std::string> expected) {
        return {Kind::machine, std::move(expected)};
    }

    bool isThisMac() const { return kind == Kind::thisMac; }

    bool operator==(const ProcessDomain &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ProcessDomain> {
    std::size_t operator()(const corvane::ProcessDomain &domain) const noexcept {
        std::size_t seed = 0;
        corvane::hashCombine(seed, static_cast<int>(domain.kind));
        if (!domain.isThisMac())
            corvane::hashCombine(seed, domain.expected);
        return seed;
    }
};
