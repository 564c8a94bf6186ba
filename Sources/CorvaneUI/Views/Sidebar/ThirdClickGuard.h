#pragma once

#include <QApplication>
#include <QMouseEvent>

#include <utility>

namespace corvane::ui {

// Tells the press that begins the third click of a triple click, which runs nothing: a row's
// click reveals and its double click opens, and a third click must not reveal again.
class ThirdClickGuard {
public:
    // A double click arrived.
    void doubleClicked(const QMouseEvent &event) { lastDouble_ = stamp(event); }
    // A press arrived: true when it comes within the double-click interval of a double click.
    bool isThirdClick(const QMouseEvent &event) const {
        const qint64 since = stamp(event) - lastDouble_;
        return lastDouble_ != 0 && since >= 0 && since <= QApplication::doubleClickInterval();
    }

private:
    static qint64 stamp(const QMouseEvent &event) { return qint64(event.timestamp()); }

    qint64 lastDouble_ = 0;
};

} // namespace corvane::ui
