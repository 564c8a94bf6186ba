#pragma once

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Views/Window/ApplicationScenes.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/Windows/WindowRegistry.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace corvane::ui::testing {

// The application as `main` builds it, in a private data folder and home: the scenes, their
// start-up sequence and the main window, with the models made by start-up's own factory. Set the
// defaults before `start()`; the settings are read when the scenes are made.
struct StartedApplication {
    QTemporaryDir folder;
    std::filesystem::path root = folder.path().toStdString();
    std::filesystem::path home = root / "home";
    DefaultsStore defaults{(root / "defaults.json").string()};
    std::unique_ptr<ApplicationScenes> scenes;
    int exits = 0;

    StartedApplication() { std::filesystem::create_directories(home); }
    ~StartedApplication() {
        if (scenes)
            for (MainWindow *window : scenes->windows())
                window->hide();
        scenes.reset();
        EventLoop::drain();
    }

    StartUp::Environment environment() const {
        StartUp::Environment made;
        made.dataHome = root / "data";
        made.home = home;
        if (const char *path = std::getenv("PATH"))
            made.processEnvironment["PATH"] = path;
        made.processEnvironment["HOME"] = home.string();
        return made;
    }

    // Starts as `main` does and waits until the main window is bound to its model.
    bool start() {
        scenes = std::make_unique<ApplicationScenes>(environment(), defaults, [this] { ++exits; });
        scenes->start();
        return waitFor([this] { return primaryModel() != nullptr; });
    }

    AppModel *primaryModel() const {
        WindowRegistry *registry = scenes ? scenes->registry() : nullptr;
        return registry ? registry->existingModel(WindowID::primary()) : nullptr;
    }
    AppModel &primary() const { return *primaryModel(); }
    MainWindow *primaryWindow() const { return scenes->windows().front(); }
    AppSettings &settings() const { return scenes->startUp().settings(); }

    bool waitFor(const std::function<bool()> &done, int milliseconds = 30'000) const {
        return QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return done();
            },
            milliseconds);
    }
};

} // namespace corvane::ui::testing
