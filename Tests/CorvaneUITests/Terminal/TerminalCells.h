#pragma once

#include "CorvaneUI/Views/Terminal/TerminalWidget.h"

#include <QRectF>

namespace corvane::ui::testing {

// Where a cell of the visible grid is drawn in a terminal's viewport: the grid stands the
// padding away from the viewport's edges, one cell size per column and row.
inline QRectF cellArea(const TerminalWidget &view, int column, int row) {
    const QSizeF cell = view.cellSize();
    return QRectF(QPointF(TerminalWidget::padding + column * cell.width(),
                          TerminalWidget::padding + row * cell.height()),
                  cell);
}

} // namespace corvane::ui::testing
