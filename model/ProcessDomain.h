#pragma once

#include <optional>
#include <string>

namespace corvane {

// The process space of a provider context: this computer, or a remote computer with the
// process-id domain from its latest connect report.
struct ProcessDomain {
    enum class Kind { thisMac, machine };

    Kind kind = Kind::thisMac;
    std::optional<std::string> expected;

    static ProcessDomain thisMac() { return {}; }
    static ProcessDomain machine(std::optional<std::string> expected) {
        return {Kind::machine, std::move(expected)};
    }

    bool isThisMac() const { return kind == Kind::thisMac; }

    bool operator==(const ProcessDomain&) const = default;
};

} // namespace corvane
