#pragma once

#include <functional>

class QScrollBar;

namespace corvane::ui::ScrollGlide {

// How long a glide takes unless a view asks for another length; it eases out.
inline constexpr int milliseconds = 100;

// Scrolls the bar to `value` inside the glide. A glide that is overtaken gives way to the newer
// one, which starts where the bar stands.
void to(QScrollBar &bar, int value, int duration = milliseconds);

// Where the bar is on its way to: the end of its glide under way, else where it stands.
int destination(const QScrollBar &bar);

// Glides to where `scroll` would put the bar: it lets `scroll` (a view's own "make this visible")
// move the bar, puts the bar back, and glides there. Nothing moves when `scroll` does not.
void reveal(QScrollBar &bar, const std::function<void()> &scroll, int duration = milliseconds);

} // namespace corvane::ui::ScrollGlide
