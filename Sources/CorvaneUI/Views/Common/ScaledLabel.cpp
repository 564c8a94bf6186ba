/*
 * Builds a child label and multiplies the point size of the font it starts with, so 10 points at
 * 0.8 become 8.
 */
#include "CorvaneUI/Views/Common/ScaledLabel.h"

#include <QLabel>

namespace corvane::ui {

QLabel *scaledLabel(QWidget *parent, double scale) {
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace corvane::ui
