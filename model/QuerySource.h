#pragma once

#include "model/ProviderID.h"
#include "model/RawValueEnum.h"

#include <filesystem>
#include <string>

namespace corvane {

// One file that prompts are read from. The key is unique across providers, kinds and machines:
// the session store keys reading checkpoints and parked prompts by it.
struct QuerySource {
    enum class Kind { sharedHistory, transcript };

    std::string key;
    ProviderID provider = ProviderID::claudeCode;
    Kind kind = Kind::transcript;
    // Where the file lies on the machine the provider reads.
    std::filesystem::path url;

    const std::string &id() const { return key; }

    bool operator==(const QuerySource &) const = default;
};

template <> struct RawValues<QuerySource::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array table{
        std::pair{QuerySource::Kind::sharedHistory, "sharedHistory"},
        std::pair{QuerySource::Kind::transcript, "transcript"},
    };
};

} // namespace corvane

template <> struct std::hash<corvane::QuerySource> {
    std::size_t operator()(const corvane::QuerySource &source) const noexcept;
};
