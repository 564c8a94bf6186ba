#pragma once

#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneUI/App/StartUp.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Views/Window/ApplicationScenes.h"
#include "CorvaneUI/Views/Window/MainWindow.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/Windows/WindowRegistry.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ui::testing {

// The application as `main` builds it, in a private data folder and home: the scenes, their
// start-up sequence and the main window, with the models made by start-up's own factory. Set the
// defaults before `start()`; the settings are read when the scenes are made. Given
// `settingsFile`, the settings file holds those bytes when it is first read (a damaged one, say).
struct StartedApplication {
    QTemporaryDir folder;
    std::filesystem::path root = folder.path().toStdString();
    std::filesystem::path home = root / "home";
    DefaultsStore defaults;
    std::unique_ptr<ApplicationScenes> scenes;
    int exits = 0;
    // The program's folder as `main` gives it: the test program's, inside the build folder.
    std::optional<std::filesystem::path> programFolder =
        QCoreApplication::applicationDirPath().toStdString();
    // With the remote computers' service, as `main` makes it; set before `start()`.
    bool withRemoteComputers = false;
    // The hook helper the program carries; the test program's folder has none. Set before
    // `start()`.
    std::optional<std::filesystem::path> bundledHook;
    // Where the windows carry clicked links out to; absent, the desktop. Set before `start()`.
    std::function<bool(const core::FileLink::Destination &destination)> carryOutside;

    // The login shell the application asks for its environment. The person's own may wait out
    // the probe's whole timeout here (a start-up file that never returns without a terminal);
    // this one runs the probe's command at once, with no start-up files.
    std::filesystem::path loginShell = root / "bin" / "login-shell";
    // The PATH of the desktop the application is started from; absent: the test's own.
    std::optional<std::string> desktopPath;

    explicit StartedApplication(const std::optional<std::string> &settingsFile = std::nullopt)
        : defaults(written(root / "defaults.json", settingsFile)) {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(loginShell.parent_path());
        std::ofstream(loginShell) << "#!/bin/sh\n"
                                     "shift\n"
                                     "exec /bin/sh -c \"$1\"\n";
        std::filesystem::permissions(loginShell, std::filesystem::perms::owner_all);
    }
    ~StartedApplication() {
        stop();
        // Sessions stay in the application's tmux after a quit: the test ends them.
        const auto socket = root / "data" / "Corvane" / "tmux.sock";
        if (std::filesystem::exists(socket))
            std::system(("tmux -S '" + socket.string() + "' kill-server 2>/dev/null").c_str());
    }

    static std::string written(const std::filesystem::path &file,
                               const std::optional<std::string> &bytes) {
        if (bytes)
            std::ofstream(file) << *bytes;
        return file.string();
    }

    // Ends the application as a quit that keeps its sessions does; `start()` may follow.
    // As in `main`, the work pool outlives the scenes and is closed once they are gone, so that
    // a task that returns after them is refused work instead of reaching a pool that is gone.
    void stop() {
        std::shared_ptr<Background> background;
        if (scenes) {
            for (MainWindow *window : scenes->windows())
                window->hide();
            background = scenes->background();
        }
        scenes.reset();
        if (background) {
            background->close();
            // Work under way hands its answers back before the loop runs them.
            background->pool().waitForDone();
        }
        EventLoop::drain();
    }

    // A stand-in for the agent's program, made the Claude Code program of the settings: it
    // answers its version and otherwise waits like a session. Asked to, it says in the agent's
    // register of live sessions that it waits for a permission. Given `runs`, it adds a line
    // there with its arguments each time it is run as a session; asked to, its help offers
    // Remote Control, which the phone console needs before it starts it.
    void useStandInAgent(bool asksForPermission = false,
                         const std::optional<std::filesystem::path> &runs = std::nullopt,
                         bool offersRemoteControl = false) {
        const auto program = root / "bin" / "claude";
        const auto sessions = home / ".claude" / "sessions";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::create_directories(sessions);
        std::ofstream script(program);
        script << "#!/bin/sh\n"
                  "case \"$1\" in\n"
                  "  --version) echo '1.0.0 (Claude Code)'; exit 0 ;;\n"
                  "  --help) echo 'Usage: claude [options]'; "
               << (offersRemoteControl ? "echo '  --remote-control  Remote Control'; " : "")
               << "exit 0 ;;\n"
                  "  -p) exit 1 ;;\n"
                  "esac\n";
        if (runs)
            script << "printf '%s\\n' \"$*\" >> '" << runs->string() << "'\n";
        if (asksForPermission)
            script << "now=$(date +%s)000\n"
                      "start=$(awk '{print $22}' /proc/$$/stat)\n"
                      "printf '{\"pid\":%s,\"procStart\":\"%s\",\"startedAt\":%s,\"cwd\":\"%s\","
                      "\"kind\":\"interactive\",\"status\":\"waiting\",\"waitingFor\":"
                      "\"permission\",\"updatedAt\":%s}' $$ \"$start\" $now \"$PWD\" $now > '"
                   << sessions.string() << "/'$$.json\n";
        script << "exec sleep 600\n";
        script.close();
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        defaults.setString("Executable.claude", program.string());
    }

    // A conversation of the real agent's transcript format, written under the home: `exchanges`
    // prompts ("look at <id>", or what `prompt` gives for each exchange, plain words), each
    // answered with `reply`; `folder` is made, as the folder the conversation ran in.
    void writeConversation(const std::filesystem::path &folder, const std::string &id,
                           std::chrono::system_clock::time_point at,
                           const std::string &reply = "done", int exchanges = 1,
                           const std::function<std::string(int)> &prompt = {}) const {
        std::filesystem::create_directories(folder);
        std::string folderName = folder.string();
        for (char &c : folderName)
            if (c == '/' || c == '.')
                c = '-';
        const auto projects = home / ".claude" / "projects" / folderName;
        std::filesystem::create_directories(projects);
        const auto stamp = [at](int second) {
            const std::time_t time =
                std::chrono::system_clock::to_time_t(at + std::chrono::seconds(second));
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&time));
            return std::string(text);
        };
        std::ofstream file(projects / (id + ".jsonl"));
        for (int exchange = 0; exchange < exchanges; ++exchange)
            file
                << R"({"type":"user","message":{"role":"user","content":")"
                << (prompt ? prompt(exchange) : "look at " + id) << R"("},"timestamp":")"
                << stamp(10 * exchange) << R"(","cwd":")" << folder.string() << R"(","sessionId":")"
                << id << R"(","entrypoint":"cli"})"
                << "\n"
                << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":")"
                << reply << R"("}]},"timestamp":")" << stamp(10 * exchange + 5)
                << R"(","sessionId":")" << id << R"("})"
                << "\n";
    }

    StartUp::Environment environment() const {
        StartUp::Environment made;
        made.dataHome = root / "data";
        made.home = home;
        if (desktopPath)
            made.processEnvironment["PATH"] = *desktopPath;
        else if (const char *path = std::getenv("PATH"))
            made.processEnvironment["PATH"] = path;
        made.processEnvironment["HOME"] = home.string();
        made.programFolder = programFolder;
        made.loginShell = loginShell;
        if (withRemoteComputers)
            made.mirrors = core::Mirror::factory();
        made.carryOutside = carryOutside;
        made.bundledHook = bundledHook;
        return made;
    }

    // Starts as `main` does and waits until the main window is bound to its model.
    bool start() {
        begin();
        return waitFor([this] { return primaryModel() != nullptr; });
    }
    // Starts as `main` does, waiting for nothing.
    void begin() {
        scenes = std::make_unique<ApplicationScenes>(environment(), defaults, [this] { ++exits; });
        scenes->start();
    }

    // The scenes' start-up, update state and window registry, found among their children; the
    // registry is absent until start-up made it.
    StartUp &startUp() const { return *scenes->findChild<StartUp *>(); }
    AppUpdates &appUpdates() const { return *scenes->findChild<AppUpdates *>(); }
    WindowRegistry *registry() const {
        return scenes ? scenes->findChild<WindowRegistry *>() : nullptr;
    }

    AppModel *primaryModel() const {
        WindowRegistry *windows = registry();
        return windows ? windows->existingModel(WindowID::primary()) : nullptr;
    }
    AppModel &primary() const { return *primaryModel(); }
    MainWindow *primaryWindow() const { return scenes->windows().front(); }
    AppSettings &settings() const { return startUp().settings(); }

    bool waitFor(const std::function<bool()> &done, int milliseconds = 60'000) const {
        return QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return done();
            },
            milliseconds);
    }
};

} // namespace corvane::ui::testing
