#pragma once

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

class QKeyEvent;
class QTabBar;
class QVBoxLayout;

namespace corvane {
class WallClock;
} // namespace corvane

namespace corvane::ui {

class AppSettings;
class Background;
class AppUpdates;
class InstallationUpdateModel;
class MachineServicePort;
class MachinesModel;
class PhoneConsole;
class PlanUsageWatch;
class AgentInstallations;
class RunLookup;
class RunViews;
class Sleeper;
class TerminalViewRegistry;
class ThemeModel;
class UsageCounters;

// The application's one settings window: General, Agents, Remote Computers, Claude App and
// Themes. It keeps nothing of its own: each tab reads and writes the models it is handed, and
// a tab whose model start-up has not made yet stands in until it arrives.
class SettingsWindow : public QWidget {
public:
    struct Models {
        AppSettings *settings = nullptr;
        PlanUsageWatch *planUsage = nullptr;
        AppUpdates *appUpdates = nullptr;
        UsageCounters *usage = nullptr;
        // The application's clock once start-up has made it; until then this computer's.
        const WallClock *clock = nullptr;
        // Runs the file checks the tabs make.
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        // Makes the sign-in terminal's view.
        TerminalViewRegistry *terminals = nullptr;
        // Absent until start-up has made them: the runs' terminal views (which bring the theme
        // model), the agent installations and what the runs are.
        RunViews *runViews = nullptr;
        AgentInstallations *installations = nullptr;
        const RunLookup *lookup = nullptr;
        // The theme model when it is not the runs' (a window made without a runner).
        ThemeModel *themes = nullptr;
        InstallationUpdateModel *updates = nullptr;
        MachinesModel *machines = nullptr;
        MachineServicePort *machineService = nullptr;
        PhoneConsole *phone = nullptr;
        std::filesystem::path home;
    };

    explicit SettingsWindow(Models models, QWidget *parent = nullptr);

    // Start-up made more of the models: the tabs that were standing in are made anew.
    void setModels(Models models);
    // Shows the window in front. A window not shown yet is first placed centred over `from`
    // (the window it is opened from, when there is one) and kept on that window's screen; one
    // already shown stays where the person left it.
    void showOver(const QWidget *from);
    // Shows the tab with the id ("general", "agents", "machines", "phone", "themes").
    void showTab(const std::string &id);
    std::vector<std::string> tabIds() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *makeTab(const std::string &id);
    void fitToTab();
    // The window's size for the shown tab: its bar over the tab's content.
    QSize contentSize() const;
    void fitToContent();
    ThemeModel *currentThemes() const;
    const WallClock &clock() const;

    Models models_;
    // A bar of tabs over the one page shown: the window takes that page's size, not that of
    // its largest page.
    QTabBar *bar_;
    QVBoxLayout *holder_;
    // The size the window was last fitted to; another one is the person's.
    QSize fitted_;
    std::vector<std::string> ids_;
    std::vector<QWidget *> pages_;
    QWidget *shown_ = nullptr;
    QPointer<ThemeModel> themes_;
};

} // namespace corvane::ui
