#pragma once

#include <QApplication>
#include <QFileDialog>

namespace corvane::ui::testing {

// The folder chooser up on the screen, waiting for its answer; none when no chooser shows.
inline QFileDialog *shownFolderChooser() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace corvane::ui::testing
