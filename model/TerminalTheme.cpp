/*
 * Builds, derives, compares and stores the colours of a terminal theme. Themes come from the
 * built-in list or from JSON, and both paths end in the one constructor, which brings the numbered
 * colours to sixteen. Derived values such as the selection, the accent and the contrasts are
 * worked out from the stored fields at each call, so a changed field needs no refresh. The
 * built-in list is made once and the named getters read it by position. Equality and hashing cover
 * the same fields and have to change together.
 */
#include "model/TerminalTheme.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/Unicode.h"

#include <algorithm>
#include <initializer_list>

namespace corvane {

namespace {

// A missing key gives an absent colour, but a key that is there must hold a readable one: fromJson
// throws on bad text instead of treating it as absent.
std::optional<ThemeColor> optionalColor(const Json &object, std::string_view key) {
    const Json *value = json::optional(object, key);
    if (!value)
        return std::nullopt;
    return ThemeColor::fromJson(*value);
}

std::vector<ThemeColor> colors(std::initializer_list<const char *> texts) {
    std::vector<ThemeColor> list;
    for (const char *text : texts) {
        // A text that does not parse is left out, which moves the later colours down one index;
        // the constructor then fills the gap at the end of the list.
        if (auto color = ThemeColor::fromHex(text))
            list.push_back(*color);
    }
    return list;
}

TerminalTheme builtIn(const char *idName, const char *name, const char *background,
                      const char *foreground, const char *cursor, const char *selection,
                      std::initializer_list<const char *> ansi) {
    // Background and foreground are dereferenced unchecked, so both must be valid hex texts.
    // Cursor and selection stay optional: a text that does not parse there simply leaves them
    // absent.
    return TerminalTheme(ThemeID::builtIn(idName), name, *ThemeColor::fromHex(background),
                         *ThemeColor::fromHex(foreground), ThemeColor::fromHex(cursor),
                         ThemeColor::fromHex(selection), colors(ansi));
}

std::vector<TerminalTheme> makePresets() {
    // The named getters index this list from 0 to 7. A new theme can go at the end without
    // touching them; placed earlier, it would make the getters after it return their neighbour.
    return {
        builtIn("corvane-dark", "Corvane Dark", "#14161B", "#E6E9EF", "#79C0FF", "#2C3B52",
                {"#1B1E24", "#FF7B72", "#7EE787", "#F2CC60", "#79C0FF", "#D2A8FF", "#76E3EA",
                 "#C9D1D9", "#9BA5B4", "#FFA198", "#98F0A0", "#F8D775", "#A5D6FF", "#E2C5FF",
                 "#B3F0FF", "#FFFFFF"}),
        builtIn("corvane-light", "Corvane Light", "#FFFFFF", "#1F2328", "#0969DA", "#CCE5FF",
                {"#24292F", "#CF222E", "#116329", "#4D2D00", "#0969DA", "#8250DF", "#1B7C83",
                 "#6E7781", "#57606A", "#A40E26", "#1A7F37", "#633C01", "#0550AE", "#6639BA",
                 "#3192AA", "#24292F"}),
        builtIn("high-contrast-dark", "High Contrast", "#000000", "#FFFFFF", "#FFFFFF", "#3A3A3A",
                {"#000000", "#FF6D67", "#5FFA68", "#FFFC67", "#6B9EFF", "#FF77FF", "#60FDFF",
                 "#E5E5E5", "#B0B0B0", "#FF8A85", "#7CFF84", "#FFFF8A", "#92B8FF", "#FF96FF",
                 "#8AFDFF", "#FFFFFF"}),
        builtIn("solarized-dark", "Solarized Dark", "#002B36", "#93A1A1", "#93A1A1", "#073642",
                {"#073642", "#DC322F", "#859900", "#B58900", "#268BD2", "#D33682", "#2AA198",
                 "#EEE8D5", "#586E75", "#CB4B16", "#93A1A1", "#657B83", "#839496", "#6C71C4",
                 "#93A1A1", "#FDF6E3"}),
        builtIn("solarized-light", "Solarized Light", "#FDF6E3", "#586E75", "#586E75", "#EEE8D5",
                {"#073642", "#DC322F", "#859900", "#B58900", "#268BD2", "#D33682", "#2AA198",
                 "#EEE8D5", "#657B83", "#CB4B16", "#93A1A1", "#839496", "#657B83", "#6C71C4",
                 "#93A1A1", "#FDF6E3"}),
        builtIn("dracula", "Dracula", "#282A36", "#F8F8F2", "#F8F8F2", "#44475A",
                {"#21222C", "#FF5555", "#50FA7B", "#F1FA8C", "#BD93F9", "#FF79C6", "#8BE9FD",
                 "#F8F8F2", "#6272A4", "#FF6E6E", "#69FF94", "#FFFFA5", "#D6ACFF", "#FF92DF",
                 "#A4FFFF", "#FFFFFF"}),
        builtIn("nord", "Nord", "#2E3440", "#D8DEE9", "#D8DEE9", "#434C5E",
                {"#3B4252", "#BF616A", "#A3BE8C", "#EBCB8B", "#81A1C1", "#B48EAD", "#88C0D0",
                 "#E5E9F0", "#4C566A", "#BF616A", "#A3BE8C", "#EBCB8B", "#81A1C1", "#B48EAD",
                 "#8FBCBB", "#ECEFF4"}),
        builtIn("gruvbox-dark", "Gruvbox Dark", "#282828", "#EBDBB2", "#EBDBB2", "#504945",
                {"#282828", "#CC241D", "#98971A", "#D79921", "#458588", "#B16286", "#689D6A",
                 "#A89984", "#928374", "#FB4934", "#B8BB26", "#FABD2F", "#83A598", "#D3869B",
                 "#8EC07C", "#EBDBB2"}),
    };
}

} // namespace

TerminalTheme::TerminalTheme(ThemeID id, std::string name, ThemeColor background,
                             ThemeColor foreground, std::optional<ThemeColor> cursor,
                             std::optional<ThemeColor> selectionBackground,
                             const std::vector<ThemeColor> &ansi)
    : id(std::move(id)), name(std::move(name)), background(background), foreground(foreground),
      cursor(cursor), selectionBackground(selectionBackground),
      ansi(normalizedAnsi(ansi, background, foreground)) {}

TerminalTheme::Ansi TerminalTheme::normalizedAnsi(const std::vector<ThemeColor> &ansi,
                                                  const ThemeColor &background,
                                                  const ThemeColor &foreground) {
    Ansi result;
    for (std::size_t i = 0; i < ansiCount; ++i) {
        if (i < ansi.size()) {
            result[i] = ansi[i];
        } else {
            // With three colours given, 3 to 7 become the background and 8 to 15 the foreground;
            // with ten given, only 10 to 15 are filled.
            result[i] = i < 8 ? background : foreground;
        }
    }
    return result;
}

bool TerminalTheme::isDark() const {
    // Luminance is not linear in the component values, so the border lies well above middle grey:
    // #BBBBBB is about 0.497 and still dark, #BCBCBC about 0.503 and light.
    return background.relativeLuminance() < 0.5;
}

double TerminalTheme::bodyContrast() const {
    return foreground.contrastRatio(background);
}

ThemeColor TerminalTheme::dimmedForeground() const {
    // Halfway to the background: white on black gives 127.5, rounded to 128 in each component.
    return foreground.blended(0.5, background);
}

double TerminalTheme::dimmedContrast() const {
    return dimmedForeground().contrastRatio(background);
}

ThemeColor TerminalTheme::selection() const {
    if (selectionBackground)
        return *selectionBackground;
    // Only a quarter of the foreground remains on a dark background and a fifth on a light one, so
    // the selection stays near the background. White on black gives 63.75, rounded to 64, in each
    // component.
    return foreground.blended(isDark() ? 0.75 : 0.8, background);
}

double TerminalTheme::hintContrast() const {
    return ansi[8].contrastRatio(background);
}

ThemeColor TerminalTheme::accent() const {
    ThemeColor candidate = cursor.value_or(foreground);
    // A chroma of 0.25 needs a spread of at least 64 between the largest and smallest component.
    // The cursor #79C0FF has 255 - 121 = 134 and is used; a white cursor has 0 and gives way to
    // colour 4, which is taken without a chroma test of its own.
    return candidate.chroma() >= 0.25 ? candidate : ansi[4];
}

TerminalTheme TerminalTheme::shellShade() const {
    double lf = foreground.relativeLuminance(), lb = background.relativeLuminance();
    // The same formula as contrastRatio, written out because both luminances are at hand. White on
    // black has 21, so the shade aims for at least 16.8.
    double target = (std::max(lf, lb) + 0.05) / (std::min(lf, lb) + 0.05) * shellContrastKept;
    ThemeColor tint = accent();
    double t = lb < 0.5 ? 0.12 : 0.07;
    ThemeColor shade = background.blended(t, tint);
    // Weakens the tint by one percentage point at a time until the contrast is met. The lower
    // limit ends the loop near 2 %, and the last shade is then used even if it falls short of the
    // target. Each blend starts from the original background, so rounding errors do not add up.
    while (shade.contrastRatio(foreground) < target && t > 0.02) {
        t -= 0.01;
        shade = background.blended(std::clamp(t, 0.0, 1.0), tint);
    }
    // The copy keeps the name, foreground, cursor and numbered colours. Without a stored selection
    // colour, selection() on the copy blends towards the tinted background.
    TerminalTheme result = *this;
    result.id = ThemeID(id.rawValue() + "#shell");
    result.background = shade;
    return result;
}

bool TerminalTheme::paintsTheSameAs(const TerminalTheme &other) const {
    // The optional colours are compared as stored, not as painted: a theme without a selection
    // colour differs from one that stores exactly the colour selection() would derive.
    return background == other.background && foreground == other.foreground &&
           cursor == other.cursor && selectionBackground == other.selectionBackground &&
           ansi == other.ansi;
}

bool TerminalTheme::operator==(const TerminalTheme &other) const {
    // The name goes through canonicallyEqual rather than a plain string comparison, so the hash
    // below must use the matching canonicalHash.
    return id == other.id && unicode::canonicallyEqual(name, other.name) && paintsTheSameAs(other);
}

Json TerminalTheme::toJson() const {
    Json object = Json::object();
    object["id"] = id.toJson();
    object["name"] = name;
    object["background"] = background.toJson();
    object["foreground"] = foreground.toJson();
    // Absent colours write no key at all, which fromJson reads back as absent.
    if (cursor)
        object["cursor"] = cursor->toJson();
    if (selectionBackground)
        object["selectionBackground"] = selectionBackground->toJson();
    Json list = Json::array();
    for (const ThemeColor &color : ansi)
        list.push_back(color.toJson());
    object["ansi"] = std::move(list);
    return object;
}

TerminalTheme TerminalTheme::fromJson(const Json &value) {
    json::requireObject(value);
    ThemeID id = ThemeID::fromJson(json::require(value, "id"));
    std::string name = json::requireString(value, "name");
    ThemeColor background = ThemeColor::fromJson(json::require(value, "background"));
    ThemeColor foreground = ThemeColor::fromJson(json::require(value, "foreground"));
    std::optional<ThemeColor> cursor = optionalColor(value, "cursor");
    std::optional<ThemeColor> selection = optionalColor(value, "selectionBackground");
    const Json &list = json::require(value, "ansi");
    // Checked before the loop so that a value of another type is reported as such. The length is
    // not checked, since the constructor cuts or fills the list.
    if (!list.is_array())
        throw DecodingError::typeMismatch("\"ansi\" is not an array");
    std::vector<ThemeColor> ansi;
    for (const Json &entry : list)
        ansi.push_back(ThemeColor::fromJson(entry));
    return TerminalTheme(std::move(id), std::move(name), background, foreground, cursor, selection,
                         ansi);
}

const std::vector<TerminalTheme> &TerminalTheme::presets() {
    // A function-local static: built once, safely, whichever thread asks first.
    static const std::vector<TerminalTheme> themes = makePresets();
    return themes;
}

const TerminalTheme &TerminalTheme::corvaneDark() {
    // Positions follow the order in makePresets, here and in the seven getters below.
    return presets()[0];
}
const TerminalTheme &TerminalTheme::corvaneLight() {
    return presets()[1];
}
const TerminalTheme &TerminalTheme::highContrastDark() {
    return presets()[2];
}
const TerminalTheme &TerminalTheme::solarizedDark() {
    return presets()[3];
}
const TerminalTheme &TerminalTheme::solarizedLight() {
    return presets()[4];
}
const TerminalTheme &TerminalTheme::dracula() {
    return presets()[5];
}
const TerminalTheme &TerminalTheme::nord() {
    return presets()[6];
}
const TerminalTheme &TerminalTheme::gruvboxDark() {
    return presets()[7];
}

// Searches the built-in themes only and returns a copy, which the caller may change without
// touching the shared list.
std::optional<TerminalTheme> TerminalTheme::preset(const ThemeID &id) {
    for (const TerminalTheme &theme : presets()) {
        if (theme.id == id)
            return theme;
    }
    return std::nullopt;
}

} // namespace corvane

std::size_t
std::hash<corvane::TerminalTheme>::operator()(const corvane::TerminalTheme &theme) const noexcept {
    std::size_t seed =
        corvane::hashValues(theme.id, corvane::unicode::canonicalHash(theme.name), theme.background,
                            theme.foreground, theme.cursor, theme.selectionBackground);
    // The seed is carried from colour to colour, so all sixteen take part, as they do in equality.
    for (const auto &color : theme.ansi)
        corvane::hashCombine(seed, color);
    return seed;
}
