/*
 * Builds the models behind the settings window from fixtures and scratch storage, drives one
 * window through its tabs, then opens the sheets and dialogs about remote computers one after
 * another. Yielding a status to the feeds of the FixtureMachines service changes what the machines
 * model shows, and the service's checks are finished only at the end, so the checklist is caught
 * under way. Before each grab, saveShot gives queued work some real time. The teardown closes the
 * window, ends feeds and checks, and then stops the machines model.
 */
#include "SettingsShots.h"

#include "FixtureMachines.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Machines/AddMachineModel.h"
#include "CorvaneUI/Machines/MachineServicePort.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "CorvaneUI/Usage/UsageCounters.h"
#include "CorvaneUI/Views/Settings/AddMachineSheet.h"
#include "CorvaneUI/Views/Settings/MachineDetailView.h"
#include "CorvaneUI/Views/Settings/MachineIconPicker.h"
#include "CorvaneUI/Views/Settings/MachinesSettingsView.h"
#include "CorvaneUI/Views/Settings/RemoveMachineDialog.h"
#include "CorvaneUI/Views/Settings/SettingsWindow.h"
#include "CorvaneUI/Views/Settings/SignInSheet.h"
#include "CorvaneUI/Views/Terminal/TerminalViewRegistry.h"
#include "Support/ManualClock.h"
#include "Support/ManualSleeper.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <iostream>

namespace corvane::ui {

namespace {

// Keeps themes in memory only.
class MemoryThemes : public ThemeStore {
public:
    // Builds an equal library on every call: the system default choice and nothing else. The
    // setters below drop what they are given, so a change is not read back from here.
    ThemeLibrary themeLibrary() override {
        return ThemeLibrary({}, ThemeChoice::systemDefault(), {}, {}, {});
    }
    void saveTheme(const TerminalTheme &) override {}
    void deleteTheme(const ThemeID &) override {}
    void setTheme(const std::optional<ThemeID> &, const SessionKey &) override {}
    void setTheme(const std::optional<ThemeID> &, const ProjectKey &) override {}
    void setTheme(const std::optional<ThemeID> &, const UserProjectID &) override {}
    void setAppThemeChoice(const ThemeChoice &) override {}
};

// Gives work time to arrive before the grab: 30 rounds that each wait up to 5 ms for the global
// pool, run queued work and Qt's events, then sleep 5 ms, so at least 150 ms pass for timers and
// child processes. Unlike savePicture, it does not bring animations to rest; a turning spinner is
// caught wherever it stands.
bool saveShot(QWidget &widget, const QDir &folder, const QString &name) {
    widget.show();
    for (int round = 0; round < 30; ++round) {
        QThreadPool::globalInstance()->waitForDone(5);
        EventLoop::drain();
        QApplication::processEvents();
        QThread::msleep(5);
    }
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path)) {
        std::cerr << "could not write " << path.toStdString() << "\n";
        return false;
    }
    return true;
}

} // namespace

bool settingsShots(const QDir &folder) {
    bool ok = true;
    // The settings file lives in a folder that is deleted with this object, so the pictures leave
    // the person's own settings alone. It is declared before the store, so it outlasts it.
    QTemporaryDir scratch;
    DefaultsStore defaults(scratch.filePath(QStringLiteral("settings.json")).toStdString());
    AppSettings settings(defaults, QDir::homePath().toStdString());
    settings.setExtraArguments("--model \"claude opus", ProviderID::claudeCode);
    PlanUsageWatch planUsage(&defaults);
    UsageCounters usage(&defaults, true, Calendar::current(),
                        [] { return std::chrono::system_clock::now(); });
    AppUpdates::BuildInfo info;
    info.feedURL = "https://updates.example.com/corvane/feed.json";
    info.publicKey = "fixture";
    info.distribution = "fixture";
    info.version = "1.4";
    info.build = "140";
    AppUpdates updates(info, &usage, {});
    // Two kinds of sleeper are in use. The manual one moves only when it is advanced, which
    // nothing here does, so waits in the theme model stay pending. The timer one serves the
    // settings window and the sign-in sheet.
    ManualClock clock(std::chrono::system_clock::now());
    ManualSleeper sleeper(clock);
    TimerSleeper timers;
    Background background{2};
    // The starting library comes from a second, temporary store; it equals what the shared one
    // would answer, since neither keeps anything.
    ThemeModel themes(std::make_shared<MemoryThemes>(), MemoryThemes().themeLibrary(), true,
                      background, sleeper);
    FixtureMachines service;
    MachinesModel machines(service, background);
    machines.start();
    auto terminalTimers = std::make_shared<TerminalTimers>(
        std::make_shared<ManualClock>(std::chrono::system_clock::now()),
        std::make_shared<TimerSleeper>());
    TerminalViewRegistry terminals(terminalTimers, [](const std::string &) {});

    // The window gets pointers to the locals above. It is declared after them and so is destroyed
    // first; a model added here must also be declared before the window.
    SettingsWindow::Models models;
    models.settings = &settings;
    models.planUsage = &planUsage;
    models.appUpdates = &updates;
    models.usage = &usage;
    models.background = &background;
    models.sleeper = &timers;
    models.terminals = &terminals;
    models.themes = &themes;
    models.machines = &machines;
    models.home = QDir::homePath().toStdString();
    SettingsWindow window(models);
    // The first of each pair is the id that showTab takes, the second the picture's name. The two
    // can differ: "machines" is saved as remote and "phone" as claude-app.
    const std::vector<std::pair<std::string, QString>> tabs{{"general", "40-settings-general"},
                                                            {"agents", "41-settings-agents"},
                                                            {"machines", "42-settings-remote"},
                                                            {"phone", "43-settings-claude-app"},
                                                            {"themes", "44-settings-themes"}};
    for (const auto &[tab, name] : tabs) {
        window.showTab(tab);
        ok &= saveShot(window, folder, name);
    }
    // The computer while it connects: Disconnect, then the turning spinner.
    window.showTab("machines");
    // A copy of the lab's usual status with only its state changed. It goes to each feed for this
    // one picture, and the usual status is sent again afterwards so that the later pictures do not
    // show it connecting.
    core::MachineStatus connecting = labStatus();
    connecting.state = core::MachineState::connecting();
    for (auto &feed : service.feeds)
        feed.yield({connecting});
    ok &= saveShot(window, folder, QStringLiteral("42a-settings-remote-connecting"));
    for (auto &feed : service.feeds)
        feed.yield({labStatus()});

    // A missing child gives null through both the search and the cast. The sheets and dialogs
    // below are then skipped, and ok keeps its value.
    auto *pane = dynamic_cast<MachinesSettingsView *>(
        window.findChild<QWidget *>(QStringLiteral("machinesSettings")));
    if (pane) {
        window.showTab("machines");
        AddMachineModel model(service, background, machines.usedIcons(), {},
                              [](const MachineID &) { return std::nullopt; });
        model.setDestination("ann@build.example");
        // The test is started before the sheet is made over the model. Its checks are finished
        // only in the teardown, so the picture shows the checklist still running.
        model.test();
        AddMachineSheet sheet(model, machines.iconOwners());
        ok &= saveShot(sheet, folder, QStringLiteral("45-add-computer-checking"));
        if (MachineIconPicker *picker = sheet.pickIcon()) {
            ok &= saveShot(*picker, folder, QStringLiteral("48-add-computer-icon-picker"));
            // The picker is closed before the sheet it was opened from.
            picker->close();
        }
        sheet.close();

        core::SignInCommand command;
        command.executable = "/bin/sh";
        // The shell prints a password prompt and then waits in read, so the terminal still shows
        // the prompt when the picture is taken. No connection to a computer is made.
        command.arguments = {"-c", "printf \"ann@build.example's password: \"; read answer"};
        // Answers false each time, so the sheet is never told that the sign-in succeeded and stays
        // open for its picture.
        command.masterIsUp = [] { return false; };
        SignInSheet signIn(command, terminals, QDir::homePath().toStdString(), timers);
        ok &= saveShot(signIn, folder, QStringLiteral("46-sign-in"));
        signIn.close();

        // The detail is looked up inside the pane, and the icon picker is opened from it; without
        // a detail or a picker, picture 49 is skipped.
        if (auto *detail = dynamic_cast<MachineDetailView *>(
                pane->findChild<QWidget *>(QStringLiteral("machineDetail")))) {
            window.show();
            if (MachineIconPicker *picker = detail->pickIcon()) {
                ok &= saveShot(*picker, folder, QStringLiteral("49-computer-icon-picker"));
                picker->close();
            }
        }

        // The dialog is given only its wording, made from the fixture's answer for the lab; the
        // lookup that returns nothing stands for sessions that are not known. It is closed without
        // a choice.
        RemoveMachineDialog remove(
            MachineWording::removalDialog("lab", service.removal(labStatus().id()),
                                          [](const SessionKey &) { return std::nullopt; }));
        ok &= saveShot(remove, folder, QStringLiteral("47-remove-computer"));
        remove.close();
    }
    window.close();
    // Ends the streams while the service and the machines model both still exist, so that nothing
    // is left waiting on them when the model stops and the locals go.
    for (auto &feed : service.feeds)
        feed.finish();
    for (auto &check : service.checks)
        check.finish();
    machines.stop();
    return ok;
}

} // namespace corvane::ui
