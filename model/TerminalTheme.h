#pragma once

#include "model/JsonFwd.h"
#include "model/ThemeColor.h"
#include "model/ThemeID.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The colours a terminal view paints with. The numbered colours are held in a fixed array of
// sixteen, so a list of any other length can only come in through the constructor or JSON,
// both of which bring it to sixteen.
struct TerminalTheme {
    static constexpr std::size_t ansiCount = 16;
    // The share of the body contrast that a shell shade keeps.
    static constexpr double shellContrastKept = 0.8;
    // The terminal emulator's own colours when no theme is applied.
    static constexpr ThemeColor emulatorDefaultForeground{138, 138, 138};
    static constexpr ThemeColor emulatorDefaultBackground{0, 0, 0};

    using Ansi = std::array<ThemeColor, ansiCount>;

    ThemeID id;
    std::string name;
    ThemeColor background;
    ThemeColor foreground;
    std::optional<ThemeColor> cursor;
    std::optional<ThemeColor> selectionBackground;
    // 0 to 7 black, red, green, yellow, blue, magenta, cyan, white; 8 to 15 their bright forms.
    Ansi ansi;

    // A longer list is cut to sixteen; a shorter one is filled up with the background for the
    // normal colours and the foreground for the bright ones.
    TerminalTheme(ThemeID id, std::string name, ThemeColor background, ThemeColor foreground,
                  std::optional<ThemeColor> cursor, std::optional<ThemeColor> selectionBackground,
                  const std::vector<ThemeColor> &ansi);

    bool isBuiltIn() const { return id.isBuiltIn(); }

    bool isDark() const;
    double bodyContrast() const;
    ThemeColor dimmedForeground() const;
    double dimmedContrast() const;
    ThemeColor selection() const;
    double hintContrast() const;
    ThemeColor accent() const;
    // The variant for shells opened beside a session: the background tinted towards the accent
    // while keeping most of the body contrast, under the id "<id>#shell".
    TerminalTheme shellShade() const;
    // Same colours everywhere; id and name do not count.
    bool paintsTheSameAs(const TerminalTheme &other) const;

    bool operator==(const TerminalTheme &other) const;

    Json toJson() const;
    static TerminalTheme fromJson(const Json &value);

    // The built-in themes, each made once on first use.
    static const TerminalTheme &corvaneDark();
    static const TerminalTheme &corvaneLight();
    static const TerminalTheme &highContrastDark();
    static const TerminalTheme &solarizedDark();
    static const TerminalTheme &solarizedLight();
    static const TerminalTheme &dracula();
    static const TerminalTheme &nord();
    static const TerminalTheme &gruvboxDark();
    static const std::vector<TerminalTheme> &presets();
    static std::optional<TerminalTheme> preset(const ThemeID &id);

    static Ansi normalizedAnsi(const std::vector<ThemeColor> &ansi, const ThemeColor &background,
                               const ThemeColor &foreground);
};

} // namespace corvane

template <> struct std::hash<corvane::TerminalTheme> {
    std::size_t operator()(const corvane::TerminalTheme &theme) const noexcept;
};
