#pragma once

#include <QRect>
#include <QWidget>

namespace corvane::ui::testing {

// The first view of a type shown under `root`, told from other widgets by its type.
template <class View> View *shownViewIn(QWidget &root) {
    for (QWidget *child : root.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child); view && view->isVisible())
            return view;
    return nullptr;
}

// Where `widget` stands in `window`'s own coordinates.
inline QRect rectIn(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

} // namespace corvane::ui::testing
