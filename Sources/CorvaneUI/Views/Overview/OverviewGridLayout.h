#pragma once

#include "CorvaneUI/WindowModel/OverviewCardSize.h"

#include <cstddef>
#include <optional>

namespace corvane::ui::OverviewGridLayout {

// The grid's margin on every side and the gap between cards, in both directions.
constexpr double margin = 18;
constexpr double spacing = 14;

struct WidthRange {
    double least = 0;
    double greatest = 0;
    bool operator==(const WidthRange &) const = default;
};

// What one card size asks for: its columns' bounds, its height, the prompt lines and how much
// of a reply it shows.
WidthRange widthBounds(OverviewCardSize size);
int cardHeight(OverviewCardSize size);
int promptLines(OverviewCardSize size);
std::size_t replyCharacters(OverviewCardSize size);

// The columns' widths in a grid `width` wide (margins included; 0 before it was measured). Only
// a grid narrower than one card lets its one column fall below the size's least width.
WidthRange cardWidths(OverviewCardSize size, double width);
// How many cards stand in one row: as many as fit at the least width, at least one.
int rowLength(OverviewCardSize size, double width);
// The width of each card in a row of `rowLength` cards.
double cardWidth(OverviewCardSize size, double width);

enum class Arrow { left, right, up, down };
// The card the arrow key chooses, by position among `count` cards, from the chosen one (none,
// or one no longer shown, chooses the first); none when there are no cards.
std::optional<std::size_t> move(Arrow arrow, std::optional<std::size_t> chosen, std::size_t count,
                                OverviewCardSize size, double width);

// Whole size steps of a pinch: every 30 % of magnification from its start, at most 5 each way.
int pinchSteps(double magnification);
OverviewCardSize pinched(OverviewCardSize start, double magnification);
// The size a slider value chooses (rounded to the nearest step), else `current`.
OverviewCardSize sliderSize(double value, OverviewCardSize current);

} // namespace corvane::ui::OverviewGridLayout
