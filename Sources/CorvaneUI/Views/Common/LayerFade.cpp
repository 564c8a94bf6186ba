#include "CorvaneUI/Views/Common/LayerFade.h"

#include "CorvaneUI/Views/Common/Fade.h"

#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QWidget>

namespace corvane::ui {

namespace {

// The layer as it showed when it went.
class LayerPicture : public QWidget {
public:
    explicit LayerPicture(const QPixmap &picture) : picture_(picture) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawPixmap(0, 0, picture_); }

private:
    QPixmap picture_;
};

// Over the layer's place, above the layer, clear of the mouse; gone once it has faded.
void lay(QStackedLayout &layers, QWidget &over, const QWidget &layer, double opacity,
         int milliseconds) {
    over.setAttribute(Qt::WA_TransparentForMouseEvents);
    layers.addWidget(&over);
    over.setGeometry(layer.geometry());
    over.raise();
    Fade::hold(over, opacity);
    over.show();
    Fade::out(over, milliseconds, [&over] { over.deleteLater(); });
}

} // namespace

LayerFade::LayerFade(QStackedLayout &layers) : layers_(layers) {}

double LayerFade::shown() const {
    if (cover_)
        return 1 - Fade::opacity(*cover_);
    return picture_ ? Fade::opacity(*picture_) : 1;
}

void LayerFade::drop() {
    for (QWidget *over : {cover_.data(), picture_.data()})
        delete over;
}

bool LayerFade::fades(const QWidget &layer) const {
    return (cover_ || picture_) && faded_ == &layer;
}

void LayerFade::in(QWidget &layer, int milliseconds) {
    const double from = fades(layer) ? shown() : 0;
    drop();
    faded_ = &layer;
    cover_ = new QWidget;
    cover_->setAutoFillBackground(true);
    lay(layers_, *cover_, layer, 1 - from, milliseconds);
}

void LayerFade::out(QWidget &layer, int milliseconds) {
    const double from = fades(layer) ? shown() : 1;
    drop();
    faded_ = &layer;
    picture_ = new LayerPicture(layer.grab());
    lay(layers_, *picture_, layer, from, milliseconds);
}

} // namespace corvane::ui
