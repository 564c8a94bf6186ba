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

// Wide enough for sums of any two saved numbers, which are outside bytes.
using Wide = long long;

// How much of the span starting at `start` of `length` lies inside the span of the area.
Wide overlap(int start, int length, int areaStart, int areaLength) {
    return std::max<Wide>(0, std::min<Wide>(Wide{start} + length, Wide{areaStart} + areaLength) -
                                 std::max(start, areaStart));
}

// A length no longer than the area's and no shorter than the window's least.
int fitted(int length, int areaLength, int least) {
    return std::max(least, std::min(length, areaLength));
}

// The screen that holds the most of `frame`, the first of equals; none when it is on none.
const WindowFrameText::Rect *screenHolding(const WindowFrameText::Rect &frame,
                                           const std::vector<WindowFrameText::Rect> &screens) {
    const WindowFrameText::Rect *holding = nullptr;
    Wide most = 0;
    for (const WindowFrameText::Rect &screen : screens) {
        if (!frame.intersects(screen))
            continue;
        const Wide area = overlap(frame.x, frame.width, screen.x, screen.width) *
                          overlap(frame.y, frame.height, screen.y, screen.height);
        if (area > most) {
            most = area;
            holding = &screen;
        }
    }
    return holding;
}

} // namespace

bool WindowFrameText::Rect::intersects(const Rect &other) const {
    return overlap(x, width, other.x, other.width) > 0 &&
           overlap(y, height, other.y, other.height) > 0;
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

WindowFrameText::Rect WindowFrameText::placed(const Rect &frame, const std::vector<Rect> &screens,
                                              Size minimum) {
    if (screens.empty())
        return frame;
    if (const Rect *screen = screenHolding(frame, screens)) {
        if (frame.width <= screen->width && frame.height <= screen->height)
            return frame;
        const int width = fitted(frame.width, screen->width, minimum.width);
        const int height = fitted(frame.height, screen->height, minimum.height);
        return {within(frame.x, width, screen->x, screen->width),
                within(frame.y, height, screen->y, screen->height), width, height};
    }
    const Rect &primary = screens.front();
    const int width = fitted(frame.width, primary.width, minimum.width);
    const int height = fitted(frame.height, primary.height, minimum.height);
    return {within(primary.x + (primary.width - width) / 2, width, primary.x, primary.width),
            within(primary.y + (primary.height - height) / 2, height, primary.y, primary.height),
            width, height};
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
