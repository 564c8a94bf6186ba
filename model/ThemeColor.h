#pragma once

#include "model/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// An sRGB colour of a terminal theme, with the contrast arithmetic that editors, previews and
// shell shades derive their colours with.
struct ThemeColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static const ThemeColor white;
    static const ThemeColor black;

    // Three or six hexadecimal digits in either case, with at most one leading "#" and with
    // surrounding white space; absent for anything else.
    static std::optional<ThemeColor> fromHex(std::string_view text);

    // "#RRGGBB" in upper case.
    std::string description() const;
    std::string hex() const { return description(); }

    // WCAG 2.0 relative luminance, 0 to 1.
    double relativeLuminance() const;
    // 1 to 21, the same in both directions.
    double contrastRatio(const ThemeColor &other) const;
    // The fraction (clamped to 0...1) of the way towards the other colour, each component
    // rounded half away from zero.
    ThemeColor blended(double fraction, const ThemeColor &other) const;
    // (largest component - smallest component) / 255.
    double chroma() const;
    // This colour moved in steps of 5 % towards white or black, whichever contrasts more with the
    // background, until it reaches the minimum ratio; the extreme itself after 20 steps.
    ThemeColor withContrast(double minimumRatio, const ThemeColor &background) const;

    bool operator==(const ThemeColor &) const = default;

    Json toJson() const;
    // A text that does not parse fails as corrupted data.
    static ThemeColor fromJson(const Json &value);
};

inline constexpr ThemeColor ThemeColor::white{255, 255, 255};
inline constexpr ThemeColor ThemeColor::black{0, 0, 0};

} // namespace corvane

template <> struct std::hash<corvane::ThemeColor> {
    std::size_t operator()(const corvane::ThemeColor &color) const noexcept;
};
