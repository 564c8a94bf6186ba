/*
 * Turns a card size and a grid width into columns and card widths, and keyboard, pinch and slider
 * input into a position or a size. The functions keep no state between calls. rowLength() and
 * cardWidth() both start from cardWidths(), so the column count and the width of a card agree.
 */
#include "CorvaneUI/Views/Overview/OverviewGridLayout.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui::OverviewGridLayout {

namespace {

struct SizeFacts {
    WidthRange width;
    int height;
    int promptLines;
    std::size_t replyCharacters;
};

// The raw value is the row's index, so the rows must stay in the order of the sizes, 0 to 4.
const SizeFacts &facts(OverviewCardSize size) {
    static const SizeFacts table[] = {
        {{240, 340}, 150, 1, 380},  {{290, 420}, 198, 1, 700},  {{360, 540}, 290, 2, 1400},
        {{460, 700}, 420, 2, 2600}, {{600, 960}, 600, 3, 5000},
    };
    return table[rawValue(size)];
}

} // namespace

WidthRange widthBounds(OverviewCardSize size) {
    return facts(size).width;
}
int cardHeight(OverviewCardSize size) {
    return facts(size).height;
}
int promptLines(OverviewCardSize size) {
    return facts(size).promptLines;
}
std::size_t replyCharacters(OverviewCardSize size) {
    return facts(size).replyCharacters;
}

WidthRange cardWidths(OverviewCardSize size, double width) {
    const WidthRange bounds = widthBounds(size);
    if (width <= 0)
        return bounds;
    double available = width - 2 * margin;
    // At least 1, so that the divisor in rowLength() stays positive and the least width stays
    // below the greatest.
    if (available <= 1)
        available = 1;
    return {std::min(available, bounds.least), bounds.greatest};
}

int rowLength(OverviewCardSize size, double width) {
    const double least = cardWidths(size, width).least;
    // The extra spacing pairs each card with a gap: at 1000 wide and a least width of 360, 978 /
    // 374 gives 2 columns, and cardWidth() then shares 950 between them, 475 each.
    const double fitting = std::floor((width - 2 * margin + spacing) / (least + spacing));
    return std::max(1, static_cast<int>(fitting));
}

double cardWidth(OverviewCardSize size, double width) {
    const WidthRange range = cardWidths(size, width);
    const int columns = rowLength(size, width);
    const double shared = (width - 2 * margin - spacing * (columns - 1)) / columns;
    return std::clamp(shared, range.least, range.greatest);
}

std::optional<std::size_t> move(Arrow arrow, std::optional<std::size_t> chosen, std::size_t count,
                                OverviewCardSize size, double width) {
    if (count == 0)
        return std::nullopt;
    if (!chosen || *chosen >= count)
        return 0;
    const auto i = static_cast<long>(*chosen);
    const long n = rowLength(size, width);
    const long c = static_cast<long>(count);
    long target = i;
    switch (arrow) {
    case Arrow::left:
        target = std::max(0L, i - 1);
        break;
    case Arrow::up:
        target = i - n < 0 ? i : i - n;
        break;
    case Arrow::right:
        target = i + 1 >= c ? i : i + 1;
        break;
    case Arrow::down:
        // Without a card straight below, the last card is taken if it stands in a lower row: of 8
        // cards in rows of 3, index 5 goes to 7, but 6 stays.
        if (i + n < c)
            target = i + n;
        else
            target = i / n < (c - 1) / n ? c - 1 : i;
        break;
    }
    return static_cast<std::size_t>(target);
}

int pinchSteps(double magnification) {
    if (!std::isfinite(magnification))
        return 0;
    // Truncation drops a part step both ways: 1.65 gives 2 and 0.5 gives -1.
    const double steps = std::trunc((magnification - 1) / 0.3);
    return static_cast<int>(std::clamp(steps, -5.0, 5.0));
}

OverviewCardSize pinched(OverviewCardSize start, double magnification) {
    const int raw = std::clamp(rawValue(start) + pinchSteps(magnification), 0, 4);
    return *overviewCardSize(raw);
}

OverviewCardSize sliderSize(double value, OverviewCardSize current) {
    if (!std::isfinite(value))
        return current;
    return overviewCardSize(std::llround(value)).value_or(current);
}

} // namespace corvane::ui::OverviewGridLayout
