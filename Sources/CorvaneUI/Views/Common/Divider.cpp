/*
 * Fills its whole rectangle on each paint, which the opaque attribute requires, as Qt then erases
 * no background beneath it.
 */
#include "CorvaneUI/Views/Common/Divider.h"

#include <QPainter>

namespace corvane::ui {

Divider::Divider(QWidget *parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
}

} // namespace corvane::ui
