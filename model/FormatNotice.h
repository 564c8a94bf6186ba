#pragma once

#include "model/Date.h"
#include "model/JsonFwd.h"
#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/ProviderInstance.h"
#include "model/RawValueEnum.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// An agent on some computer now writes something the application can no longer fully read.
// Kept between launches in its JSON form.
struct FormatNotice {
    // Which of the agent's data stopped matching.
    enum class Source {
        // The register of running sessions.
        register_,
        transcripts,
        // The plan-usage check.
        usageCheck,
    };

    ProviderID provider = ProviderID::claudeCode;
    // Absent for this computer.
    std::optional<MachineID> machine;
    Source source = Source::register_;
    // The agent version the problem was seen with.
    std::optional<std::string> version;
    // The agent version installed on that computer.
    std::optional<std::string> installedVersion;
    // What did not match, in words.
    std::string problem;
    Date seenAt;
    // The application build that saw it.
    std::optional<std::string> corvaneBuild;

    FormatNotice(const ProviderInstance &instance, Source source,
                 std::optional<std::string> version, std::optional<std::string> installedVersion,
                 std::string problem, Date seenAt, std::optional<std::string> corvaneBuild);

    ProviderInstance instance() const { return {machine, provider}; }
    // "<instance>.<source>": one notice per agent, computer and source, whatever it says.
    std::string id() const;
    // `version`, else `installedVersion`.
    std::optional<std::string> shownVersion() const { return version ? version : installedVersion; }
    // The agent's name, with the shown version after a blank when there is one.
    std::string cli() const;
    // What the person loses while the notice stands.
    std::string_view consequence() const;

    bool operator==(const FormatNotice &other) const;

    Json toJson() const;
    static FormatNotice fromJson(const Json &value);
};

// "register" is a reserved word in C++, so the case carries an underscore; its raw value does
// not.
template <> struct RawValues<FormatNotice::Source> {
    static constexpr std::string_view typeName = "Source";
    static constexpr std::array table{
        std::pair{FormatNotice::Source::register_, "register"},
        std::pair{FormatNotice::Source::transcripts, "transcripts"},
        std::pair{FormatNotice::Source::usageCheck, "usageCheck"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::FormatNotice> {
    std::size_t operator()(const corvane::FormatNotice &notice) const noexcept;
};
