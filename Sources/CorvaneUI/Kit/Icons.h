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

// The colour of an agent's mark where the interface names the agent: Claude Code's orange
// (#D97757), moved until it contrasts at least 3:1 with the window's background for the
// appearance (#323232 dark, #E8E8E8 light); Codex in the caller's ink whatever the appearance.
QColor agentMarkInk(ProviderID provider, const QColor &ink, bool dark);
// The neutral mark in that colour at `side` points, its edges on whole device pixels at
// `scale` (a scale below 1 counts as 1).
QPixmap agentMark(ProviderID provider, int side, const QColor &ink, bool dark, qreal scale);

} // namespace corvane::ui::Icons
