#include "ProgramLayout.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneUI/App/LaunchLocation.h"
#include "CorvaneUI/App/OthersPlaceAlert.h"
#include "CorvaneUI/App/SupportFolderAlert.h"
#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Platform/SingleInstance.h"
#include "CorvaneUI/Views/Common/AppIcon.h"
#include "CorvaneUI/Views/Window/ApplicationScenes.h"
#include "CorvaneUI/Views/Window/MainWindow.h"

#include "model/Log.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <malloc.h>

#include <chrono>
#include <thread>

extern char **environ;

namespace {

// How long the quit waits for the interface's last tasks to hand back what they waited for.
constexpr std::chrono::seconds quitPatience{5};
// How long a later start waits for the running instance to answer its request to come forward.
constexpr std::chrono::seconds raiseAnswerPatience{5};
// How long a later start waits for an instance that is quitting to let go of the lock: its own
// wait for its tasks, and the rest of its way out.
constexpr std::chrono::seconds quittingPatience{30};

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

// Said before any window exists, so the application's own loop is not running yet.
void tellWhyNotStarted(const corvane::ui::AlertSpec &alert) {
    using corvane::ui::toQString;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Corvane"), toQString(alert.title));
    box.setInformativeText(toQString(alert.body));
    for (const std::string &button : alert.buttons)
        box.addButton(toQString(button), QMessageBox::AcceptRole);
    box.exec();
}

// What a start says when the instance that holds the lock is quitting and has not ended in the
// time it was given.
corvane::ui::AlertSpec stillQuittingAlert() {
    return {"Corvane is still quitting",
            "The Corvane that was open is still quitting, so this one cannot open yet. Open "
            "Corvane again once it has quit.",
            {"OK"}};
}

// Makes this process the one instance, or asks the one already running to come forward, or
// waits for one that is quitting: the exit status when this process ends here.
std::optional<int> claimOrHandOver(corvane::ui::SingleInstance &instance,
                                   const std::filesystem::path &supportFolder) {
    using namespace corvane;
    using Request = ui::SingleInstance::RaiseRequest;
    // A holder that does not answer may be an instance still starting, or a misplaced copy's
    // check that takes the lock for an instant: asked again a little later, either has settled.
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        switch (instance.claim()) {
        case ui::SingleInstance::Claim::claimed:
            return std::nullopt;
        case ui::SingleInstance::Claim::heldByAnother: {
            Request request(supportFolder);
            switch (request.answer(raiseAnswerPatience)) {
            case Request::Answer::raised:
                Log::ui().notice("the instance already open was asked to come forward");
                return 0;
            case Request::Answer::quitting:
                Log::ui().notice("the instance already open is quitting; waiting for it to end");
                if (request.waitForQuit(quittingPatience))
                    continue;
                Log::ui().error("the instance that is quitting did not end within {} s",
                                Log::pub(quittingPatience.count()));
                tellWhyNotStarted(stillQuittingAlert());
                return 1;
            case Request::Answer::none:
                break;
            }
            if (attempt < attempts) {
                // Polled: the holder tells nothing when it settles, and a blocking lock would
                // wait for ever on one that hangs.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            Log::ui().error("another instance holds the lock but did not answer");
            return 1;
        }
        case ui::SingleInstance::Claim::impossible:
            Log::ui().error("no lock can be made in the support folder: {}",
                            Log::pub(instance.failure().message()));
            tellWhyNotStarted(ui::SupportFolderAlert::spec(supportFolder, instance.failure()));
            return 1;
        }
        return 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    // The session lists are built on reader threads and freed on others; with an arena per
    // thread the freed memory of one thread's arena stays resident unused by the rest, tens of
    // megabytes with a large index. Two arenas keep it shared between the threads.
    mallopt(M_ARENA_MAX, 2);
    // Window positions hold only under X11: without the user's own choice, prefer XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("co.quenstrom"));
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setDesktopFileName(QStringLiteral("co.quenstrom.Corvane"));
    QApplication::setWindowIcon(corvane::ui::AppIcon::make());
    // Closing the last window is a quit with its questions, decided by the quit guard.
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace corvane;
    const std::filesystem::path programFolder = QApplication::applicationDirPath().toStdString();
    ui::StartUp::Environment environment;
    environment.dataHome = core::CoreConfiguration::defaultDataHome();
    environment.home = QDir::homePath().toStdString();
    environment.bundledHook = helperBesideProgram(programFolder, "corvane-hook");
    environment.bundledTmux = helperBesideProgram(programFolder, "tmux");
    environment.processEnvironment = processEnvironment();
    environment.mirrors = core::Mirror::factory();
    environment.programFolder = programFolder;

    const auto configuration = core::CoreConfiguration::standard(environment.dataHome);
    if (const auto reach = core::othersReachOf(configuration.supportDirectory)) {
        Log::ui().error("the support folder is another user's or open to their writes");
        tellWhyNotStarted(ui::OthersPlaceAlert::spec(ui::OthersPlaceAlert::Place::dataFolder,
                                                     configuration.supportDirectory, *reach));
        return 1;
    }
    try {
        core::makeSupportFolder(configuration.supportDirectory);
    } catch (const std::exception &error) {
        // Start-up reports it in the window; the single-instance lock waits for a folder.
        Log::ui().error("support folder: {}", Log::priv(std::string(error.what())));
    }
    ui::SingleInstance instance(configuration.supportDirectory);
    // A misplaced copy goes no further than the launch-location guard, which hands over to the
    // instance already open or opens an installed copy: it takes no lock, so that one can.
    const bool misplaced =
        ui::launchLocation::ofCopy(programFolder, environment.home) != ui::LaunchLocation::settled;
    if (!misplaced)
        if (const auto status = claimOrHandOver(instance, configuration.supportDirectory))
            return *status;

    auto defaults = ui::DefaultsStore::standard();
    if (const auto &refused = defaults->refused()) {
        const auto place = refused->place == defaults->filePath()
                               ? ui::OthersPlaceAlert::Place::settingsFile
                               : ui::OthersPlaceAlert::Place::settingsFolder;
        tellWhyNotStarted(ui::OthersPlaceAlert::spec(place, refused->place, refused->reach));
        return 1;
    }
    int status = 0;
    // Outlives the scenes, for the tasks that return after them.
    std::shared_ptr<ui::Background> background;
    {
        ui::ApplicationScenes scenes(std::move(environment), *defaults, [&instance] {
            // A start from here on waits for this process to let go of the lock.
            instance.quitting();
            QApplication::exit(0);
        });
        background = scenes.background();
        scenes.quitCoordinator().handleTerminationSignals();
        instance.onRaiseRequested = [&scenes] {
            const auto windows = scenes.windows();
            if (!windows.empty()) {
                windows.front()->show();
                windows.front()->raise();
                windows.front()->activateWindow();
            }
        };
        scenes.start();
        status = QApplication::exec();
        // Events still run below: a later start is told of the quit and waits for it, whatever
        // ended the loop.
        instance.quitting();
        instance.onRaiseRequested = nullptr;
    }
    // The windows and models are gone; their tasks return while the application still runs.
    // What they would still ask to be done would find the core gone: it is refused.
    background->close();
    ui::endDetachedTasks(quitPatience);
    return status;
}
