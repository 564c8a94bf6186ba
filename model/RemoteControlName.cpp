/*
 * Builds the short names of remote sessions from a title and a place, and reads the title back out
 * of such a name. Both directions pass their text through cleaned first, so that differences in
 * white space and control characters do not get in the way of matching. make joins the parts and
 * leaves cutting to shortened. forFirstPrompt picks a heading with line, builds a name and keeps
 * it only if title finds a heading in it again. Lengths count grapheme clusters, while the content
 * checks look at single scalars.
 */
#include "model/RemoteControlName.h"

#include "model/Characters.h"
#include "model/PromptRules.h"
#include "model/Unicode.h"

#include <algorithm>
#include <memory>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvane {

namespace {

using Characters = std::vector<std::string>;

constexpr std::string_view ellipsis = "\u2026";
constexpr std::size_t minimumTitleBudget = 8;

std::string joined(Characters::const_iterator begin, Characters::const_iterator end) {
    std::string text;
    for (auto it = begin; it != end; ++it)
        text += *it;
    return text;
}

// Decodes UTF-8 and hands each scalar to the visitor. U8_NEXT moves the index on and gives a
// negative value for malformed bytes, which the visitor sees as U+FFFD, so no visitor has to
// handle errors.
template <typename Visit> void forEachScalar(std::string_view text, Visit visit) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        visit(c < 0 ? 0xFFFD : c);
    }
}

// One user-visible character can hold several scalars, CR LF for example, so all of them must be
// controls.
bool isControlOnly(std::string_view character) {
    bool control = true;
    forEachScalar(character,
                  [&](UChar32 c) { control = control && u_charType(c) == U_CONTROL_CHAR; });
    return control;
}

// Runs of white space and control characters become one space; both ends are trimmed.
std::string cleaned(std::string_view text) {
    std::string result;
    bool separated = false;
    for (const std::string &c : characters::split(text)) {
        if (characters::isWhitespace(c) || isControlOnly(c)) {
            separated = true;
            continue;
        }
        // The pending space is written only once another visible character follows, which is what
        // trims both ends: "  a\t\n b " becomes "a b".
        if (separated && !result.empty())
            result += ' ';
        separated = false;
        result += c;
    }
    return result;
}

// Text that cleans to nothing counts as missing, so callers need to test only for absence.
std::optional<std::string> cleanedOrAbsent(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    std::string result = cleaned(*text);
    if (result.empty())
        return std::nullopt;
    return result;
}

// Content is anything but punctuation, spaces, controls and format characters.
bool hasContent(std::string_view text) {
    bool content = false;
    forEachScalar(text, [&](UChar32 c) {
        switch (u_charType(c)) {
        case U_CONNECTOR_PUNCTUATION:
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
        case U_SPACE_SEPARATOR:
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
            break;
        default:
            content = true;
        }
    });
    return content;
}

// Canonical caseless matching: canonically equivalent texts and letter-case variants are equal.
std::string caseless(std::string_view text) {
    // Folding can leave text that is no longer normalized, hence a second pass after it. A
    // composed "É" and an "E" with a combining accent both end as "e" plus that accent. If the
    // normalizer is not available, case folding alone decides.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (U_SUCCESS(status))
        value = nfd->normalize(value, status);
    value.foldCase(U_FOLD_CASE_DEFAULT);
    if (U_SUCCESS(status))
        value = nfd->normalize(value, status);
    std::string out;
    value.toUTF8String(out);
    return out;
}

bool caselessEqual(std::string_view a, std::string_view b) {
    return caseless(a) == caseless(b);
}

bool isTrailingPunctuation(const std::string &character) {
    return character == " " || character == "\u00B7" || character == "-" || character == "," ||
           character == ":";
}

// Cuts a text to at most `limit` characters, at a space in its second half when there is one,
// and marks the cut with an ellipsis.
std::string shortened(std::string_view text, std::size_t limit) {
    Characters characters = characters::split(text);
    if (characters.size() <= limit)
        return std::string(text);
    // One character is reserved for the ellipsis, so the result stays within the limit, which must
    // be at least 1 or this subtraction wraps.
    std::size_t keep = limit - 1;
    for (std::size_t i = keep; i-- > 0;) {
        if (characters[i] == " ") {
            // With a limit of 60, keep is 59 and the last space is used only from index 30 on. An
            // earlier one would cost more than half of the text, so the cut then falls inside the
            // word.
            if (i > keep / 2)
                keep = i;
            break;
        }
    }
    // Removes what would dangle before the ellipsis: a cut after "Fix build ·" gives "Fix build…".
    while (keep > 0 && isTrailingPunctuation(characters[keep - 1]))
        --keep;
    return joined(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(keep)) +
           std::string(ellipsis);
}

// A lower-case identifier of at least four characters, as some names carry after the place.
bool isIdentifierTail(std::string_view text) {
    if (unicode::graphemeCount(text) < 4)
        return false;
    // Any byte of a non-ASCII character fails here too, so "ab12" passes while "Ab12" and "café"
    // do not.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// Paste markers stand in for pasted text and images; a line of nothing else names nothing.
bool isOnlyPasteMarkers(const std::string &line) {
    // Compiled once, on first use, and shared by later calls; each call makes its own matcher. If
    // compiling fails the pointer stays null and no line is taken for a marker.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(R"((?:\s*\[(?:Pasted text|Image) #\d+[^\]]*\]\s*)+)"), 0,
            error, status));
        return U_SUCCESS(status) ? std::move(compiled) : nullptr;
    }();
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(line.data(), static_cast<std::int32_t>(line.size())));
    // The matcher refers to the input instead of copying it, so the input must be declared first
    // and outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    // The whole line has to match: "[Image #1] [Image #2]" does, "see [Image #1]" does not.
    bool matches = matcher->matches(status);
    return U_SUCCESS(status) && matches;
}

// LF, VT, FF, CR, NEL and the Unicode line and paragraph separators.
bool isLineBreak(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The non-empty lines of a text; CR LF and every other line break end a line.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isLineBreak(c)) {
            // CR LF counts as two breaks, and the empty line between them is dropped here.
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before the next line
            // is gathered.
            current.clear();
        } else {
            // Copies the original bytes, malformed ones included, rather than encoding the scalar
            // again.
            current.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

// The last component of a folder as written, ignoring a trailing "/"; "/" for the root.
std::optional<std::string> folderName(const std::filesystem::path &folder) {
    std::string_view text = folder.native();
    // Stopping at one character keeps the root: "/home/app/" is read as "/home/app", and "//" as
    // "/".
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    if (text == "/")
        return std::string(text);
    std::size_t slash = text.rfind('/');
    std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::optional<std::string> RemoteControlName::make(const std::optional<std::string> &title,
                                                   const std::optional<std::string> &folder,
                                                   const std::optional<std::string> &machine) {
    std::optional<std::string> place = cleanedOrAbsent(folder);
    std::optional<std::string> computer = cleanedOrAbsent(machine);
    std::optional<std::string> heading = cleanedOrAbsent(title);
    // The title is compared with the folder alone, before the computer is added, so "app" is
    // dropped for "App on laptop" as well.
    if (heading && (!hasContent(*heading) || (place && caselessEqual(*heading, *place)))) {
        heading.reset();
    }

    std::string where;
    if (place) {
        where = *place;
        if (computer)
            where += " on " + *computer;
    } else if (computer) {
        where = "on " + *computer;
    }

    if (!heading) {
        if (where.empty())
            return std::nullopt;
        return shortened(where, limit);
    }
    if (where.empty())
        return shortened(*heading, limit);

    // The separator takes 3 characters. A place of 49 makes this 52 and leaves the title its
    // minimum of 8; a place of 50 leaves 7, and the name becomes the place alone.
    std::size_t used = unicode::graphemeCount(where) + unicode::graphemeCount(separator);
    // The first test must come before the subtraction, which would wrap for a place longer than
    // the limit.
    if (used > limit || limit - used < minimumTitleBudget)
        return shortened(where, limit);
    return shortened(*heading, limit - used) + std::string(separator) + where;
}

std::optional<std::string> RemoteControlName::make(const SessionSummary &summary,
                                                   const std::optional<std::string> &machine) {
    std::optional<std::string> title;
    if (summary.displayNameSource() != SessionSummary::DisplayNameSource::projectAndDate) {
        title = summary.displayName();
    }
    std::optional<std::string> folder;
    if (summary.project()) {
        folder = summary.project()->displayName();
    } else if (summary.workingDirectory()) {
        folder = folderName(*summary.workingDirectory());
    }
    return make(title, folder, machine);
}

std::optional<std::string> RemoteControlName::line(std::string_view prompt) {
    if (PromptRules::isExcluded(prompt))
        return std::nullopt;
    // For the lines "[Image #1]", "---" and "Fix login" the result is "Fix login". Its length is
    // not limited here; make does that.
    for (const std::string &text : lines(prompt)) {
        std::string candidate = cleaned(text);
        if (!candidate.empty() && hasContent(candidate) && !isOnlyPasteMarkers(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RemoteControlName::forFirstPrompt(std::string_view prompt,
                                                             std::string_view place) {
    std::optional<std::string> heading = line(prompt);
    if (!heading)
        return std::nullopt;
    // No computer is passed, because title expects the name to end with exactly the separator and
    // the place.
    std::optional<std::string> name = make(heading, std::string(place), std::nullopt);
    if (!name)
        return std::nullopt;
    // A name whose title was dropped would be read back as no title at all; give none instead.
    if (!title(*name, {std::string(place)}))
        return std::nullopt;
    return name;
}

std::optional<std::string> RemoteControlName::title(std::string_view name,
                                                    const std::vector<std::string> &places) {
    // Without a place no title can end with one; lists ask this of every row.
    if (places.empty())
        return std::nullopt;
    std::string full = cleaned(name);
    // The full name stays a candidate even when a tail is cut below, since a place such as
    // "corvane" looks like an identifier itself.
    std::vector<Characters> candidates{characters::split(full)};
    std::size_t last = full.rfind(separator);
    // "Fix tests · app · ab12" also yields the candidate "Fix tests · app", from which the place
    // can then be matched.
    if (last != std::string::npos && isIdentifierTail(full.substr(last + separator.size()))) {
        candidates.push_back(characters::split(full.substr(0, last)));
    }

    std::vector<Characters> endings;
    std::vector<std::string> seen;
    for (const std::string &place : places) {
        std::string clean = cleaned(place);
        if (clean.empty())
            continue;
        bool duplicate = std::any_of(seen.begin(), seen.end(), [&](const std::string &other) {
            return unicode::canonicallyEqual(other, clean);
        });
        if (duplicate)
            continue;
        seen.push_back(clean);
        endings.push_back(characters::split(std::string(separator) + clean));
    }
    // With the places "app" and "web · app", the name "Fix · web · app" must give "Fix". Trying
    // the shorter ending first would give "Fix · web".
    std::stable_sort(endings.begin(), endings.end(),
                     [](const Characters &a, const Characters &b) { return a.size() > b.size(); });

    for (const Characters &ending : endings) {
        std::string endingText = joined(ending.begin(), ending.end());
        for (const Characters &candidate : candidates) {
            // Leaves at least one character for the heading and keeps the iterator below within
            // the candidate.
            if (candidate.size() <= ending.size())
                continue;
            auto cut = candidate.end() - static_cast<std::ptrdiff_t>(ending.size());
            if (!caselessEqual(joined(cut, candidate.end()), endingText))
                continue;
            // Taken from the candidate, so the title keeps its own letter case although the ending
            // was matched without regard to it.
            std::string heading = joined(candidate.begin(), cut);
            if (hasContent(heading))
                return heading;
        }
    }
    return std::nullopt;
}

// The computer goes in as the folder, so the name reads "Corvane · office" without "on". A blank
// computer name gives just "Corvane".
std::string RemoteControlName::console(std::string_view computerName) {
    return make(std::string("Corvane"), std::string(computerName), std::nullopt)
        .value_or("Corvane");
}

} // namespace corvane
