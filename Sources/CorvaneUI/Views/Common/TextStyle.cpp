/*
 * Derives the smaller fonts by multiplying the body's point size: a 13-point body gives 11.96 for
 * callouts and 11.05 for captions.
 */
#include "CorvaneUI/Views/Common/TextStyle.h"

namespace corvane::ui {

namespace {

QFont scaled(const QFont &body, double by) {
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() * by);
    return font;
}

} // namespace

QFont TextStyle::callout(const QFont &body) {
    return scaled(body, calloutScale);
}

QFont TextStyle::caption(const QFont &body) {
    return scaled(body, captionScale);
}

} // namespace corvane::ui
