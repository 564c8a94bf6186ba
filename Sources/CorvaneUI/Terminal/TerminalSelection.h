#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::ui {

class VtScreen;

// A place in the terminal's text: `line` counts from the first line the scrollback ever held, so
// it keeps naming the same text while rows move up into the scrollback.
struct TextPoint {
    std::int64_t line = 0;
    int column = 0;
    auto operator<=>(const TextPoint &) const = default;
};

// The selected range of a terminal, by characters, words or lines, like a desktop terminal's.
class TerminalSelection {
public:
    enum class Unit { character, word, line };

    void begin(TextPoint at, Unit unit, const VtScreen &screen);
    void extend(TextPoint to, const VtScreen &screen);
    void selectAll(const VtScreen &screen);
    void clear() { anchor_.reset(); }
    // Moves the whole selection by whole lines (positive: down), with text that moved.
    void move(int lines);

    bool active() const { return anchor_.has_value() && start() != end(); }
    // Inclusive start, exclusive end, ordered.
    TextPoint start() const;
    TextPoint end() const;
    bool contains(TextPoint point) const;

    // The selected text: soft-wrapped rows joined, hard line ends as LF, trailing blanks of each
    // line dropped.
    std::string text(const VtScreen &screen) const;

    // The absolute line of an index into the screen's lines, and back (absent when scrolled away).
    static std::int64_t absoluteLine(const VtScreen &screen, std::size_t index);
    static std::optional<std::size_t> lineIndex(const VtScreen &screen, std::int64_t line);

private:
    // The cell range of the word around a point: letters, digits and the characters of paths and
    // links.
    static std::pair<int, int> wordAround(const VtScreen &screen, TextPoint at);

    std::optional<TextPoint> anchor_;
    TextPoint head_;
    // The unit the anchor covers (a word or a line on double and triple click).
    TextPoint anchorStart_, anchorEnd_;
    Unit unit_ = Unit::character;
};

} // namespace corvane::ui
