/*
 * Each fade runs one overlay from a starting opacity to clear, after which the overlay deletes
 * itself. The guarded pointers then turn null, which is how the rest state is known. A new fade
 * reads how much showed before it stops the old one.
 */
#include "CorvaneUI/Views/Common/LayerFade.h"

#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Common/LayerCover.h"

#include <QPropertyAnimation>
#include <QStackedLayout>

namespace corvane::ui {

namespace {

// Over the layer's place, above the layer, from `opacity` to clear with the fades' curve; gone
// once clear.
void lay(QStackedLayout &layers, LayerCover &cover, const QWidget &layer, double opacity,
         int milliseconds) {
    layers.addWidget(&cover);
    cover.setGeometry(layer.geometry());
    cover.raise();
    cover.setOpacity(opacity);
    cover.show();
    auto *fade = new QPropertyAnimation(&cover, "opacity", &cover);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(Fade::easeOut());
    fade->setStartValue(opacity);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, &cover, [&cover] {
        cover.hide();
        // Deferred, because the animation still emitting this signal is the cover's child.
        cover.deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

LayerFade::LayerFade(QStackedLayout &layers) : layers_(layers) {}

double LayerFade::shown() const {
    if (cover_)
        return 1 - cover_->opacity();
    return picture_ ? picture_->opacity() : 1;
}

bool LayerFade::fades(const QWidget &layer) const {
    return (cover_ || picture_) && faded_ == &layer;
}

void LayerFade::stop() {
    // Takes the running animation along and nulls both pointers; deleting null does nothing.
    for (LayerCover *over : {cover_.data(), picture_.data()})
        delete over;
}

void LayerFade::in(QWidget &layer, int milliseconds) {
    const double from = fades(layer) ? shown() : 0;
    stop();
    faded_ = &layer;
    cover_ = new LayerCover;
    // Turned back with the picture at 0.3, `from` is 0.3 and the cover starts at 0.7.
    lay(layers_, *cover_, layer, 1 - from, milliseconds);
}

void LayerFade::out(QWidget &layer, int milliseconds) {
    const double from = fades(layer) ? shown() : 1;
    stop();
    faded_ = &layer;
    picture_ = new LayerCover(layer.grab());
    lay(layers_, *picture_, layer, from, milliseconds);
}

} // namespace corvane::ui
