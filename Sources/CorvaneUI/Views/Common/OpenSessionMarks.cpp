/*
 * Decides how the marks of open sessions look and paints them, in two separate steps. The make()
 * functions turn state or a theme into plain comparable values, and the paint() functions draw
 * those values without looking at the session again. LiveDotView holds one such dot and repaints
 * when it is given a different one.
 */
#include "CorvaneUI/Views/Common/OpenSessionMarks.h"

#include "CorvaneUI/Kit/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui {

namespace {

QColor qColor(const ThemeColor &color, double opacity = 1) {
    QColor made(color.red, color.green, color.blue);
    made.setAlphaF(opacity);
    return made;
}

} // namespace

LiveDot LiveDot::make(const Inputs &in) {
    std::optional<ReportedActivity> shown;
    // A session that is unknown shows no activity even if isRunning is also set: it becomes a
    // full-strength ring in the secondary colour. A running one without a reported activity counts
    // as running.
    if (in.isRunning && !in.isUnknown)
        shown = in.activity.value_or(ReportedActivity(SessionState::running(), std::nullopt));
    const bool isRead = shown && shown->isFinishedTurn() && !in.hasUnreadTurn;
    LiveDot dot;
    dot.color = shown ? presentation::indicatorColor(*shown) : IndicatorColor::secondary;
    if (in.differentiateWithoutColor)
        dot.symbol = shown ? presentation::indicatorSymbol(*shown, isRead) : "circle";
    else
        dot.isRing = isRead || in.isUnknown;
    // Only a session known not to run is dimmed.
    dot.opacity = in.isRunning || in.isUnknown ? 1.0 : 0.25;
    return dot;
}

void LiveDot::paint(QPainter &painter, const QRectF &frame, const QPalette &palette) const {
    painter.save();
    // Multiplied, so that a fade already set on the painter still applies.
    painter.setOpacity(painter.opacity() * opacity);
    if (symbol) {
        const QRectF box(frame.center().x() - 4, frame.center().y() - 4, 8, 8);
        Icons::named(*symbol).paint(&painter, box.toRect());
    } else {
        const StateDot dot{color, isRing, diameter};
        dot.paint(painter,
                  QPointF(frame.center().x() - diameter / 2, frame.center().y() - diameter / 2),
                  palette);
    }
    painter.restore();
}

InFrontHighlight InFrontHighlight::make(const TerminalTheme &theme, Edge edge, double cornerRadius,
                                        bool isDark) {
    const ThemeColor ground = isDark ? ThemeColor{0x32, 0x32, 0x32} : ThemeColor{0xE8, 0xE8, 0xE8};
    InFrontHighlight highlight;
    highlight.fill = theme.accent();
    // The fill keeps the plain accent, while the mark is adjusted for contrast with the light or
    // dark ground.
    highlight.mark = theme.accent().withContrast(3.0, ground);
    highlight.edge = edge;
    highlight.cornerRadius = cornerRadius;
    return highlight;
}

// For an item of 100 by 30 at the origin with corner radius 6, the bottom mark is 88 wide at x 6,
// y 27, clear of the rounded corners; the leading one is 20 high at x 2, y 5. Small items give a
// size of zero, never a negative one.
QRectF InFrontHighlight::markRect(const QRectF &item) const {
    if (edge == Edge::bottom) {
        const double width = std::max(0.0, item.width() - 2 * cornerRadius);
        return {item.center().x() - width / 2, item.bottom() - 1 - 2, width, 2};
    }
    const double height = std::max(0.0, item.height() - 10);
    return {item.left() + 2, item.top() + 5, 3, height};
}

void InFrontHighlight::paint(QPainter &painter, const QRectF &item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(item, cornerRadius, cornerRadius);
    painter.fillPath(shape, qColor(fill, fillOpacity));
    const QRectF capsule = markRect(item);
    // Half the shorter side rounds the ends fully: 1.5 for a mark 3 wide and 20 high.
    const double radius = std::min(capsule.width(), capsule.height()) / 2;
    QPainterPath markShape;
    markShape.addRoundedRect(capsule, radius, radius);
    painter.fillPath(markShape, qColor(mark));
    painter.restore();
}

LiveDotView::LiveDotView(QWidget *parent) : QWidget(parent) {
    setFixedSize(int(LiveDot::frameWidth), 12);
    setAccessibleName(QString());
}

void LiveDotView::show(const LiveDot &dot) {
    if (dot == dot_)
        return;
    dot_ = dot;
    update();
}

void LiveDotView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    dot_.paint(painter, QRectF(rect()), palette());
}

} // namespace corvane::ui
