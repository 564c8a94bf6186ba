#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// A window frame as the window state keeps it: "x y w h screen-x screen-y screen-w screen-h",
// whole pixels, top-left origin, with the usable area of the screen it was on.
struct WindowFrameText {
    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Rect &) const = default;
        bool intersects(const Rect &other) const;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };
    // What the window manager draws around a window's content: title bar and borders.
    struct Margins {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool operator==(const Margins &) const = default;
    };

    Rect frame;
    Rect screen;

    bool operator==(const WindowFrameText &) const = default;

    std::string text() const;
    // Absent for anything but eight integers with a positive frame size.
    static std::optional<WindowFrameText> parse(const std::string &text);

    // Where the saved frame goes on the screens there are now (each one's usable area, the
    // primary first): as saved where it fits the screen it overlaps most; larger than that
    // screen, made no larger than it (and no smaller than `minimum`) and moved as little as
    // needed to lie inside it; on no screen, fitted to the primary one so and centred there.
    static Rect placed(const Rect &frame, const std::vector<Rect> &screens, Size minimum);
    // A window of `width` by `height` centred over the window `over`, then moved as little as
    // needed to lie inside `screen` (its top left corner inside when it is larger than that).
    static Rect centredOver(int width, int height, const Rect &over, const Rect &screen);
    // The content rectangle `content`, whose frame adds `margins`, made as much smaller as its
    // frame is larger than `area` and then moved as little as needed for the frame to lie inside.
    static Rect inside(const Rect &content, const Margins &margins, const Rect &area);
};

} // namespace corvane::ui
