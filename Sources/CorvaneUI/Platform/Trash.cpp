#include "CorvaneUI/Platform/Trash.h"

#include <QFile>

namespace corvane::ui {

std::optional<std::filesystem::path> Trash::move(const std::filesystem::path &item) {
    QString whereItWent;
    if (!QFile::moveToTrash(QString::fromStdString(item.string()), &whereItWent))
        throw Failure("“" + item.filename().string() + "” couldn’t be moved to the Trash.");
    if (whereItWent.isEmpty())
        return std::nullopt;
    return std::filesystem::path(whereItWent.toStdString());
}

} // namespace corvane::ui
