#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::OpenFilePresentation {

// The card's limits, in points.
constexpr int cardWidth = 580;
constexpr int listHeight = 340;

// The field's placeholder; `machineName` none for a root on this computer.
std::string prompt(const std::optional<std::string> &machineName);
// The list's line while the files are listed.
std::string listing(const std::optional<std::string> &machineName);
// The line that stands when there are no rows; loading before the empty texts. The test for an
// empty query is on the raw text, so that blanks read as a query that matches nothing.
std::string emptyText(bool isLoading, const std::string &query,
                      const std::optional<std::string> &machineName);
inline constexpr const char *unsavedLabel = "Unsaved changes";

// A row's path split at its last "/": the name and the folder before it, with the character
// offset where the name starts within the whole path (characters are what the user sees as one).
struct RowPieces {
    std::string name;
    std::string folder;
    std::size_t nameOffset = 0;
    // After the last "." of the name; empty without one.
    std::string extension;
    bool operator==(const RowPieces &) const = default;
};
RowPieces pieces(const std::string &path);

// A piece of the path as runs of plain and bold text: a character at count i of `text` is bold
// when `matched` holds offset + i.
struct Run {
    std::string text;
    bool bold = false;
    bool operator==(const Run &) const = default;
};
std::vector<Run> highlighted(const std::string &text, std::size_t offset,
                             const std::vector<std::size_t> &matched);

} // namespace corvane::ui::OpenFilePresentation
