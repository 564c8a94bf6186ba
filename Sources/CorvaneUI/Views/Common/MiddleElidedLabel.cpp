/*
 * Keeps the full text apart from the shown one, so that each resize cuts afresh from the whole and
 * a widened label regains what it had lost.
 */
#include "CorvaneUI/Views/Common/MiddleElidedLabel.h"

#include <QResizeEvent>

namespace corvane::ui {

MiddleElidedLabel::MiddleElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString &text) {
    full_ = text;
    elide();
}

void MiddleElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void MiddleElidedLabel::elide() {
    const int room = contentsRect().width();
    // Without any room yet, the whole text is set.
    setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
}

} // namespace corvane::ui
