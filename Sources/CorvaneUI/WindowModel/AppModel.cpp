#include "CorvaneUI/WindowModel/AppModel.h"

#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

AppModel::AppModel(WindowID windowID, WindowContext context, QObject *parent)
    : ObservableObject(parent), windowID_(std::move(windowID)), context_(std::move(context)),
      tabs_(std::make_unique<WindowTabs>(*this)), layout_(std::make_unique<WindowLayout>(*this)),
      saving_(std::make_unique<WindowSaving>(*this)) {
    trackMenuState();
}

AppModel::~AppModel() = default;

void AppModel::saveWindowState() {
    saving_->saveWindowState();
}

void AppModel::start() {
    detach(saving_->restore(), "restoring a window");
}

void AppModel::stop() {
    stopWindow();
}

void AppModel::stopWindow() {
    if (saving_->closingForGood())
        saving_->discardWindowState();
    else
        saving_->flushWindowState();
}

QCoro::Task<> AppModel::saveForQuit() {
    co_await saving_->saveForQuit();
}

void AppModel::trackMenuState() {
    Tracking::run(
        [this] {
            MenuState state = menuState_;
            state.sidebarVisible = layout_->sidebarVisible();
            state.openSession = tabs_->openSession();
            assign(menuState_, std::move(state), &AppModel::menuStateChanged);
        },
        [this] { trackMenuState(); }, this);
}

} // namespace corvane::ui
