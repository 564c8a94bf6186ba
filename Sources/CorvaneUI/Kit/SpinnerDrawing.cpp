#include "CorvaneUI/Kit/SpinnerDrawing.h"

#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvane::ui::SpinnerDrawing {

namespace {

// The ring's track is a shade of the ink; the arc is the ink itself.
constexpr double trackOpacity = 0.2;
constexpr int arcDegrees = 100;

} // namespace

double turnAfter(long long elapsedMilliseconds) {
    const long long into = elapsedMilliseconds % turnMilliseconds;
    return static_cast<double>(into < 0 ? into + turnMilliseconds : into) / turnMilliseconds;
}

double turnNow() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return turnAfter(clock.elapsed());
}

void paint(QPainter &painter, const QRectF &box, const QColor &ink, double turn) {
    const double extent = std::min(box.width(), box.height());
    if (extent <= 0)
        return;
    const double line = std::max(1.5, extent / 8);
    QRectF ring(0, 0, extent - line, extent - line);
    ring.moveCenter(box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QColor track = ink;
    track.setAlphaF(static_cast<float>(ink.alphaF() * trackOpacity));
    painter.setPen(QPen(track, line));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, line, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise from three o'clock, in sixteenths of a degree.
    const double centre = 90 - (turn - std::floor(turn)) * 360;
    painter.drawArc(ring, static_cast<int>(std::lround((centre + arcDegrees / 2.0) * 16)),
                    -arcDegrees * 16);
    painter.restore();
}

} // namespace corvane::ui::SpinnerDrawing
