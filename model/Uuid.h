#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A 128-bit UUID. Written in lower case in texts and on the wire; read back in either case.
class Uuid {
public:
    using Storage = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    explicit constexpr Uuid(const Storage &bytes) : bytes_(bytes) {}

    // A fresh version-4 UUID from the system's random source.
    static Uuid random();
    // Reads the 36-character 8-4-4-4-12 form in either case; absent for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    const Storage &bytes() const { return bytes_; }
    std::string lowercaseText() const;
    std::string uppercaseText() const;

    bool operator==(const Uuid &) const = default;
    auto operator<=>(const Uuid &) const = default;

private:
    Storage bytes_{};
};

} // namespace corvane

template <> struct std::hash<corvane::Uuid> {
    std::size_t operator()(const corvane::Uuid &uuid) const noexcept;
};
