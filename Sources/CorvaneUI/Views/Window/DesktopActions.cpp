#include "CorvaneUI/Views/Window/DesktopActions.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/SystemOpener.h"
#include "CorvaneUI/WindowModel/WindowContext.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane::ui {

void DesktopActions::give(WindowContext &context) {
    context.copyText = [](const std::string &text) {
        QGuiApplication::clipboard()->setText(toQString(text));
    };
    context.openLink = [](const std::string &link) { SystemOpener().open(link); };
}

} // namespace corvane::ui
