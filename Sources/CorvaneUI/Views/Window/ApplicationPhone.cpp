// The application's phone console: made once the runner has surveyed tmux, before any window's
// model, so that every window and the settings window reach the same console.
#include "CorvaneUI/Views/Window/ApplicationScenes.h"

#include "CorvaneCore/Console/ConsoleLauncher.h"
#include "CorvaneCore/Execution/HostedSurvey.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/Files/LocalSubfolders.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/CoreServices.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Kit/SuspendCountingSleeper.h"
#include "CorvaneUI/Phone/PhoneConsole.h"
#include "CorvaneUI/Phone/PhoneConsoleProcess.h"
#include "CorvaneUI/Phone/RunnerPhoneSessions.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ThisComputer.h"

#include <QCoreApplication>

namespace corvane::ui {

void ApplicationScenes::makePhone(std::vector<core::HostedSurvey::Adoption> consoles) {
    const CoreServices &services = *startUp_->services();
    const StartUp::Environment &environment = startUp_->environment();
    const std::filesystem::path home = environment.home;

    const RunnerParts parts = RunnerParts::of(runner_.get());
    phoneSessions_ =
        phoneSessions({*parts.console, *parts.elsewhere, *parts.survey, *parts.hosting,
                       *parts.resuming, *parts.lookup});
    auto consoleLauncher = std::make_shared<core::ConsoleLauncher>(
        services.registry(), services.processes(), services.configuration());
    auto launcher = services.launcher();
    // Asked afresh at every launch: the agent may have been installed or updated meanwhile.
    phoneProcess_ = std::make_shared<LivePhoneConsoleProcess>(
        consoleLauncher, services.processes(), [launcher] {
            return launcher->availability(ProviderInstance::local(ProviderID::claudeCode));
        });

    const auto copy = AppUpdates::thisCopy(QCoreApplication::applicationDirPath().toStdString());
    std::string build = copy.version;
    if (!copy.build.empty())
        build += (build.empty() ? "" : " ") + copy.build;

    PhoneConsole::Services ports;
    ports.sessions = phoneSessions_.get();
    ports.store = services.store();
    ports.names = services.store().get();
    ports.userProjects = userProjects_.get();
    ports.machines = machines_.get();
    ports.openSessions = openSessions_.get();
    ports.settings = &startUp_->settings();
    ports.home = home;
    ports.clock = services.clock().get();
    // The console's waits (the restart ladder, the 2 s check) count time spent suspended.
    static SuspendCountingSleeper continuous;
    ports.sleeper = &continuous;
    ports.background = background_.get();
    ports.pressClock = services.clock();
    // The one file system of this computer, which protects the agents' data where they keep it.
    ports.fileSystem = fileServices_->fileSystems().local;
    ports.localFolders =
        std::make_shared<core::LocalSubfolders>(std::chrono::seconds(2), services.clock());
    ports.defaults = &defaults_;
    ports.process = phoneProcess_;
    ports.listener = services.console();
    ports.helper = environment.bundledHook;
    ports.socket = services.configuration().consoleSocketURL();
    ports.folder = services.configuration().consoleDirectory();
    ports.computerName = thisComputersName();
    if (!build.empty())
        ports.build = build;
    phone_ = std::make_unique<PhoneConsole>(std::move(ports));
    startPhoneOnceIndexChecked(std::move(consoles));
}

// The index opens before its every page is checked, and a damaged one is refused only then: an
// agent started before that would run beside the refusal, as none does when the file cannot
// be opened at all.
void ApplicationScenes::startPhoneOnceIndexChecked(
    std::vector<core::HostedSurvey::Adoption> consoles) {
    auto held = std::make_shared<std::vector<core::HostedSurvey::Adoption>>(std::move(consoles));
    auto startIfChecked = [this, held] {
        if (!phone_ || startUp_->indexCheck() != StartUp::IndexCheck::passed)
            return;
        disconnect(phoneStart_);
        detach(phone_->start(std::move(*held)), "starting the phone console");
    };
    phoneStart_ = connect(startUp_.get(), &StartUp::indexCheckChanged, this, startIfChecked);
    startIfChecked();
}

} // namespace corvane::ui
