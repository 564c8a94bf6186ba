#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace corvane::ui::SpinnerDrawing {

// The one busy indicator of the interface, as the desktop draws its round indeterminate one: a
// faint ring with a brighter arc turning round it. Widgets and painted rows alike draw it here,
// so every place that waits looks the same.

// Its usual side, in pixels.
inline constexpr int side = 16;
// How long the arc takes to go round once, and how often a turning spinner is drawn anew.
inline constexpr int turnMilliseconds = 1000;
inline constexpr int frameMilliseconds = 40;

// How far round the arc has come after `elapsedMilliseconds`, as a fraction of a turn.
double turnAfter(long long elapsedMilliseconds);
// The turn now, shared by every spinner so that two side by side turn together.
double turnNow();
// The ring centred in `box` (as large as its shorter side allows) in `ink`, the arc's middle
// `turn` of the way round from the top, clockwise.
void paint(QPainter &painter, const QRectF &box, const QColor &ink, double turn);

} // namespace corvane::ui::SpinnerDrawing
