#pragma once

#include <QEasingCurve>

#include <functional>

class QWidget;

namespace corvane::ui::Fade {

// Shows the widget and brings its opacity to whole with an ease-out over `milliseconds`, from
// where an overtaken fade left it, or from clear when `afresh` (a new note fades in even over
// the one it replaces). Once whole the widget paints as it would without the fade.
void in(QWidget &widget, int milliseconds, bool afresh = false);

// Brings the widget's opacity to clear with an ease-out over `milliseconds`, hides it then and
// calls `hidden`. A fade in that overtakes it ends it with neither.
void out(QWidget &widget, int milliseconds, std::function<void()> hidden = {});

// Ends any fade of the widget where it is; from then on it paints unfaded.
void stop(QWidget &widget);

// Sets the widget's opacity for a fade to go on from, ending any fade under way.
void hold(QWidget &widget, double opacity);

// The opacity the widget's fade has it at: whole when it is not fading.
double opacity(const QWidget &widget);

// The curve of every fade and motion of a window's parts: quick at first, settling gently.
QEasingCurve easeOut();

} // namespace corvane::ui::Fade
