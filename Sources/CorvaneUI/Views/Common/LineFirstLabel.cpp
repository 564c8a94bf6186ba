/*
 * Adds margins to the one-line text width, then asks the wrapping label for its height there: 100
 * of text with side margins of 4 gives 109.
 */
#include "CorvaneUI/Views/Common/LineFirstLabel.h"

namespace corvane::ui {

LineFirstLabel::LineFirstLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setWordWrap(true);
}

QSize LineFirstLabel::sizeHint() const {
    const QMargins around = contentsMargins();
    const int width =
        fontMetrics().horizontalAdvance(text()) + around.left() + around.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
}

} // namespace corvane::ui
