/*
 * Checks the logic behind the theme settings: contrast readings, the choice between one fixed
 * theme and a light and dark pair, the theme list, and the preview. Themes are built in memory and
 * passed to functions that return values to compare, so nothing is drawn. The choice functions
 * return a new choice, or none where a pick does not apply, and leave storing it to the caller.
 * Optional colours are cleared explicitly wherever a test is about the fallback.
 */
#include "CorvaneUI/Settings/ThemeSettingsPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

namespace ThemeText = ThemeSettingsPresentation;
using ReadingInk = ThemeSettingsPresentation::Reading::Ink;

// Starts from a built-in theme so that the colours not given are filled in, then takes a custom id
// so that the result is not mistaken for the theme it was copied from.
TerminalTheme themeOf(ThemeColor background, ThemeColor foreground) {
    TerminalTheme theme = TerminalTheme::corvaneDark();
    theme.id = ThemeID::custom();
    theme.background = background;
    theme.foreground = foreground;
    return theme;
}

// The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black gives
// 1.05 / 0.05 = 21, and equal colours give 1. Readings are picked by position: 0 is the text and 2
// the faint text.
TEST(ThemeSettingsPresentation, ContrastReadingsMatchWcagToOneDecimalAndBandOnTheExactRatio) {
    const auto whiteOnBlack = ThemeText::contrast(themeOf(ThemeColor::black, ThemeColor::white));
    EXPECT_EQ(whiteOnBlack[0].title, "Text");
    EXPECT_EQ(whiteOnBlack[0].figure, "21.0:1");
    EXPECT_EQ(whiteOnBlack[0].symbol, "checkmark.circle.fill");
    EXPECT_EQ(whiteOnBlack[0].tooltip, "Comfortable at any size (AAA).");
    EXPECT_EQ(whiteOnBlack[2].title, "Faint");
    EXPECT_EQ(whiteOnBlack[2].figure, "5.3:1");
    EXPECT_EQ(whiteOnBlack[2].symbol, "checkmark.circle");

    const auto blackOnWhite = ThemeText::contrast(themeOf(ThemeColor::white, ThemeColor::black));
    EXPECT_EQ(blackOnWhite[0].figure, "21.0:1");
    EXPECT_EQ(blackOnWhite[2].figure, "3.9:1");
    EXPECT_EQ(blackOnWhite[2].ink, ReadingInk::orange);
    EXPECT_EQ(blackOnWhite[2].tooltip, "Hard to read for small text.");

    const auto same = ThemeText::contrast(themeOf(ThemeColor::white, ThemeColor::white));
    EXPECT_EQ(same[0].figure, "1.0:1");
    EXPECT_EQ(same[0].ink, ReadingInk::red);
    EXPECT_EQ(same[0].tooltip, "Too low to read comfortably.");

    // Both show 4.5:1; only the first reaches AA.
    const auto justAA = ThemeText::contrast(themeOf(ThemeColor::white, {0x76, 0x76, 0x76}))[0];
    // Against white, #767676 comes to about 4.54 and #777777 to about 4.48. Both print as 4.5, so
    // choosing the band from the rounded figure would wrongly pass the second.
    const auto justBelow = ThemeText::contrast(themeOf(ThemeColor::white, {0x77, 0x77, 0x77}))[0];
    EXPECT_EQ(justAA.figure, "4.5:1");
    EXPECT_EQ(justBelow.figure, "4.5:1");
    EXPECT_EQ(justAA.symbol, "checkmark.circle");
    EXPECT_EQ(justBelow.ink, ReadingInk::orange);

    // Each limit belongs to the better band: exactly 7 earns the filled mark, exactly 4.5 the
    // plain one, and exactly 3 is orange, not red.
    EXPECT_EQ(ThemeText::reading("x", 7).symbol, "checkmark.circle.fill");
    EXPECT_EQ(ThemeText::reading("x", 4.5).symbol, "checkmark.circle");
    EXPECT_EQ(ThemeText::reading("x", 3).ink, ReadingInk::orange);
}

// Turning system matching on puts the theme in effect on the side that suits it and fills the
// other side with the built-in default. Turning it off fixes the theme in effect.
TEST(ThemeSettingsPresentation, SwitchingModesKeepsTheThemeInEffect) {
    const TerminalTheme dark = themeOf({10, 10, 10}, ThemeColor::white);
    const TerminalTheme light = themeOf(ThemeColor::white, ThemeColor::black);
    EXPECT_EQ(ThemeText::switched(false, dark), ThemeChoice::fixed(dark.id));
    EXPECT_EQ(ThemeText::switched(true, dark),
              ThemeChoice::matchSystem(dark.id, TerminalTheme::corvaneLight().id));
    EXPECT_EQ(ThemeText::switched(true, light),
              ThemeChoice::matchSystem(TerminalTheme::corvaneDark().id, light.id));

    const ThemeChoice pair = ThemeChoice::matchSystem(dark.id, light.id);
    EXPECT_TRUE(ThemeText::followsSystem(pair));
    EXPECT_EQ(ThemeText::pickedDark(pair, TerminalTheme::nord().id),
              ThemeChoice::matchSystem(TerminalTheme::nord().id, light.id));
    EXPECT_EQ(ThemeText::pickedLight(pair, TerminalTheme::nord().id),
              ThemeChoice::matchSystem(dark.id, TerminalTheme::nord().id));
    const ThemeChoice fixed = ThemeChoice::fixed(dark.id);
    // A fixed choice has no dark side to replace, so the pick yields nothing. Asked for its pair,
    // it gives the built-in defaults, even though its own theme is a dark one.
    EXPECT_EQ(ThemeText::pickedDark(fixed, TerminalTheme::nord().id), std::nullopt);
    EXPECT_EQ(ThemeText::systemDark(fixed), TerminalTheme::corvaneDark().id);
    EXPECT_EQ(ThemeText::systemLight(fixed), TerminalTheme::corvaneLight().id);
    // A fixed choice answers with its own theme whatever is in effect; a pair has no single theme,
    // so the one in effect stands in.
    EXPECT_EQ(ThemeText::fixedChoice(fixed, light), dark.id);
    EXPECT_EQ(ThemeText::fixedChoice(pair, light), light.id);
}

TEST(ThemeSettingsPresentation,
     SelectedFallsBackToTheFirstThemeAndSectionsShowMyThemesOnlyWithSome) {
    ThemeLibrary library({}, ThemeChoice::systemDefault(), {}, {}, {});
    EXPECT_EQ(ThemeText::selected(library, std::nullopt)->id, TerminalTheme::corvaneDark().id);
    // An id that is no longer in the library is treated like no selection at all, so the first
    // theme is shown.
    EXPECT_EQ(ThemeText::selected(library, ThemeID("custom.gone"))->id,
              TerminalTheme::corvaneDark().id);
    EXPECT_EQ(ThemeText::selected(library, TerminalTheme::nord().id)->id, TerminalTheme::nord().id);
    EXPECT_EQ(ThemeText::sections(library).size(), 1u);
    EXPECT_FALSE(ThemeText::canDelete(ThemeText::selected(library, std::nullopt)));

    TerminalTheme mine = themeOf(ThemeColor::black, ThemeColor::white);
    mine.name = "Mine";
    library.custom.push_back(mine);
    // Asked for again after the theme is added, because the custom section appears only when it
    // has something to show.
    const auto sections = ThemeText::sections(library);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Built In");
    EXPECT_EQ(sections[0].themes.size(), 8u);
    EXPECT_EQ(sections[1].title, "My Themes");
    EXPECT_TRUE(ThemeText::canDelete(ThemeText::selected(library, mine.id)));
}

TEST(ThemeSettingsPresentation, EditorTextsAndPickedColours) {
    EXPECT_EQ(ThemeText::ansiTooltip(0, ThemeColor::black), "Color 0: #000000");
    EXPECT_EQ(ThemeText::ansiTooltip(9, {0xFF, 0x55, 0x55}), "Bright color 9: #FF5555");
    // Components outside 0 to 1 are clamped, so 1.2 gives 255 and -0.1 gives 0. Rounding is to
    // nearest: 0.5 × 255 = 127.5 becomes 128.
    EXPECT_EQ(ThemeText::themeColor(1.2, -0.1, 0.5), (ThemeColor{255, 0, 128}));
    EXPECT_EQ(ThemeText::themeColor(10 / 255.0, 0, 1), (ThemeColor{10, 0, 255}));
    // The selection well's stand-in is the terminal's derived selection colour.
    TerminalTheme dark = themeOf(ThemeColor::black, ThemeColor::white);
    // Cleared because an explicit selection colour copied from the base theme could hide the
    // derived one. The result lies about a quarter of the way from black to white, 63.75 rounded
    // to 64; in the light theme it lies a fifth of the way from white to black, 204.
    dark.selectionBackground.reset();
    EXPECT_EQ(dark.selection(), (ThemeColor{64, 64, 64}));
    TerminalTheme light = themeOf(ThemeColor::white, ThemeColor::black);
    light.selectionBackground.reset();
    EXPECT_EQ(light.selection(), (ThemeColor{204, 204, 204}));
}

TEST(ThemeSettingsPresentation, PreviewTakesEachPieceFromItsThemeColour) {
    TerminalTheme theme = themeOf(ThemeColor::black, ThemeColor::white);
    // Without a cursor colour the block takes the foreground, white here; a colour that is set
    // wins.
    theme.cursor.reset();
    EXPECT_EQ(ThemeText::cursorBlock(theme), ThemeColor::white);
    theme.cursor = ThemeColor{1, 2, 3};
    EXPECT_EQ(ThemeText::cursorBlock(theme), (ThemeColor{1, 2, 3}));
    const auto rows = ThemeText::previewRows(theme);
    // Must stop the test on failure, since the checks below index up to row 4.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1][0].color, theme.ansi[8]);
    EXPECT_EQ(rows[2][0].color, theme.dimmedForeground());
    EXPECT_EQ(rows[3][0].text, "+ added line");
    EXPECT_EQ(rows[3][1].color, theme.ansi[1]);
    EXPECT_EQ(rows[4][0].text, "> ");
}

} // namespace
} // namespace corvane::ui
