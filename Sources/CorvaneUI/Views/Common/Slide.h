#pragma once

class QPoint;
class QWidget;

namespace corvane::ui::Slide {

// Moves the widget from `from` to `to` over `milliseconds` with the fades' ease-out, as a card or
// a notice comes in from an edge or goes out to it beside its fade. A slide of the widget under
// way gives way to the new one.
void move(QWidget &widget, QPoint from, QPoint to, int milliseconds);

// Sends a slide under way on to `to`, its start moved by as much as its end, when what the
// widget lies over moved or changed size; without a slide the widget goes to `to` at once.
void follow(QWidget &widget, QPoint to);

// Ends a slide of the widget where it is.
void stop(QWidget &widget);

} // namespace corvane::ui::Slide
