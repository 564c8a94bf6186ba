#include "SettingsShots.h"

#include "CorvaneUI/App/AppSettings.h"
#include "CorvaneUI/App/Updates/AppUpdates.h"
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ManualSleeper.h"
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
#include "model/ManualClock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <iostream>

namespace corvane::ui {

namespace {

using core::MachineCheck;

// Keeps themes in memory only.
class MemoryThemes : public ThemeStore {
public:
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

core::MachineStatus labStatus() {
    core::MachineStatus status{Machine("lab-identity", "lab", "ann@lab.example", "server.rack",
                                       true, {}, std::chrono::system_clock::now()),
                               core::MachineState::connected(),
                               std::nullopt,
                               {},
                               {},
                               true};
    core::MachineFacts facts;
    facts.system = "linux";
    facts.systemName = "Debian GNU/Linux 12";
    facts.user = "ann";
    facts.home = "/home/ann";
    facts.tmux = core::RemoteTmuxSupport::holds("3.3a", "/usr/bin/tmux", {});
    status.facts = facts;
    status.checklist = {
        MachineCheck(MachineCheck::Reachable{"ann", std::chrono::milliseconds(180), "/home/ann"}),
        MachineCheck(MachineCheck::System{"linux", "Debian GNU/Linux 12"}),
        MachineCheck(MachineCheck::NotThisMac{}),
        MachineCheck(MachineCheck::NotAddedYet{}),
        MachineCheck(MachineCheck::Tmux{facts.tmux}),
        MachineCheck(MachineCheck::Files{core::RemoteFileSupport::editable(true)}),
        MachineCheck(MachineCheck::Tool{ProviderID::claudeCode,
                                        {"/home/ann/.local/bin/claude", "2.0.14", false, false}}),
        MachineCheck(MachineCheck::Tool{ProviderID::codex, {}}),
        MachineCheck(MachineCheck::Clock{0.4}),
        MachineCheck(MachineCheck::RuntimeFolder{"/run/user/1000/corvane", true}),
    };
    status.mirror.bytesOnDisk = 48'200'000;
    return status;
}

// One computer, and a check that stops halfway: reachable, its system, then nothing yet.
class FixtureMachines : public MachineServicePort {
public:
    Stream<std::vector<core::MachineStatus>> statuses() override {
        auto [stream, continuation] = Stream<std::vector<core::MachineStatus>>::make();
        continuation.yield({labStatus()});
        feeds.push_back(continuation);
        return std::move(stream);
    }
    void systemDidWake() override {}
    void remove(const MachineID &, bool) override {}
    core::RemoteFolderAnswer folder(const std::string &, const MachineID &) override {
        return {core::RemoteFolderAnswer::Missing{}};
    }
    void makeFolder(const std::string &, const MachineID &) override {}
    std::vector<std::string> sshConfigHosts() override { return {"lab", "pi"}; }
    Stream<core::MachineCheckEvent> check(const std::string &) override {
        auto [stream, continuation] = Stream<core::MachineCheckEvent>::make();
        continuation.yield({core::MachineCheckEvent::Line{MachineCheck(
            MachineCheck::Reachable{"ann", std::chrono::milliseconds(240), "/home/ann"})}});
        continuation.yield({core::MachineCheckEvent::Line{
            MachineCheck(MachineCheck::System{"linux", "Ubuntu 24.04.1 LTS"})}});
        continuation.yield(
            {core::MachineCheckEvent::Line{MachineCheck(MachineCheck::NotThisMac{})}});
        checks.push_back(continuation);
        return std::move(stream);
    }
    core::MachineRemoval removal(const MachineID &) override {
        core::MachineRemoval removal;
        removal.sessionCount = 12;
        removal.mirrorBytes = 48'200'000;
        removal.isReachable = true;
        removal.state = core::MachineState::connected();
        return removal;
    }

    std::vector<StreamContinuation<std::vector<core::MachineStatus>>> feeds;
    std::vector<StreamContinuation<core::MachineCheckEvent>> checks;
};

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
    ManualClock clock(std::chrono::system_clock::now());
    ManualSleeper sleeper(clock);
    TimerSleeper timers;
    Background background{2};
    ThemeModel themes(std::make_shared<MemoryThemes>(), MemoryThemes().themeLibrary(), true,
                      background, sleeper);
    FixtureMachines service;
    MachinesModel machines(service, background);
    machines.start();
    auto terminalTimers = std::make_shared<TerminalTimers>(
        std::make_shared<ManualClock>(std::chrono::system_clock::now()),
        std::make_shared<TimerSleeper>());
    TerminalViewRegistry terminals(terminalTimers, [](const std::string &) {});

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
    const std::vector<std::pair<std::string, QString>> tabs{{"general", "40-settings-general"},
                                                            {"agents", "41-settings-agents"},
                                                            {"machines", "42-settings-remote"},
                                                            {"phone", "43-settings-claude-app"},
                                                            {"themes", "44-settings-themes"}};
    for (const auto &[tab, name] : tabs) {
        window.showTab(tab);
        ok &= saveShot(window, folder, name);
    }

    auto *pane = dynamic_cast<MachinesSettingsView *>(
        window.findChild<QWidget *>(QStringLiteral("machinesSettings")));
    if (pane) {
        window.showTab("machines");
        AddMachineModel model(service, background, machines.usedIcons(), {},
                              [](const MachineID &) { return std::nullopt; });
        model.setDestination("ann@build.example");
        model.test();
        AddMachineSheet sheet(model, machines.iconOwners());
        ok &= saveShot(sheet, folder, QStringLiteral("45-add-computer-checking"));
        if (MachineIconPicker *picker = sheet.pickIcon()) {
            ok &= saveShot(*picker, folder, QStringLiteral("48-add-computer-icon-picker"));
            picker->close();
        }
        sheet.close();

        core::SignInCommand command;
        command.executable = "/bin/sh";
        command.arguments = {"-c", "printf \"ann@build.example's password: \"; read answer"};
        command.masterIsUp = [] { return false; };
        SignInSheet signIn(command, terminals, QDir::homePath().toStdString(), timers);
        ok &= saveShot(signIn, folder, QStringLiteral("46-sign-in"));
        signIn.close();

        if (auto *detail = dynamic_cast<MachineDetailView *>(
                pane->findChild<QWidget *>(QStringLiteral("machineDetail")))) {
            window.show();
            if (MachineIconPicker *picker = detail->pickIcon()) {
                ok &= saveShot(*picker, folder, QStringLiteral("49-computer-icon-picker"));
                picker->close();
            }
        }

        RemoveMachineDialog remove(
            MachineWording::removalDialog("lab", service.removal(labStatus().id()),
                                          [](const SessionKey &) { return std::nullopt; }));
        ok &= saveShot(remove, folder, QStringLiteral("47-remove-computer"));
        remove.close();
    }
    window.close();
    for (auto &feed : service.feeds)
        feed.finish();
    for (auto &check : service.checks)
        check.finish();
    machines.stop();
    return ok;
}

} // namespace corvane::ui
