#include "CorvaneUI/Windows/WindowFrameText.h"

#include <algorithm>
#include <sstream>

namespace corvane::ui {

namespace {

// Where a span of `length` starting at `start` goes to lie inside the span of the area (its start
// inside when it is longer).
int within(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

bool WindowFrameText::Rect::intersects(const Rect &other) const {
    return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
           other.y < y + height;
}

std::string WindowFrameText::text() const {
    std::ostringstream out;
    out << frame.x << ' ' << frame.y << ' ' << frame.width << ' ' << frame.height << ' ' << screen.x
        << ' ' << screen.y << ' ' << screen.width << ' ' << screen.height;
    return out.str();
}

std::optional<WindowFrameText> WindowFrameText::parse(const std::string &text) {
    std::istringstream in(text);
    WindowFrameText parsed;
    Rect *rects[] = {&parsed.frame, &parsed.screen};
    for (Rect *rect : rects)
        if (!(in >> rect->x >> rect->y >> rect->width >> rect->height))
            return std::nullopt;
    std::string rest;
    if (in >> rest)
        return std::nullopt;
    if (parsed.frame.width <= 0 || parsed.frame.height <= 0)
        return std::nullopt;
    return parsed;
}

WindowFrameText::Rect WindowFrameText::placed(const Rect &frame, const std::vector<Rect> &screens) {
    for (const Rect &screen : screens)
        if (frame.intersects(screen))
            return frame;
    if (screens.empty())
        return frame;
    const Rect &primary = screens.front();
    return {primary.x + (primary.width - frame.width) / 2,
            primary.y + (primary.height - frame.height) / 2, frame.width, frame.height};
}

WindowFrameText::Rect WindowFrameText::centredOver(int width, int height, const Rect &over,
                                                   const Rect &screen) {
    return {within(over.x + (over.width - width) / 2, width, screen.x, screen.width),
            within(over.y + (over.height - height) / 2, height, screen.y, screen.height), width,
            height};
}

WindowFrameText::Rect WindowFrameText::inside(const Rect &content, const Margins &margins,
                                              const Rect &area) {
    const int sideways = margins.left + margins.right;
    const int upright = margins.top + margins.bottom;
    const int width = std::min(content.width + sideways, area.width);
    const int height = std::min(content.height + upright, area.height);
    const int x = within(content.x - margins.left, width, area.x, area.width);
    const int y = within(content.y - margins.top, height, area.y, area.height);
    return {x + margins.left, y + margins.top, std::max(1, width - sideways),
            std::max(1, height - upright)};
}

} // namespace corvane::ui
