#pragma once

#include "model/TerminalTheme.h"
#include "model/ThemeChoice.h"
#include "model/ThemeID.h"
#include "model/ThemeLibrary.h"

#include <optional>
#include <string>
#include <vector>

// The Themes tab's decisions, apart from its widgets: which theme it shows, how the default
// theme controls read and rewrite the application's choice, the list's sections, the contrast
// readings and the editor's small texts and colour conversion.
namespace corvane::ui::ThemeSettingsPresentation {

// The theme of the selected row, else the library's first theme; none without any theme.
std::optional<TerminalTheme> selected(const ThemeLibrary &library,
                                      const std::optional<ThemeID> &selection);

// The list's sections: "Built In" always, "My Themes" only with themes of the user's.
struct Section {
    std::string title;
    std::vector<TerminalTheme> themes;
};
std::vector<Section> sections(const ThemeLibrary &library);

inline constexpr const char *newHelp = "Make a new theme, starting from the default one";
inline constexpr const char *duplicateHelp = "Duplicate the selected theme, so it can be edited";
inline constexpr const char *deleteHelp =
    "Delete this theme. Anything using it falls back to the default.";
bool canDelete(const std::optional<TerminalTheme> &selected);

// The default theme controls' bindings over the stored choice.
bool followsSystem(const ThemeChoice &choice);
ThemeID systemDark(const ThemeChoice &choice);
ThemeID systemLight(const ThemeChoice &choice);
ThemeID fixedChoice(const ThemeChoice &choice, const TerminalTheme &inEffect);
// A pick in the "Dark" or "Light" picker: none for a fixed choice, which they do not change.
std::optional<ThemeChoice> pickedDark(const ThemeChoice &choice, const ThemeID &dark);
std::optional<ThemeChoice> pickedLight(const ThemeChoice &choice, const ThemeID &light);
// Switching modes keeps the theme in effect: as the fixed theme, or as the half of the pair its
// background belongs to, the other half the built-in theme of the other kind.
ThemeChoice switched(bool followsSystem, const TerminalTheme &inEffect);

// The preview card's sample rows, each a run of coloured pieces, and its cursor block's colour.
struct PreviewPiece {
    std::string text;
    ThemeColor color;
    bool operator==(const PreviewPiece &) const = default;
};
std::vector<std::vector<PreviewPiece>> previewRows(const TerminalTheme &theme);
ThemeColor cursorBlock(const TerminalTheme &theme);

// One reading of the contrast report.
struct Reading {
    enum class Ink { green, orange, red };
    std::string title;
    double ratio = 1;
    std::string figure;
    std::string symbol;
    Ink ink = Ink::green;
    std::string tooltip;
    bool operator==(const Reading &) const = default;
};
Reading reading(const std::string &title, double ratio);
// "Text", "Hints" and "Faint", in that order.
std::vector<Reading> contrast(const TerminalTheme &theme);

// "Color 3: #RRGGBB", "Bright color 9: #RRGGBB".
std::string ansiTooltip(int index, const ThemeColor &color);
// A colour picked in a well: each component limited to 0...1, times 255, rounded half away from
// zero.
ThemeColor themeColor(double red, double green, double blue);
inline constexpr const char *builtInNote =
    "Built-in themes can't be changed. Duplicate this one to make it yours.";
inline constexpr const char *paletteNote =
    "The 16 colors programs ask for by number. Codex draws its secondary text with bright "
    "black, and Claude Code's ANSI themes use these throughout.";

} // namespace corvane::ui::ThemeSettingsPresentation
