/*
 * Carries a link's destination out through three functions held in Desktop, which keeps the choice
 * of action apart from the calls that perform it. thisDesktop fills them with Qt's opener, the
 * file manager and the caller's clipboard function. carryOut picks one by the type the destination
 * holds and returns whether it was handled; an unset function counts as not handled.
 */
#include "CorvaneUI/Views/Workspace/LinkDestinations.h"

#include "CorvaneUI/Platform/SystemOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace corvane::ui {

LinkDestinations::Desktop
LinkDestinations::thisDesktop(std::function<void(const std::string &)> copyText) {
    Desktop desktop;
    desktop.open = [](const std::string &url) {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    desktop.reveal = [](const std::filesystem::path &item) { return SystemOpener::reveal(item); };
    desktop.copyText = std::move(copyText);
    return desktop;
}

bool LinkDestinations::carryOut(const core::FileLink::Destination &destination,
                                const Desktop &desktop) {
    using D = core::FileLink::Destination;
    // open takes URL text, so the path is encoded first: a space becomes %20, and a # becomes %23
    // instead of starting a fragment.
    if (const auto *opened = std::get_if<D::DefaultApp>(&destination.value))
        return desktop.open &&
               desktop.open(QUrl::fromLocalFile(QString::fromStdString(opened->url.string()))
                                .toString(QUrl::FullyEncoded)
                                .toStdString());
    if (const auto *shown = std::get_if<D::Reveal>(&destination.value))
        return desktop.reveal && desktop.reveal(shown->url);
    if (const auto *page = std::get_if<D::Browser>(&destination.value))
        return desktop.open && desktop.open(page->url.absoluteString());
    if (const auto *copied = std::get_if<D::CopyPath>(&destination.value)) {
        if (!desktop.copyText)
            return false;
        desktop.copyText(copied->path);
        return true;
    }
    return false;
}

} // namespace corvane::ui
