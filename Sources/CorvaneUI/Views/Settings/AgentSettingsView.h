#pragma once

#include "CorvaneUI/Kit/MainTask.h"

#include "model/ProviderID.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QFormLayout;
class QVBoxLayout;

namespace corvane::ui {

class AppSettings;
class InstallationUpdateModel;
class AgentInstallations;

// The settings window's Agents tab: for Claude Code and then Codex, the executable in use, where
// it is started from, the extra arguments of every session and, for Codex, the update of its
// installation. It reads the models each time it draws and writes through them.
class AgentSettingsView : public QWidget {
public:
    AgentSettingsView(AppSettings &settings, AgentInstallations *installations,
                      InstallationUpdateModel *updates, Background &background,
                      std::filesystem::path home, QWidget *parent = nullptr);
    ~AgentSettingsView() override;

    // Asks for an executable in a file dialog and stores the choice.
    void choose(ProviderID provider);

private:
    struct Section;

    // An agent's part of the tab: its program, its extra arguments and, for Codex, its update.
    void addSection(QVBoxLayout &column, ProviderID provider);
    void addUpdateRows(Section &section, QFormLayout &form, ProviderID provider);

    void render();
    QCoro::Task<> chooseFile(ProviderID provider, std::optional<std::filesystem::path> startIn);
    QCoro::Task<> checkChosen(ProviderID provider, std::filesystem::path file, Token token);

    QPointer<AppSettings> settings_;
    QPointer<AgentInstallations> installations_;
    QPointer<InstallationUpdateModel> updates_;
    Background &background_;
    std::filesystem::path home_;
    std::map<ProviderID, std::unique_ptr<Section>> sections_;
    QWidget *restartNote_ = nullptr;
    TaskSlot chooseSlot_{this};
};

} // namespace corvane::ui
