/*
 * Parses, prints and compares colours and computes new ones from them. Luminance feeds the
 * contrast ratio, and withContrast repeats blending and measuring until the ratio is high enough.
 * JSON uses the same hex text as description(), so a written colour reads back equal.
 */
#include "model/ThemeColor.h"

#include "model/Bytes.h"
#include "model/Hashing.h"
#include "model/Json.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

double linear(std::uint8_t component) {
    double c = component / 255.0;
    // Undoes the sRGB curve: components up to 10 take the straight part (10 / 255 is about
    // 0.0392), 11 and above the power part.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t mix(std::uint8_t own, std::uint8_t other, double fraction) {
    // std::round rounds halves away from zero, as every derived colour expects.
    double value = fraction * other + (1.0 - fraction) * own;
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

} // namespace

std::optional<ThemeColor> ThemeColor::fromHex(std::string_view text) {
    std::string trimmed = unicode::trimmingWhitespace(text);
    // A view into trimmed, which must therefore live as long as digits is used.
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '#')
        digits.remove_prefix(1);
    int values[6];
    // The length is settled before the loop, which keeps the index within the six slots of values.
    if (digits.size() != 3 && digits.size() != 6)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        values[i] = hexDigit(digits[i]);
        if (values[i] < 0)
            return std::nullopt;
    }
    if (digits.size() == 3) {
        // Times 17 doubles the digit, as F becomes FF: "F80" gives 255, 136, 0.
        return ThemeColor{static_cast<std::uint8_t>(values[0] * 17),
                          static_cast<std::uint8_t>(values[1] * 17),
                          static_cast<std::uint8_t>(values[2] * 17)};
    }
    return ThemeColor{static_cast<std::uint8_t>(values[0] * 16 + values[1]),
                      static_cast<std::uint8_t>(values[2] * 16 + values[3]),
                      static_cast<std::uint8_t>(values[4] * 16 + values[5])};
}

CORVANE_STRING_WARNINGS_OFF
std::string ThemeColor::description() const {
    const std::uint8_t components[] = {red, green, blue};
    return "#" + bytes::hex(components, bytes::HexCase::upper);
}
CORVANE_STRING_WARNINGS_ON

double ThemeColor::relativeLuminance() const {
    return (0.2126 * linear(red) + 0.7152 * linear(green)) + 0.0722 * linear(blue);
}

double ThemeColor::contrastRatio(const ThemeColor &other) const {
    double a = relativeLuminance(), b = other.relativeLuminance();
    // The added 0.05 keeps the divisor above zero for black. White against black gives 1.05 / 0.05
    // = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ThemeColor ThemeColor::blended(double fraction, const ThemeColor &other) const {
    double f = std::clamp(fraction, 0.0, 1.0);
    return {mix(red, other.red, f), mix(green, other.green, f), mix(blue, other.blue, f)};
}

double ThemeColor::chroma() const {
    return (std::max({red, green, blue}) - std::min({red, green, blue})) / 255.0;
}

ThemeColor ThemeColor::withContrast(double minimumRatio, const ThemeColor &background) const {
    // A tie goes to white. On a white background, black has 21 against 1, so the colour is
    // darkened.
    const ThemeColor &extreme =
        background.contrastRatio(black) <= background.contrastRatio(white) ? white : black;
    double t = 0;
    ThemeColor candidate = *this;
    // A colour that already meets the ratio is returned unchanged. Repeated adding of 0.05 may not
    // land exactly on 1, so the step is capped there.
    while (t < 1 && candidate.contrastRatio(background) < minimumRatio) {
        t += 0.05;
        // Always from the original colour, so that rounding does not accumulate.
        candidate = blended(std::min(t, 1.0), extreme);
    }
    return candidate;
}

ThemeColor ThemeColor::fromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto color = fromHex(text))
        return *color;
    // The rejected text is put into the message, so the error shows which value failed.
    throw DecodingError::corrupted(text + " is not a #RRGGBB colour");
}

Json ThemeColor::toJson() const {
    return description();
}

} // namespace corvane

std::size_t
std::hash<corvane::ThemeColor>::operator()(const corvane::ThemeColor &color) const noexcept {
    return corvane::hashValues(color.red, color.green, color.blue);
}
