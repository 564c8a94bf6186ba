#include "CorvaneUI/Views/Files/FileIcons.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace corvane::ui {

QIcon FileIcons::forFile(const std::string &name) {
    static QMimeDatabase mimes;
    const QMimeType type =
        mimes.mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                              QApplication::style()->standardIcon(
                                                                  QStyle::SP_FileIcon)));
}

} // namespace corvane::ui
