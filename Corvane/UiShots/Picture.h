#pragma once

#include "Views/Common/Animations.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <iostream>

namespace corvane::ui {

// Writes the widget as it looks into the folder as name.png and names the file on standard
// output; false, said on standard error, when it could not be written.
inline bool savePictureAsIs(QWidget &widget, const QDir &folder, const QString &name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::cerr << "could not write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

// Takes what moves in the widget (a panel coming, a fade) to where it comes to rest.
inline void comeToRest(QWidget &widget) {
    ::corvane::ui::testing::finishAnimations(widget);
}

// As a person sees the widget once what moves in it has come to rest.
inline bool savePicture(QWidget &widget, const QDir &folder, const QString &name) {
    comeToRest(widget);
    return savePictureAsIs(widget, folder, name);
}

// As the widget looks `milliseconds` into what is moving in it.
inline bool saveMidway(QWidget &widget, int milliseconds, const QDir &folder, const QString &name) {
    for (QPropertyAnimation *animation : ::corvane::ui::testing::runningAnimations(widget))
        animation->setCurrentTime(milliseconds);
    // Laid out for that moment, as the window is before it paints it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return savePictureAsIs(widget, folder, name);
}

} // namespace corvane::ui
