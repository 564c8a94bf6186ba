#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace corvane::ui::testing {

// The message box on screen now, if any: the tests answer questions the way a user would.
inline QMessageBox *shownMessageBox() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace corvane::ui::testing
