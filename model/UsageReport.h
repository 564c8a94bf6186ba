#pragma once

#include "model/Calendar.h"
#include "model/RawValueEnum.h"
#include "model/UsageWeek.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The named values sent with update checks and shown to the user before they go. Every value is
// held to a closed set or a narrow pattern: never a path, a name, a session, a file or an exact
// count.
struct UsageReport {
    struct Parameter {
        std::string key;
        std::string value;
        std::string displayKey;
        std::string displayValue;
        bool operator==(const Parameter &) const = default;
    };

    enum class Architecture { arm64, x86_64 };
    enum class Purpose { check, preview };

    struct Inputs {
        std::int64_t osMajor = 0;
        Architecture architecture = Architecture::x86_64;
        bool firstCheck = false;
        bool sharing = false;
        bool checksAutomatically = false;
        UsageWeek week;
        std::string installed;
        bool phone = false;
        Date now;
        Calendar calendar = Calendar::current();
    };

    static constexpr double week = 604800;
    static constexpr std::array<std::string_view, 16> detailKeys{
        "report", "installed", "days",   "started",  "resumed", "claude", "codex", "remote",
        "phone",  "editor",    "shells", "overview", "files",   "notice", "tmux",  "unclean"};

    std::vector<Parameter> everyCheck;
    std::optional<std::vector<Parameter>> details;

    // The list that goes with a check: every-check parameters, then the details.
    std::vector<Parameter> parameters() const;

    static UsageReport make(const Inputs &inputs, Purpose purpose);
    static bool isDue(bool sharing, bool checksAutomatically, const UsageWeek &week, Date now);
    static bool isWellFormed(const Parameter &parameter);
    static std::string sessions(std::int64_t count);
    static std::string unclean(std::int64_t count);
    // "2.1.14 (Claude Code)" gives "2.1"; absent without a major and minor number.
    static std::optional<std::string> minorVersion(std::string_view version);

    // The operating system's major version from the kernel release ("6.1.0-18-amd64" gives 6),
    // 0 when it names none.
    static std::int64_t osMajor(std::string_view kernelRelease);
    // The architecture from the machine name uname reports ("x86_64", "aarch64", "arm64").
    static std::optional<Architecture> architecture(std::string_view machine);

    bool operator==(const UsageReport &) const = default;
};

template <> struct RawValues<UsageReport::Architecture> {
    static constexpr std::string_view typeName = "Architecture";
    static constexpr std::array table{
        std::pair{UsageReport::Architecture::arm64, "arm64"},
        std::pair{UsageReport::Architecture::x86_64, "x86_64"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::UsageReport::Parameter> {
    std::size_t operator()(const corvane::UsageReport::Parameter &parameter) const noexcept;
};
