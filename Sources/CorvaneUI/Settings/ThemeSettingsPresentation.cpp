/*
 * Works out what a theme settings tab displays from a theme library, a stored choice and the theme
 * in effect, and turns the user's picks back into a new choice. A choice is either one fixed theme
 * or a dark and light pair that follows the system, so the functions that read it test for one
 * alternative and supply a fallback for the other. Nothing is kept between calls and no argument
 * is changed: a rewritten choice comes back as a value, and takes effect only if the caller stores
 * it.
 */
#include "CorvaneUI/Settings/ThemeSettingsPresentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::ui {

std::optional<TerminalTheme>
ThemeSettingsPresentation::selected(const ThemeLibrary &library,
                                    const std::optional<ThemeID> &selection) {
    // An id the library cannot resolve, such as that of a theme since removed, falls through to
    // the first theme just as no selection does.
    if (selection)
        if (auto theme = library.theme(*selection))
            return theme;
    const auto all = library.all();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<ThemeSettingsPresentation::Section>
ThemeSettingsPresentation::sections(const ThemeLibrary &library) {
    std::vector<Section> shown{{"Built In", TerminalTheme::presets()}};
    if (!library.custom.empty())
        shown.push_back({"My Themes", library.custom});
    return shown;
}

// No selection gives false, so the optional is tested before it is dereferenced.
bool ThemeSettingsPresentation::canDelete(const std::optional<TerminalTheme> &selected) {
    return selected && !selected->isBuiltIn();
}

bool ThemeSettingsPresentation::followsSystem(const ThemeChoice &choice) {
    return std::holds_alternative<ThemeChoice::MatchSystem>(choice.value());
}

// A fixed choice has no dark half, so this falls back to the built-in dark theme, the same one
// switched() pairs with a light theme.
ThemeID ThemeSettingsPresentation::systemDark(const ThemeChoice &choice) {
    if (const auto *pair = std::get_if<ThemeChoice::MatchSystem>(&choice.value()))
        return pair->dark;
    return TerminalTheme::corvaneDark().id;
}

ThemeID ThemeSettingsPresentation::systemLight(const ThemeChoice &choice) {
    if (const auto *pair = std::get_if<ThemeChoice::MatchSystem>(&choice.value()))
        return pair->light;
    return TerminalTheme::corvaneLight().id;
}

// A matching pair holds no single id, so the theme in effect stands in and the control still has a
// value to show.
ThemeID ThemeSettingsPresentation::fixedChoice(const ThemeChoice &choice,
                                               const TerminalTheme &inEffect) {
    if (const auto *fixed = std::get_if<ThemeChoice::Fixed>(&choice.value()))
        return fixed->id;
    return inEffect.id;
}

std::optional<ThemeChoice> ThemeSettingsPresentation::pickedDark(const ThemeChoice &choice,
                                                                 const ThemeID &dark) {
    // The light half is carried over from the old pair, so changing one picker leaves the other as
    // it was.
    if (const auto *pair = std::get_if<ThemeChoice::MatchSystem>(&choice.value()))
        return ThemeChoice::matchSystem(dark, pair->light);
    return std::nullopt;
}

std::optional<ThemeChoice> ThemeSettingsPresentation::pickedLight(const ThemeChoice &choice,
                                                                  const ThemeID &light) {
    if (const auto *pair = std::get_if<ThemeChoice::MatchSystem>(&choice.value()))
        return ThemeChoice::matchSystem(pair->dark, light);
    return std::nullopt;
}

ThemeChoice ThemeSettingsPresentation::switched(bool followsSystem, const TerminalTheme &inEffect) {
    if (!followsSystem)
        return ThemeChoice::fixed(inEffect.id);
    // A background luminance below 0.5 makes the theme the dark half; exactly 0.5 or more makes it
    // the light half. A theme at 0.05 becomes the dark half and is paired with the built-in light
    // theme.
    if (inEffect.background.relativeLuminance() < 0.5)
        return ThemeChoice::matchSystem(inEffect.id, TerminalTheme::corvaneLight().id);
    return ThemeChoice::matchSystem(TerminalTheme::corvaneDark().id, inEffect.id);
}

std::vector<std::vector<ThemeSettingsPresentation::PreviewPiece>>
ThemeSettingsPresentation::previewRows(const TerminalTheme &theme) {
    // The rows index the palette up to 8, so it has to hold at least nine colours.
    const auto &ansi = theme.ansi;
    return {{{"● Fixed the resolver and ran the tests.", theme.foreground}},
            {{"  Read 3 files · 1.2s", ansi[8]}},
            {{"  ? for shortcuts", theme.dimmedForeground()}},
            {{"+ added line", ansi[2]},
             {"  - removed line", ansi[1]},
             {"  warning", ansi[3]},
             {"  https://example.com/docs", ansi[4]}},
            {{"> ", ansi[8]}, {"write the tests first", theme.foreground}}};
}

ThemeColor ThemeSettingsPresentation::cursorBlock(const TerminalTheme &theme) {
    return theme.cursor.value_or(theme.foreground);
}

ThemeSettingsPresentation::Reading ThemeSettingsPresentation::reading(const std::string &title,
                                                                      double ratio) {
    char figure[32];
    // Only the shown figure is rounded; the tiers below compare the exact ratio. A ratio of 4.46
    // reads "4.5:1" but still lands in the orange tier.
    std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
    Reading made{title, ratio, figure, {}, Reading::Ink::green, {}};
    // Tiers are tested from the highest down, so each branch needs only its lower bound. The two
    // upper ones keep the green ink set above. A NaN ratio fails each comparison and ends in the
    // red branch.
    if (ratio >= 7) {
        made.symbol = "checkmark.circle.fill";
        made.tooltip = "Comfortable at any size (AAA).";
    } else if (ratio >= 4.5) {
        made.symbol = "checkmark.circle";
        made.tooltip = "Readable (AA).";
    } else if (ratio >= 3) {
        made.symbol = "exclamationmark.triangle.fill";
        made.ink = Reading::Ink::orange;
        made.tooltip = "Hard to read for small text.";
    } else {
        made.symbol = "exclamationmark.triangle.fill";
        made.ink = Reading::Ink::red;
        made.tooltip = "Too low to read comfortably.";
    }
    return made;
}

std::vector<ThemeSettingsPresentation::Reading>
ThemeSettingsPresentation::contrast(const TerminalTheme &theme) {
    return {reading("Text", theme.bodyContrast()), reading("Hints", theme.hintContrast()),
            reading("Faint", theme.dimmedContrast())};
}

std::string ThemeSettingsPresentation::ansiTooltip(int index, const ThemeColor &color) {
    return std::string(index < 8 ? "Color " : "Bright color ") + std::to_string(index) + ": " +
           color.hex();
}

ThemeColor ThemeSettingsPresentation::themeColor(double red, double green, double blue) {
    auto channel = [](double component) -> std::uint8_t {
        // The negated test sends NaN to 0 along with zero and negative values, since converting
        // NaN to an integer is undefined. Above it, 0.5 gives 127.5 and rounds to 128, while 1.7
        // is capped to 1 and gives 255.
        if (!(component > 0))
            return 0;
        return static_cast<std::uint8_t>(std::round(std::min(component, 1.0) * 255));
    };
    return {channel(red), channel(green), channel(blue)};
}

} // namespace corvane::ui
