#include "CorvaneUI/Views/Window/DesktopActions.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane::ui {

void DesktopActions::give(WindowContext &context,
                          std::function<void(const std::filesystem::path &)> openInEditor) {
    context.copyText = [](const std::string &text) {
        QGuiApplication::clipboard()->setText(toQString(text));
    };
    SystemOpener opener;
    opener.openInEditor = std::move(openInEditor);
    context.openLink = [opener = std::move(opener)](const std::string &link) {
        opener.open(link);
    };
}

} // namespace corvane::ui
