#include "CorvaneUI/Views/Common/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>

#include <cmath>

namespace corvane::ui {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode_(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text) {
    if (text == full_)
        return;
    full_ = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * margin();
    // Rounded up: the cut compares the text's exact width with the room.
    const int whole = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(full_)));
    return {whole + frame, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide() {
    // Until a layout gives it a size the label has none of its own: it holds the whole text.
    const int room = testAttribute(Qt::WA_Resized) ? contentsRect().width() : 0;
    const QString shown = room > 0 ? fontMetrics().elidedText(full_, mode_, room) : full_;
    if (shown != text())
        setText(shown);
}

} // namespace corvane::ui
