#pragma once

#include "CorvaneUI/App/QuitGuard.h"
#include "CorvaneUI/App/StartUp.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/QuitCoordinator.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace corvane::ui {

class DefaultsStore;
class MainWindow;

// The application's windows and the paths that end it: it owns the start-up, the quit guard and
// the quit coordinator, opens the main window at once (showing progress while start-up runs)
// and runs the quit path when the last window closes.
class ApplicationScenes : public QObject {
public:
    ApplicationScenes(StartUp::Environment environment, DefaultsStore &defaults,
                      std::function<void()> exit, QObject *parent = nullptr);
    ~ApplicationScenes() override;

    // Opens the main window and starts the start-up sequence.
    void start();
    MainWindow *openWindow();

    StartUp &startUp() { return *startUp_; }
    QuitGuard &quitGuard() { return guard_; }
    QuitCoordinator &quitCoordinator() { return *coordinator_; }
    std::vector<MainWindow *> windows() const;

    void requestQuit();

private:
    void render(MainWindow *window);
    void command(MainWindow *window, const std::string &id);
    bool mayClose(MainWindow *window);

    Background background_;
    std::unique_ptr<StartUp> startUp_;
    QuitGuard guard_;
    std::unique_ptr<QuitCoordinator> coordinator_;
    std::vector<QPointer<MainWindow>> windows_;
    // Per window until the window model takes them over.
    std::map<MainWindow *, bool> sidebarVisible_;
};

} // namespace corvane::ui
