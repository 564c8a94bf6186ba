/*
 * Pins down the colour arithmetic, the theme ids and the terminal themes built from both. Colours
 * are parsed from hex text, blended and measured for contrast, and a theme uses these operations
 * to derive what it was not given, such as a selection, an accent or a shaded background. The
 * expected values are mostly exact bytes, so a change in rounding, step size or fill rule shows up
 * here. JSON tests cover reading as well as writing, because decoding accepts looser input than
 * encoding produces.
 */
#include "model/Json.h"
#include "model/TerminalTheme.h"
#include "model/ThemeColor.h"
#include "model/ThemeID.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

using namespace corvane;

namespace {

// The casts allow int arguments inside braces, where narrowing would not compile. Values outside 0
// to 255 wrap around, so callers stay within that range.
ThemeColor rgb(int r, int g, int b) {
    return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b)};
}

// With the defaults the theme has no cursor, no selection colour and an ansi list filled in by the
// constructor, which is what the tests of derived values need.
TerminalTheme plainTheme(ThemeColor background, ThemeColor foreground,
                         std::optional<ThemeColor> cursor = std::nullopt,
                         std::vector<ThemeColor> ansi = {}) {
    return TerminalTheme(ThemeID("custom.test"), "Test", background, foreground, cursor,
                         std::nullopt, ansi);
}

} // namespace

TEST(ThemeColorTest, ParsesThreeOrSixHexDigits) {
    struct Case {
        const char *text;
        ThemeColor color;
    };
    // Three digits are doubled, so #abc reads as AA BB CC, or 170, 187, 204. The hash sign and the
    // letter case do not matter, and surrounding white space is trimmed, including the no-break
    // space written as C2 A0.
    for (const Case &c : {
             Case{"#abc", rgb(170, 187, 204)},
             Case{"  #1f2328\n", rgb(31, 35, 40)},
             Case{"1F2328", rgb(31, 35, 40)},
             Case{"#F8a", rgb(255, 136, 170)},
             Case{"\xC2\xA0\t#000000 ", rgb(0, 0, 0)},
         }) {
        EXPECT_EQ(ThemeColor::fromHex(c.text), c.color) << c.text;
    }
    // Trimming stops at the ends: a space after the hash sign or between digits is refused. The
    // plus sign is listed because common number parsers would accept it.
    for (const char *bad :
         {"", "#", "#1F23", "#1F2328FF", "##1F2328", "#1F 328", "#GGHHII", "# abc", "+abc"}) {
        EXPECT_EQ(ThemeColor::fromHex(bad), std::nullopt) << bad;
    }
}

TEST(ThemeColorTest, PrintsUpperCaseHexAndReadsItBackFromJson) {
    EXPECT_EQ(rgb(170, 187, 204).description(), "#AABBCC");
    EXPECT_EQ(rgb(0, 10, 255).hex(), "#000AFF");
    EXPECT_EQ(json::dump(rgb(31, 35, 40).toJson()), R"("#1F2328")");
    // Reading is more lenient than writing: short and padded text is accepted, although output has
    // six upper-case digits.
    EXPECT_EQ(ThemeColor::fromJson(Json(" #abc")), rgb(170, 187, 204));

    try {
        ThemeColor::fromJson(Json("red"));
        FAIL() << "red parsed";
    } catch (const DecodingError &error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_STREQ(error.what(), "red is not a #RRGGBB colour");
    }
    // The message quotes the text as it was read, before trimming.
    try {
        ThemeColor::fromJson(Json(" #12 "));
        FAIL();
    } catch (const DecodingError &error) {
        EXPECT_STREQ(error.what(), " #12  is not a #RRGGBB colour");
    }
    EXPECT_THROW(ThemeColor::fromJson(Json(3)), DecodingError);
}

TEST(ThemeColorTest, MeasuresLuminanceContrastAndChroma) {
    EXPECT_DOUBLE_EQ(ThemeColor::black.relativeLuminance(), 0.0);
    EXPECT_DOUBLE_EQ(ThemeColor::white.relativeLuminance(), 1.0);
    // The ratio is (1 + 0.05) / (0 + 0.05) = 21, the largest possible. The next line swaps the
    // operands, since the lighter colour goes on top whichever side it is given on.
    EXPECT_DOUBLE_EQ(ThemeColor::white.contrastRatio(ThemeColor::black), 21.0);
    EXPECT_DOUBLE_EQ(ThemeColor::black.contrastRatio(ThemeColor::white), 21.0);
    EXPECT_DOUBLE_EQ(rgb(90, 90, 90).contrastRatio(rgb(90, 90, 90)), 1.0);
    // Below the knee of the sRGB curve the component is divided, not raised.
    EXPECT_DOUBLE_EQ(rgb(10, 0, 0).relativeLuminance(), 0.2126 * (10 / 255.0) / 12.92);
    // 128 / 255 is about 0.502, well above the knee, so this takes the power branch. The tolerance
    // is there because the expected constant is rounded.
    EXPECT_NEAR(rgb(0, 128, 0).relativeLuminance(), 0.7152 * 0.2158605, 1e-6);
    // Chroma is the largest component minus the smallest, over 255: here 233 - 216 = 17. A grey
    // therefore has none.
    EXPECT_DOUBLE_EQ(rgb(216, 222, 233).chroma(), 17 / 255.0);
    EXPECT_DOUBLE_EQ(rgb(255, 0, 128).chroma(), 1.0);
}

TEST(ThemeColorTest, BlendsWithClampedFractionAndRoundsHalvesUp) {
    struct Case {
        double fraction;
        ThemeColor result;
    };
    // Halfway from 0 to 255 is 127.5 and a tenth is 25.5; both round up, to 128 and 26. Fractions
    // outside 0 to 1 give an end colour instead of extrapolating.
    for (const Case &c :
         {Case{0.5, rgb(128, 128, 128)}, Case{1.5, ThemeColor::white}, Case{-1, ThemeColor::black},
          Case{0.25, rgb(64, 64, 64)}, Case{0.1, rgb(26, 26, 26)}}) {
        EXPECT_EQ(ThemeColor::black.blended(c.fraction, ThemeColor::white), c.result) << c.fraction;
    }
    // Components move independently and may go down: 51 falls halfway to 0, and 25.5 again rounds
    // up to 26.
    EXPECT_EQ(rgb(10, 200, 51).blended(0.5, rgb(20, 100, 0)), rgb(15, 150, 26));
}

TEST(ThemeColorTest, StepsTowardsTheFartherExtremeUntilTheContrastIsReached) {
    // Grey 128 on white has a contrast of about 3.95. The first step of 5% towards black gives 122
    // and about 4.29, the second gives 115 and about 4.74, so the search stops there.
    EXPECT_EQ(rgb(128, 128, 128).withContrast(4.5, ThemeColor::white), rgb(115, 115, 115));
    // A ratio of 30 is beyond the maximum of 21, so the steps run out and the extreme itself is
    // returned. Callers cannot take the requested ratio as guaranteed.
    EXPECT_EQ(rgb(128, 128, 128).withContrast(30, ThemeColor::white), ThemeColor::black);
    EXPECT_EQ(rgb(128, 128, 128).withContrast(30, ThemeColor::black), ThemeColor::white);
    // Enough contrast already: unchanged.
    EXPECT_EQ(rgb(40, 40, 40).withContrast(4.5, ThemeColor::white), rgb(40, 40, 40));
    // Towards white on a dark background; each step starts again from the original colour.
    ThemeColor lifted = rgb(60, 60, 60).withContrast(4.5, rgb(20, 20, 20));
    EXPECT_GE(lifted.contrastRatio(rgb(20, 20, 20)), 4.5);
    EXPECT_GT(lifted.red, 60);
    bool isStep = false;
    // Twenty steps of 0.05 reach white itself. Compounded steps would drift away from these
    // values: the second step from 60 gives 80, but 79 when taken from an already rounded 70.
    for (int step = 1; step <= 20; ++step) {
        if (rgb(60, 60, 60).blended(step * 0.05, ThemeColor::white) == lifted)
            isStep = true;
    }
    EXPECT_TRUE(isStep) << lifted.description();
}

TEST(ThemeIDTest, NamesBuiltInAndCustomThemes) {
    ThemeID nord = ThemeID::builtIn("nord");
    EXPECT_EQ(nord.rawValue(), "builtin.nord");
    EXPECT_TRUE(nord.isBuiltIn());
    // The prefix includes the dot and is case-sensitive, so neither the bare word nor a
    // capitalised one counts.
    EXPECT_FALSE(ThemeID("builtin").isBuiltIn());
    EXPECT_FALSE(ThemeID("Builtin.nord").isBuiltIn());

    ThemeID custom = ThemeID::custom();
    EXPECT_FALSE(custom.isBuiltIn());
    // The generated part is a UUID in upper-case digits; a lower-case one would fail the pattern.
    EXPECT_TRUE(std::regex_match(
        custom.rawValue(),
        std::regex("custom\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << custom.rawValue();
    EXPECT_NE(custom, ThemeID::custom());

    EXPECT_EQ(json::dump(nord.toJson()), R"("builtin.nord")");
    // Decoding takes any string and requires no known prefix, so an id from elsewhere survives a
    // round trip. Other JSON types are refused.
    EXPECT_EQ(ThemeID::fromJson(Json("anything at all")).description(), "anything at all");
    EXPECT_THROW(ThemeID::fromJson(Json(1)), DecodingError);
    // The composed and the decomposed spelling of the same letter are equal, so their hashes must
    // agree as well, or a hash map would miss entries.
    EXPECT_EQ(ThemeID("caf\xC3\xA9"), ThemeID("cafe\xCC\x81"));
    EXPECT_EQ(std::hash<ThemeID>{}(ThemeID("caf\xC3\xA9")),
              std::hash<ThemeID>{}(ThemeID("cafe\xCC\x81")));
}

TEST(TerminalThemeTest, BringsAnsiToSixteenEntries) {
    ThemeColor bg = rgb(1, 2, 3), fg = rgb(250, 251, 252);
    std::vector<ThemeColor> three{rgb(9, 0, 0), rgb(0, 9, 0), rgb(0, 0, 9)};
    TerminalTheme shortList = plainTheme(bg, fg, std::nullopt, three);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shortList.ansi[i], three[i]);
    // Gaps in the first eight entries take the background and those in the last eight the
    // foreground. A list of three thus gets five background and eight foreground entries.
    for (std::size_t i = 3; i < 8; ++i)
        EXPECT_EQ(shortList.ansi[i], bg) << i;
    for (std::size_t i = 8; i < 16; ++i)
        EXPECT_EQ(shortList.ansi[i], fg) << i;

    std::vector<ThemeColor> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(rgb(i, i, i));
    // Entries beyond the sixteenth are dropped without an error.
    TerminalTheme longList = plainTheme(bg, fg, std::nullopt, twenty);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(longList.ansi[i], twenty[i]);
}

TEST(TerminalThemeTest, WritesAndReadsItsJsonForm) {
    const TerminalTheme &dark = TerminalTheme::corvaneDark();
    std::string text = json::dump(dark.toJson());
    // The raw text is compared because key order is part of the written form, and comparing parsed
    // objects might not reveal a change in it.
    EXPECT_TRUE(text.starts_with(R"({"id":"builtin.corvane-dark","name":"Corvane Dark",)"
                                 R"("background":"#14161B","foreground":"#E6E9EF",)"
                                 R"("cursor":"#79C0FF","selectionBackground":"#2C3B52",)"
                                 R"("ansi":["#1B1E24","#FF7B72",)"))
        << text;
    EXPECT_EQ(TerminalTheme::fromJson(json::parse(text)), dark);

    TerminalTheme bare = plainTheme(ThemeColor::black, ThemeColor::white);
    Json bareJson = bare.toJson();
    // An unset optional is left out, not written as null, while the reader below accepts both
    // forms. The ansi list is written after filling, so it has sixteen entries although none were
    // given.
    EXPECT_FALSE(bareJson.contains("cursor"));
    EXPECT_FALSE(bareJson.contains("selectionBackground"));
    EXPECT_EQ(bareJson["ansi"].size(), 16u);
    EXPECT_EQ(TerminalTheme::fromJson(bareJson), bare);

    // Any key order, null optionals, unknown keys, short and long ansi lists.
    TerminalTheme read = TerminalTheme::fromJson(json::parse(
        R"({"ansi":["#111","#222","#333"],"cursor":null,"selectionBackground":null,"extra":1,)"
        R"("foreground":"#FFFFFF","background":"000","name":"Short","id":"custom.x"})"));
    EXPECT_EQ(read.cursor, std::nullopt);
    EXPECT_EQ(read.selectionBackground, std::nullopt);
    EXPECT_EQ(read.ansi[2], rgb(51, 51, 51));
    // The fill colours come from the JSON's own background and foreground, although ansi stands
    // before both in the text. The fill thus has to wait until those two have been read.
    EXPECT_EQ(read.ansi[3], ThemeColor::black);
    EXPECT_EQ(read.ansi[7], ThemeColor::black);
    EXPECT_EQ(read.ansi[8], ThemeColor::white);
    EXPECT_EQ(read.ansi[15], ThemeColor::white);

    Json twenty = bareJson;
    twenty["ansi"] = Json::array();
    for (int i = 0; i < 20; ++i)
        twenty["ansi"].push_back(rgb(i, 0, 0).toJson());
    TerminalTheme cut = TerminalTheme::fromJson(twenty);
    EXPECT_EQ(cut.ansi[15], rgb(15, 0, 0));
}

TEST(TerminalThemeTest, RefusesIncompleteOrBadlyColouredJson) {
    Json good = plainTheme(ThemeColor::black, ThemeColor::white).toJson();
    // The cursor and the selection background are not in this list because a theme may lack them.
    for (const char *key : {"id", "name", "background", "foreground", "ansi"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(TerminalTheme::fromJson(missing), DecodingError) << key;
    }
    struct Case {
        const char *key;
        Json value;
    };
    // An optional colour that is present must still be valid: a cursor of #12 is an error and not
    // treated as absent. One bad ansi entry likewise fails the whole theme.
    for (const Case &c : {Case{"background", Json("red")}, Case{"cursor", Json("#12")},
                          Case{"ansi", Json::array({"#000", "nope"})}, Case{"ansi", Json("#000")},
                          Case{"name", Json(5)}, Case{"id", Json::array()}}) {
        // Starts from a fresh copy, so that one fault at a time is tested.
        Json bad = good;
        bad[c.key] = c.value;
        EXPECT_THROW(TerminalTheme::fromJson(bad), DecodingError) << c.key << c.value;
    }
    EXPECT_THROW(TerminalTheme::fromJson(Json::array()), DecodingError);
}

TEST(TerminalThemeTest, DerivesSelectionDimmingAndContrasts) {
    TerminalTheme dark = plainTheme(ThemeColor::black, ThemeColor::white);
    EXPECT_TRUE(dark.isDark());
    // With no selection colour given, the dark theme gets a quarter of the way from background to
    // foreground: 63.75, rounded to 64. The light one below gets a fifth, 255 - 51 = 204.
    EXPECT_EQ(dark.selection(), rgb(64, 64, 64));
    EXPECT_EQ(dark.dimmedForeground(), rgb(128, 128, 128));
    EXPECT_DOUBLE_EQ(dark.bodyContrast(), 21.0);
    EXPECT_DOUBLE_EQ(dark.dimmedContrast(), rgb(128, 128, 128).contrastRatio(ThemeColor::black));
    EXPECT_DOUBLE_EQ(dark.hintContrast(), 21.0); // entry 8 was filled with the foreground

    TerminalTheme light = plainTheme(ThemeColor::white, ThemeColor::black);
    EXPECT_FALSE(light.isDark());
    EXPECT_EQ(light.selection(), rgb(204, 204, 204));
    // A selection colour that the theme brings along is used as it is, without blending.
    EXPECT_EQ(TerminalTheme::corvaneLight().selection(), rgb(0xCC, 0xE5, 0xFF));
    EXPECT_DOUBLE_EQ(TerminalTheme::nord().hintContrast(),
                     rgb(0x4C, 0x56, 0x6A).contrastRatio(rgb(0x2E, 0x34, 0x40)));
}

TEST(TerminalThemeTest, TakesTheAccentFromAColourfulCursorOrElseBlue) {
    EXPECT_EQ(TerminalTheme::nord().accent(), rgb(0x81, 0xA1, 0xC1));
    EXPECT_EQ(TerminalTheme::corvaneDark().accent(), rgb(0x79, 0xC0, 0xFF));
    // Entry 4 is the blue of the ANSI order. It differs from the other colours here, so the result
    // shows which source was used.
    std::vector<ThemeColor> ansi(16, ThemeColor::black);
    ansi[4] = rgb(0, 0, 200);
    // Without a cursor the foreground stands in for it.
    EXPECT_EQ(plainTheme(ThemeColor::black, rgb(255, 0, 0), std::nullopt, ansi).accent(),
              rgb(255, 0, 0));
    // The white cursor has no chroma, so the accent comes from entry 4. The red foreground is not
    // considered once a cursor is set, however grey that cursor is.
    EXPECT_EQ(plainTheme(ThemeColor::black, rgb(255, 0, 0), ThemeColor::white, ansi).accent(),
              rgb(0, 0, 200));
}

TEST(TerminalThemeTest, ShadesTheBackgroundForShellsWhileKeepingTheContrast) {
    TerminalTheme shade = TerminalTheme::corvaneDark().shellShade();
    EXPECT_EQ(shade.id.rawValue(), "builtin.corvane-dark#shell");
    // The background moves 12% towards the accent: 20 towards 121 gives 32.12, 22 towards 192
    // gives 42.4 and 27 towards 255 gives 54.36, each rounded down here.
    EXPECT_EQ(shade.background, rgb(32, 42, 54));
    EXPECT_EQ(shade.name, "Corvane Dark");
    EXPECT_EQ(shade.foreground, TerminalTheme::corvaneDark().foreground);
    EXPECT_EQ(shade.ansi, TerminalTheme::corvaneDark().ansi);
    EXPECT_FALSE(shade.isBuiltIn() && shade == TerminalTheme::corvaneDark());

    // The first tint loses too much contrast, the second keeps enough.
    std::vector<ThemeColor> ansi(16, ThemeColor::black);
    ansi[4] = rgb(255, 255, 0);
    TerminalTheme dim = plainTheme(ThemeColor::black, rgb(51, 51, 51), std::nullopt, ansi);
    EXPECT_EQ(dim.accent(), rgb(255, 255, 0));
    // The body contrast is about 1.66, so a tint must keep about 1.33, which is 80% of it. At 12%
    // the background is 31, 31, 0 and falls just short; at 11% it is 28, 28, 0 with about 1.37,
    // and that one is taken.
    EXPECT_LT(rgb(31, 31, 0).contrastRatio(dim.foreground), dim.bodyContrast() * 0.8);
    EXPECT_EQ(dim.shellShade().background, rgb(28, 28, 0));
}

TEST(TerminalThemeTest, ComparesColoursApartFromIdentity) {
    TerminalTheme copy = TerminalTheme::dracula();
    copy.id = ThemeID::custom();
    copy.name = "My Dracula";
    // Identity and name are left out of this comparison, unlike in operator==, which the next line
    // shows to see the difference.
    EXPECT_TRUE(copy.paintsTheSameAs(TerminalTheme::dracula()));
    EXPECT_NE(copy, TerminalTheme::dracula());

    TerminalTheme recoloured = TerminalTheme::dracula();
    // Changes the last entry, so a comparison that stopped short of the full list would be caught.
    recoloured.ansi[15] = ThemeColor::black;
    EXPECT_FALSE(recoloured.paintsTheSameAs(TerminalTheme::dracula()));
    TerminalTheme noCursor = TerminalTheme::dracula();
    noCursor.cursor.reset();
    EXPECT_FALSE(noCursor.paintsTheSameAs(TerminalTheme::dracula()));

    TerminalTheme composed = TerminalTheme::dracula();
    composed.name = "caf\xC3\xA9";
    TerminalTheme decomposed = TerminalTheme::dracula();
    decomposed.name = "cafe\xCC\x81";
    // Names compare by canonical equivalence as ids do, and the hash has to follow.
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<TerminalTheme>{}(composed), std::hash<TerminalTheme>{}(decomposed));
}

TEST(TerminalThemeTest, ListsTheBuiltInThemesInOrder) {
    const auto &presets = TerminalTheme::presets();
    std::vector<std::string> ids, names;
    for (const auto &theme : presets) {
        ids.push_back(theme.id.rawValue());
        names.push_back(theme.name);
        EXPECT_TRUE(theme.isBuiltIn());
        // An ASSERT, since a preset without its own cursor or selection colour would fall back to
        // derived ones.
        ASSERT_TRUE(theme.cursor && theme.selectionBackground) << theme.name;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"builtin.corvane-dark", "builtin.corvane-light",
                                             "builtin.high-contrast-dark", "builtin.solarized-dark",
                                             "builtin.solarized-light", "builtin.dracula",
                                             "builtin.nord", "builtin.gruvbox-dark"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Corvane Dark", "Corvane Light", "High Contrast",
                                               "Solarized Dark", "Solarized Light", "Dracula",
                                               "Nord", "Gruvbox Dark"}));
    // The last entry of every list is its own, not a filled-in foreground: no text was lost.
    std::vector<std::string> last;
    for (const auto &theme : presets)
        last.push_back(theme.ansi[15].hex());
    EXPECT_EQ(last, (std::vector<std::string>{"#FFFFFF", "#24292F", "#FFFFFF", "#FDF6E3", "#FDF6E3",
                                              "#FFFFFF", "#ECEFF4", "#EBDBB2"}));
    EXPECT_EQ(TerminalTheme::solarizedLight().ansi[8].hex(), "#657B83");
    EXPECT_EQ(TerminalTheme::gruvboxDark().background.hex(), "#282828");
    // Compares addresses: the named accessor refers to the element in the preset list, so there is
    // one instance and no second copy to keep in step. Reordering the presets also means updating
    // this index.
    EXPECT_EQ(&TerminalTheme::nord(), &presets[6]);

    EXPECT_EQ(TerminalTheme::preset(ThemeID("builtin.nord")), TerminalTheme::nord());
    EXPECT_EQ(TerminalTheme::preset(ThemeID("builtin.missing")), std::nullopt);
    // Relies on both the hash and the equality of themes; two presets that were equal would
    // collapse and make the set smaller.
    std::unordered_set<TerminalTheme> unique(presets.begin(), presets.end());
    EXPECT_EQ(unique.size(), presets.size());
}
