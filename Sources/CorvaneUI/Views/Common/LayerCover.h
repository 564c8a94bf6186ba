#pragma once

#include <QPixmap>
#include <QWidget>

namespace corvane::ui {

// What `LayerFade` lays over a layer's place: the area's own background, or a picture of the
// layer, at an opacity of its own. It paints itself at that opacity rather than through a
// graphics effect, which would paint it whole into a pixmap of its own first on every frame.
// It lets the mouse through to what lies under it.
class LayerCover : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)

public:
    // Without a picture, the background of the area it lies in.
    explicit LayerCover(const QPixmap &picture = {});

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void declareOpaqueWhenWhole();

    QPixmap picture_;
    double opacity_ = 1;
};

} // namespace corvane::ui
