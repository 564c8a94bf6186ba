/*
 * Works on text alone: one function grows a word outwards from a cell until a bounding cell stops
 * it, the other judges the shape of such a word without looking at the disk. Neither keeps state.
 * A location suffix stays on the word that is found and is ignored only while judging it.
 */
#include "CorvaneUI/Files/Workspace/FileLink.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace corvane::ui {

namespace {

bool bounds(const std::string &cell) {
    static const std::vector<std::string> boundaries{
        "(", ")", "[",      "]",      "{",      "}",      "<", ">",     "\"",
        "'", "`", "\u201C", "\u201D", "\u2018", "\u2019", "|", "\u2502"};
    // Only one-byte cells are tested for white space, so a multi-byte space such as U+00A0 stays
    // inside a word.
    if (cell.size() == 1 && std::isspace(static_cast<unsigned char>(cell[0])))
        return true;
    return std::find(boundaries.begin(), boundaries.end(), cell) != boundaries.end();
}

// Bytes from 0x80 up pass undecoded, which lets UTF-8 letters into names.
bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// The word without a ":line" or ":line:column" suffix.
std::string_view withoutLocation(std::string_view word) {
    // Two rounds at most: "a.cpp:12:5" loses ":5", then ":12", while "a:1:2:3" stops at "a:1".
    for (int part = 0; part < 2; ++part) {
        const std::size_t colon = word.rfind(':');
        if (colon == std::string_view::npos || !allDigits(word.substr(colon + 1)))
            break;
        word = word.substr(0, colon);
    }
    return word;
}

} // namespace

std::optional<std::string> FileLink::word(const std::vector<std::string> &cells,
                                          std::size_t index) {
    if (index >= cells.size())
        return std::nullopt;
    std::size_t at = index;
    // The second half of a wide character is empty, so step left to the cell that holds its text.
    while (at > 0 && cells[at].empty())
        --at;
    if (cells[at].empty() || bounds(cells[at]))
        return std::nullopt;
    std::size_t first = at, last = at;
    // Empty cells count as inside, or a wide character would cut the word in two.
    auto inWord = [&](std::size_t i) { return cells[i].empty() || !bounds(cells[i]); };
    while (first > 0 && inWord(first - 1))
        --first;
    while (last + 1 < cells.size() && inWord(last + 1))
        ++last;
    std::string out;
    for (std::size_t i = first; i <= last; ++i)
        out += cells[i];
    return out;
}

bool FileLink::looksLikeFileName(const std::string &text) {
    const std::string_view word = withoutLocation(text);
    if (word.empty() || word.find("://") != std::string_view::npos)
        return false;
    // A path skips the character checks below, but "/" and "../.." are refused for holding nothing
    // except slashes and dots.
    if (word.find('/') != std::string_view::npos)
        return word != "/" && word.find_first_not_of("/.") != std::string_view::npos;
    // ".bashrc" passes; "..." fails because its second character is neither alphanumeric nor an
    // underscore.
    if (word.front() == '.') {
        return word.size() > 1 &&
               (std::isalnum(static_cast<unsigned char>(word[1])) || word[1] == '_') &&
               std::all_of(word.begin() + 1, word.end(), isNameCharacter);
    }
    const std::size_t dot = word.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == word.size())
        return false;
    // "1.25" is refused because "25" holds no letter; "archive.7z" passes.
    const std::string_view extension = word.substr(dot + 1);
    return std::any_of(extension.begin(), extension.end(),
                       [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }) &&
           std::all_of(word.begin(), word.end(), isNameCharacter);
}

} // namespace corvane::ui
