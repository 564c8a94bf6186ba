#pragma once

#include <QRect>
#include <QWidget>

#include <sstream>
#include <string>

namespace corvane::ui::testing {

// The first view of a type shown under `root`, told from other widgets by its type: a view that
// declares no meta-object of its own is not found by findChild.
template <class View> View *shownViewIn(QWidget &root) {
    for (QWidget *child : root.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child); view && view->isVisible())
            return view;
    return nullptr;
}

// The first view of a type under `root`, shown or not.
template <class View> View *viewIn(QWidget &root) {
    for (QWidget *child : root.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child))
            return view;
    return nullptr;
}

// Where `widget` stands in `window`'s own coordinates.
inline QRect rectIn(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// A place as a failure tells it: "300x20 at (4, 8)".
inline std::string toldRect(const QRect &place) {
    std::ostringstream out;
    out << place.width() << "x" << place.height() << " at (" << place.x() << ", " << place.y()
        << ")";
    return out.str();
}

} // namespace corvane::ui::testing
