/*
 * Finds a baseline by rendering the widget into a device that has no pixels. QWidget::render()
 * runs the ordinary paint code, the device supplies BaselineEngine as its paint engine, and text
 * arrives at drawTextItem(), which keeps the smallest y. Other shapes are swallowed by empty
 * overrides. Each call of of() builds a fresh device, so no earlier result carries over.
 */
#include "CorvaneUI/Views/Common/FirstBaseline.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

#include <cmath>

namespace corvane::ui {

namespace {

// A paint engine that draws nothing and notes where each text's baseline lies.
class BaselineEngine final : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating missing ones, which could turn text
    // into other shapes before it arrives here.
    BaselineEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::optional<qreal> top;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override {
        // The flags name only what changed, so the last transform is kept for the text items that
        // follow.
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }
    void drawTextItem(const QPointF &origin, const QTextItem &text) override {
        if (text.text().trimmed().isEmpty())
            return;
        // The origin lies on the item's baseline, and the transform adds the offset of the child
        // drawing it: y 12 in a child 5 down gives 17, and a later item at 15 replaces it.
        const qreal y = transform_.map(origin).y();
        if (!top || y < *top)
            top = y;
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform transform_;
};

// A device the size of the widget, measured as the screen the widget is on.
class BaselineDevice final : public QPaintDevice {
public:
    explicit BaselineDevice(const QWidget &widget) : widget_(widget) {}

    BaselineEngine engine;

    // Qt declares this method const yet wants a mutable engine; the cast holds because of()
    // creates the device non-const.
    QPaintEngine *paintEngine() const override { return const_cast<BaselineEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return widget_.width();
        case PdmHeight:
            return widget_.height();
        // Both ratios say 1, the second in Qt's fixed-point scale, so the painter adds no
        // high-density scaling and y stays in the widget's own coordinates.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmWidthMM:
            return widget_.widthMM();
        case PdmHeightMM:
            return widget_.heightMM();
        case PdmNumColors:
            return widget_.colorCount();
        case PdmDepth:
            return widget_.depth();
        case PdmDpiX:
            return widget_.logicalDpiX();
        case PdmDpiY:
            return widget_.logicalDpiY();
        case PdmPhysicalDpiX:
            return widget_.physicalDpiX();
        case PdmPhysicalDpiY:
            return widget_.physicalDpiY();
        }
        return 0;
    }

private:
    const QWidget &widget_;
};

} // namespace

std::optional<int> FirstBaseline::of(QWidget &widget) {
    BaselineDevice device(widget);
    // The empty region means the whole widget; DrawChildren alone leaves out the window
    // background.
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    if (!device.engine.top)
        return std::nullopt;
    // Rounds to the nearest pixel: 17.4 gives 17, 17.5 gives 18.
    return int(std::lround(*device.engine.top));
}

} // namespace corvane::ui
