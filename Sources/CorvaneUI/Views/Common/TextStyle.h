#pragma once

#include <QFont>

// The smaller text styles, as sizes taken from the body font, so that views set in them read
// alike whatever the desktop's body size is.
namespace corvane::ui::TextStyle {

// Whole sentences beside a control, a list's lines: a point under a 13-point body.
inline constexpr double calloutScale = 0.92;
// Small notes, headings of a list's days, warnings under a field.
inline constexpr double captionScale = 0.85;

QFont callout(const QFont &body);
QFont caption(const QFont &body);

} // namespace corvane::ui::TextStyle
