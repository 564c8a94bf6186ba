// Starts one agent session the way the application does (its start-up, core services and session
// launcher, in the application's own tmux) and leaves it running there, so that the end-to-end
// test can see the program adopt it. Prints the session's key; exits 0 on success, 1 otherwise.
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneUI/App/StartUp.h"
#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "model/CorvaneError.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

extern char **environ;

namespace {

using namespace corvane;
using namespace corvane::ui;

// Splits each entry at its first equals sign, so "A=b=c" gives A the value "b=c". An entry without
// the sign is skipped, and emplace keeps the first of two entries with the same name.
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

// The folder is taken by value because a coroutine's frame keeps its own copy across a suspension.
// The StartUp is held by reference and so has to outlive the task.
QCoro::Task<> startIn(StartUp &startUp, std::filesystem::path folder) {
    auto launcher = startUp.services()->launcher();
    // The closure copies the launcher and the folder, so the work does not depend on this
    // coroutine's locals.
    auto starting = [launcher, folder] {
        return launcher->startSession(folder, ProviderInstance::local(ProviderID::claudeCode));
    };
    try {
        // While this waits, the event loop in main can go on running. What the launcher throws
        // surfaces here, which is why both catches stand around this line.
        const auto launch = co_await offMain(startUp.background(), starting);
        std::printf("started %s\n", launch.session.rawValue().c_str());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    } catch (const CorvaneError &error) {
        std::fprintf(stderr, "could not start a session: %s (%s)\n", error.what(),
                     error.underlyingDescription().value_or("").c_str());
        QCoreApplication::exit(1);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "could not start a session: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <hook program> <folder>\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    // Qt builds settings and standard paths from these two names, so they are set before the
    // defaults store is opened.
    QGuiApplication::setOrganizationName(QStringLiteral("co.quenstrom"));
    QGuiApplication::setApplicationName(QStringLiteral("Corvane"));

    StartUp::Environment environment;
    environment.dataHome = core::CoreConfiguration::defaultDataHome();
    environment.home = QDir::homePath().toStdString();
    environment.bundledHook = std::filesystem::path(argv[1]);
    environment.processEnvironment = processEnvironment();
    const std::filesystem::path folder = argv[2];

    auto defaults = DefaultsStore::standard();
    int status = 0;
    {
        // StartUp is given a reference to the background, so it is declared second and destroyed
        // first.
        Background background;
        StartUp startUp(std::move(environment), *defaults, background);
        startUp.makeInterface = [folder](StartUp &made) { return startIn(made, folder); };
        // Without this, a start-up that failed before startIn ran would leave nothing to end the
        // event loop.
        QObject::connect(&startUp, &StartUp::failureChanged, &application, [] {
            std::fprintf(stderr, "start-up failed\n");
            QCoreApplication::exit(1);
        });
        detach(startUp.run(), "start-up");
        status = QGuiApplication::exec();
    }
    endDetachedTasks(std::chrono::seconds(5));
    return status;
}
