#pragma once

#include <QDir>
#include <QWidget>

#include <iostream>

namespace corvane::ui {

// Writes the widget as it looks into the folder as name.png and names the file on standard
// output; false, said on standard error, when it could not be written.
inline bool savePicture(QWidget &widget, const QDir &folder, const QString &name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::cerr << "could not write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

} // namespace corvane::ui
