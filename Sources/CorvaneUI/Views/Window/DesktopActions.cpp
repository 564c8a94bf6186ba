/*
 * Fills a window context's hooks for copying, beeping and opening links with desktop calls, and
 * carries out link destinations through the same clipboard function.
 */
#include "CorvaneUI/Views/Window/DesktopActions.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/Views/Workspace/LinkDestinations.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

namespace corvane::ui {

namespace {

void copyToClipboard(const std::string &text) {
    QGuiApplication::clipboard()->setText(toQString(text));
}

} // namespace

void DesktopActions::give(WindowContext &context,
                          std::function<void(const std::filesystem::path &)> openInEditor) {
    context.copyText = copyToClipboard;
    context.beep = [] { QApplication::beep(); };
    SystemOpener opener;
    opener.openInEditor = std::move(openInEditor);
    // The closure owns the opener, so `openInEditor` has to be set before the move.
    context.openLink = [opener = std::move(opener)](const std::string &link) {
        opener.open(link);
    };
}

bool DesktopActions::carryOutside(const core::FileLink::Destination &destination) {
    // Built on the first call and shared by later ones; only `destination` differs between calls.
    static const LinkDestinations::Desktop desktop = LinkDestinations::thisDesktop(copyToClipboard);
    return LinkDestinations::carryOut(destination, desktop);
}

} // namespace corvane::ui
