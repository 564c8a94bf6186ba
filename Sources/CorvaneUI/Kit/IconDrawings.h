#pragma once

#include <QIcon>

#include <optional>
#include <string_view>

namespace corvane::ui::IconDrawings {

// Our own mark for a symbol name, drawn in one grey on a 32-point square, for desktops whose icon
// theme lacks the symbol (or that have no theme, as a bare X server). Filled symbols keep their
// inner figure transparent, so views that tint a mark keep it readable. None for a name we do not
// draw.
std::optional<QIcon> draw(std::string_view symbol);

} // namespace corvane::ui::IconDrawings
