#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"

#include <QPalette>
#include <QPixmap>

namespace corvane::ui::MachineIcon {

// A computer's icon as lists, cards and bars show it: the badge's symbol at `side` points in the
// secondary text colour, faded for a computer that is away. When the computer needs the person,
// a heavy orange exclamation mark sits over its bottom trailing corner, reaching a little past
// the icon's square to the right and below it; draw the pixmap unscaled at the icon's top left.
QPixmap pixmap(const MachineBadge &badge, int side, const QPalette &palette);

// The width the icon takes in a row: `side`, and a quarter more where the mark needs room.
int width(const MachineBadge &badge, int side);

} // namespace corvane::ui::MachineIcon
