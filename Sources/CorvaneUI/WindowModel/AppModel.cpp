#include "CorvaneUI/WindowModel/AppModel.h"

#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

namespace corvane::ui {

AppModel::AppModel(WindowID windowID, WindowContext context, QObject *parent)
    : ObservableObject(parent), windowID_(std::move(windowID)), context_(std::move(context)),
      tabs_(std::make_unique<WindowTabs>(*this)), layout_(std::make_unique<WindowLayout>(*this)),
      saving_(std::make_unique<WindowSaving>(*this)) {
    trackMenuState();
    if (SessionRunner *runner = context_.runner) {
        // The first window made takes the runner's callbacks; the primary window always does.
        if (!runner->isHeld || isPrimary())
            claimRunner(*runner);
    }
}

AppModel::~AppModel() = default;

void AppModel::saveWindowState() {
    saving_->saveWindowState();
}

void AppModel::claimRunner(SessionRunner &runner) {
    QPointer<AppModel> self(this);
    // Until the open-session list decides, every run counts as held and none as in front; a
    // closed window answers the same.
    runner.isHeld = [self](const SessionRunner::Running &) { return true; };
    runner.isInFront = [self](const SessionRunner::Running &) { return false; };
    runner.onEnded = [self] {
        if (self)
            self->saveWindowState();
    };
    runner.onQuitting = [self]() -> QCoro::Task<> { return quitSave(self); };
}

QCoro::Task<> AppModel::quitSave(QPointer<AppModel> model) {
    if (model)
        co_await model->saveForQuit();
}

void AppModel::start() {
    if (context_.runner)
        context_.runner->start();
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

MenuState AppModel::makeMenuState() const {
    MenuState state;
    SessionRunner *runner = context_.runner;
    const std::optional<SessionSummary> &open = tabs_->openSession();
    state.hasRunner = runner != nullptr;
    state.sidebarVisible = layout_->sidebarVisible();
    state.openSession = open;
    if (runner && open) {
        if (auto key = runner->runningKey(*open)) {
            state.openSessionIsLive = true;
            state.canCopyAttachCommand = runner->attachCommand(*key).has_value();
        }
    }
    state.hasSessionWaitingForPerson = runner && runner->hasSessionWaitingForPerson();
    state.shells.placement = layout_->shellPlacement();
    for (const auto &contribute : menuContributors_)
        contribute(state);
    return state;
}

void AppModel::addMenuContributor(std::function<void(MenuState &)> contribute) {
    menuContributors_.push_back(std::move(contribute));
}

void AppModel::trackMenuState() {
    // The tracking scope is guarded by this model, so it ends with the window.
    Tracking::run([this] { assign(menuState_, makeMenuState(), &AppModel::menuStateChanged); },
                  [this] { trackMenuState(); }, this);
}

} // namespace corvane::ui
