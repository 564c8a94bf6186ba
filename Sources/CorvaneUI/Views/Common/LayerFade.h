#pragma once

#include <QPointer>

class QStackedLayout;
class QWidget;

namespace corvane::ui {

class LayerCover;

// Fades a layer of an area (a widget over the whole of it, on top of what lies under it) in and
// out with every frame of the fade repainting the whole layer. The layer itself is never faded:
// Qt leaves out of each repaint of a widget with a graphics effect whatever its opaque children
// cover, so a layer of cards in a scroll area faded itself would be painted in its first and last
// frames only, with the layout before it showing through in between.
//
// Going in, the layer shows at once under a cover of the area's own background, which clears;
// going out, the layer goes at once and a picture of it, as it showed then, clears over what
// took its place. The cover and the picture let the mouse through to what lies under them, and
// either turned back midway turns back from as much of the layer as showed. At rest neither is
// left.
class LayerFade {
public:
    // `layers` stacks all its widgets over the area, the layer among them.
    explicit LayerFade(QStackedLayout &layers);

    // Fades in `layer`, shown on top of the area: from clear, or from as much of it as still
    // showed on its way out.
    void in(QWidget &layer, int milliseconds);
    // Fades out a picture of `layer` from as much of it as shows now; the caller takes the layer
    // itself away at once.
    void out(QWidget &layer, int milliseconds);

    // Ends a fade at once, leaving the layers at rest.
    void stop();

    // How much of the layer fading shows: 1 at rest, less under its cover or in its picture.
    double shown() const;

private:
    bool fades(const QWidget &layer) const;

    QStackedLayout &layers_;
    QPointer<LayerCover> cover_;
    QPointer<LayerCover> picture_;
    // The layer the cover or the picture is for.
    QPointer<QWidget> faded_;
};

} // namespace corvane::ui
