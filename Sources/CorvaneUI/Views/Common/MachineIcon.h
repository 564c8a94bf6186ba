#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"

#include <QPalette>
#include <QPixmap>

namespace corvane::ui::MachineIcon {

// A computer's icon as lists, cards and bars show it: the badge's symbol at `side` points in the
// secondary text colour, faded for a computer that is away, with a small orange exclamation mark
// at its bottom trailing corner when the computer needs the person.
QPixmap pixmap(const MachineBadge &badge, int side, const QPalette &palette);

} // namespace corvane::ui::MachineIcon
