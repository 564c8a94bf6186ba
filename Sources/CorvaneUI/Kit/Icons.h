#pragma once

#include "model/ProviderID.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace corvane::ui::Icons {

// The icon-theme name that stands for one of the symbol names the models use; empty for a
// symbol without one.
std::string_view themeName(std::string_view symbol);

// The icon for a symbol name: the desktop's icon theme when it has it, else a small mark of our
// own; an unknown name gets a generic mark.
QIcon named(std::string_view symbol);

// A symbol's icon at one size, its shape painted in one colour (the marks that carry a state's
// colour: found, missing, needs an answer, ...).
QPixmap tinted(std::string_view symbol, int side, const QColor &ink);

// A copy of the pixmap painted at the given opacity.
QPixmap faded(const QPixmap &pixmap, double opacity);

// The neutral mark that stands for an agent in lists and cards (a letter on a rounded square,
// never a maker's logo).
QIcon agentMark(ProviderID provider);

} // namespace corvane::ui::Icons
