#include "CorvaneUI/Views/Window/ApplicationScenes.h"

#include "CorvaneUI/App/LaunchMetrics.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/Views/Window/RootPresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"

#include "model/Log.h"

#include <QApplication>

#include <cmath>

namespace corvane::ui {

ApplicationScenes::ApplicationScenes(StartUp::Environment environment, DefaultsStore &defaults,
                                     std::function<void()> exit, QObject *parent)
    : QObject(parent),
      startUp_(std::make_unique<StartUp>(std::move(environment), defaults, background_)),
      guard_([](AlertSpec spec) {
          return ModalAlert::ask(std::move(spec), QApplication::activeWindow());
      }) {
    coordinator_ = std::make_unique<QuitCoordinator>([this] { return guard_.shouldQuit(); },
                                                     [this, exit = std::move(exit)] {
                                                         guard_.willTerminate();
                                                         exit();
                                                     });
}

ApplicationScenes::~ApplicationScenes() {
    for (const auto &window : windows_)
        delete window.data();
}

namespace {

// Start-up figures in the log: how long the process took to reach a moment.
void logLaunchMoment(const char *moment) {
    const auto elapsed = LaunchMetrics::elapsedSinceProcessStart();
    if (!elapsed)
        return;
    Log::ui().notice("launch: {} {} ms after process start", Log::pub(std::string(moment)),
                     Log::pub(std::llround(*elapsed * 1000.0)));
}

} // namespace

void ApplicationScenes::start() {
    MainWindow *first = openWindow();
    first->onFirstPaint = [] { logLaunchMoment("first window painted"); };
    connect(startUp_.get(), &StartUp::isReadyChanged, this,
            [] { logLaunchMoment("windows ready"); });
    connect(&startUp_->indexStatus(), &IndexStatus::hasSettledChanged, this,
            [] { logLaunchMoment("first index pass settled"); });
    detach(startUp_->run(), "start-up");
}

MainWindow *ApplicationScenes::openWindow() {
    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.emplace_back(window);
    sidebarVisible_[window] = true;
    connect(window, &QObject::destroyed, this, [this, window] { sidebarVisible_.erase(window); });
    window->onCommand = [this, window](const std::string &id) { command(window, id); };
    window->onCloseRequested = [this, window] { return mayClose(window); };
    LiveUpdate::bind(window, [this, window] { render(window); });
    window->show();
    return window;
}

std::vector<MainWindow *> ApplicationScenes::windows() const {
    std::vector<MainWindow *> open;
    for (const auto &window : windows_)
        if (window)
            open.push_back(window.data());
    return open;
}

void ApplicationScenes::render(MainWindow *window) {
    StartUp &startUp = *startUp_;
    const bool ready = startUp.isReady();
    switch (RootPresentation::content(ready, startUp.hasFailed())) {
    case RootPresentation::Content::window:
        window->showPanes();
        break;
    case RootPresentation::Content::failure: {
        const auto &failure = *startUp.failure();
        window->showFailure(failure.userMessage(), failure.recoverySuggestion().value_or(""));
        break;
    }
    case RootPresentation::Content::progress:
        window->showProgress();
        break;
    }
    const bool settled = startUp.indexStatus().hasSettled();
    window->workspace()->showEmpty(WorkspacePresentation::emptyAdvice(false, settled));
    window->setTitles(RootPresentation::title(std::nullopt, false), "");
    const bool sidebar = sidebarVisible_[window];
    window->setSidebarVisible(sidebar);
    MenuState state;
    state.sidebarVisible = sidebar;
    window->applyMenus({ready ? &state : nullptr, ready, false});
    window->applyToolbar({});
}

void ApplicationScenes::command(MainWindow *window, const std::string &id) {
    if (id == "quit") {
        requestQuit();
    } else if (id == "closeWindow") {
        window->close();
    } else if (id == "toggleSidebar") {
        sidebarVisible_[window] = !sidebarVisible_[window];
        render(window);
    }
}

bool ApplicationScenes::mayClose(MainWindow *window) {
    for (MainWindow *other : windows())
        if (other != window && other->isVisible())
            return true;
    // The last window: closing it is quitting, with the quit's questions. The coordinator ends
    // the application when the quit goes ahead; the window stays otherwise.
    if (coordinator_->isQuitting())
        return false;
    requestQuit();
    return false;
}

void ApplicationScenes::requestQuit() {
    detach(
        [](QuitCoordinator *coordinator) -> QCoro::Task<> {
            co_await coordinator->requestQuit();
        }(coordinator_.get()),
        "quitting");
}

} // namespace corvane::ui
