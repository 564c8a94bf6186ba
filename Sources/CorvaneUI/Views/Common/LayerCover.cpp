#include "CorvaneUI/Views/Common/LayerCover.h"

#include <QPainter>

#include <algorithm>

namespace corvane::ui {

LayerCover::LayerCover(const QPixmap &picture) : picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    declareOpaqueWhenWhole();
}

void LayerCover::setOpacity(double opacity) {
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    declareOpaqueWhenWhole();
    update();
}

// Whole, it hides all that lies under it, which Qt then leaves unpainted: the first frame of a
// switch paints the cover or the picture alone.
void LayerCover::declareOpaqueWhenWhole() {
    const bool covers = picture_.isNull() ||
                        QRect(QPoint(), picture_.deviceIndependentSize().toSize()).contains(rect());
    setAttribute(Qt::WA_OpaquePaintEvent, opacity_ >= 1 && covers);
}

void LayerCover::resizeEvent(QResizeEvent *) {
    declareOpaqueWhenWhole();
}

void LayerCover::paintEvent(QPaintEvent *) {
    if (opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    if (picture_.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawPixmap(0, 0, picture_);
}

} // namespace corvane::ui
