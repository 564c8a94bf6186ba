#include "CorvaneUI/Views/Workspace/LinkDestinations.h"

#include "CorvaneUI/Platform/SystemOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace corvane::ui {

bool LinkDestinations::carryOut(const core::FileLink::Destination &destination,
                                const std::function<void(const std::string &)> &copyText) {
    using D = core::FileLink::Destination;
    if (const auto *opened = std::get_if<D::DefaultApp>(&destination.value))
        return QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(opened->url.string())));
    if (const auto *shown = std::get_if<D::Reveal>(&destination.value))
        return SystemOpener::reveal(shown->url);
    if (const auto *page = std::get_if<D::Browser>(&destination.value))
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(page->url.absoluteString())));
    if (const auto *copied = std::get_if<D::CopyPath>(&destination.value)) {
        if (!copyText)
            return false;
        copyText(copied->path);
        return true;
    }
    return false;
}

} // namespace corvane::ui
