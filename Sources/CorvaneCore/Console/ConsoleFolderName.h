#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// The judgement of a name given with "new folder", before anything is made. Pure.
namespace ConsoleFolderName {

// The most characters (grapheme clusters) a new folder's name may have.
inline constexpr std::size_t characterLimit = 64;

// Why a name is refused; the first reason found counts.
struct Refusal {
    enum class Kind { empty, slash, leadingDot, controlCharacter, tooLong };
    Kind kind;
    // The name's length in characters, for tooLong.
    std::size_t length = 0;

    // The reply that the phone gets instead of a new folder.
    std::string reply() const;
    bool operator==(const Refusal &) const = default;
};

// Nothing when the name is acceptable.
std::optional<Refusal> refusal(std::string_view name);

} // namespace ConsoleFolderName
} // namespace corvane::core
