#pragma once

#include "CorvaneCore/Files/TextLocation.h"
#include "CorvaneUI/Files/Editor/EditorPlace.h"

#include <QStringView>

#include <cstdint>
#include <vector>

namespace corvane::ui {

// Lines as the editor counts them, over a text in UTF-16 units: LF, CRLF, a lone CR, U+0085,
// U+2028 and U+2029 each end a line. The document holds U+2028 and U+0085 inside a block, so
// the editor's lines are not its blocks.
namespace EditorLines {

// The offsets at which lines begin: 0 first, one more after each line break, so a text that
// ends with a break has a last, empty line.
std::vector<std::int64_t> lineStarts(QStringView text);

struct Ranges {
    // What Go to Line selects: the whole line, or a caret at the column.
    EditorPlace::Range selection;
    // The line without its break.
    EditorPlace::Range line;
    bool operator==(const Ranges &) const = default;
};

// The line of a location (past the end means the last line) and, with a column, a caret that
// many characters in (a surrogate pair or a base with its combining marks is one), never past
// the line's end.
Ranges ranges(const core::TextLocation &location, QStringView text);

// The line-number ruler: its labels are two points smaller than the text, never below 9; it is
// wide enough for the line count's digits, never fewer than three, and 16 points more.
double labelPointSize(double textPointSize);
int rulerThickness(double digitWidth, std::int64_t lines);

} // namespace EditorLines
} // namespace corvane::ui
