#pragma once

#include "model/JsonFwd.h"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The identity of a remote computer: 12 lower-case hexadecimal characters derived from the
// identity it reported. This computer has none; an absent machine means this computer.
class MachineID {
public:
    static constexpr std::size_t length = 12;

    // The validating parse: exactly 12 bytes, each 0-9 or a-f.
    static std::optional<MachineID> fromRawValue(std::string_view text);
    // The first 6 bytes of the SHA-256 of the identity's UTF-8 bytes, in hexadecimal.
    static MachineID fromIdentity(std::string_view identity);
    static bool isValid(std::string_view text);

    const std::string &rawValue() const { return rawValue_; }
    const std::string &description() const { return rawValue_; }

    bool operator==(const MachineID &) const = default;
    auto operator<=>(const MachineID &) const = default;

    Json toJson() const;
    // A string that does not parse fails as corrupted data.
    static MachineID fromJson(const Json &value);

private:
    explicit MachineID(std::string rawValue) : rawValue_(std::move(rawValue)) {}
    std::string rawValue_;
};

} // namespace corvane

template <> struct std::hash<corvane::MachineID> {
    std::size_t operator()(const corvane::MachineID &id) const noexcept {
        return std::hash<std::string>{}(id.rawValue());
    }
};
