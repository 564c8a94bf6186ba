/*
 * Builds the drag's data in one branch on `location.machine`, so a drag carries either plain text
 * or a single file URL, never both.
 */
#include "CorvaneUI/Files/Editor/EditorTabDrag.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <QMimeData>
#include <QUrl>

namespace corvane::ui {

QMimeData *EditorTabDrag::mimeData(const EditorTab &tab) {
    auto *data = new QMimeData;
    if (tab.location.machine)
        data->setText(QString::fromStdString(core::FilePathText::trimmed(tab.location.path)));
    else
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(tab.url.string()))});
    return data;
}

} // namespace corvane::ui
