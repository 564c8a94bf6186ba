#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/NewSession/NewSessionJoining.h"
#include "CorvaneUI/NewSession/NewSessionPlace.h"
#include "CorvaneUI/NewSession/NewSessionProjects.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"

#include "model/MachineID.h"
#include "model/ProviderID.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class NewSessionEntry;
class SessionStarting;
class WindowFlags;
class RemoteFolderModel;

// The model behind one open New Session sheet: what the user is choosing (computer, folder,
// agent, projects), what the form shows for it, and the hand-over of the new session to the
// window model. It never talks to a computer itself: remote computers come from the window's
// machines model and the folder lists from the window model. Main thread only.
class NewSessionModel : public ObservableObject {
    Q_OBJECT
public:
    using Statuses = std::map<ProviderID, NewSessionAgentStatus>;
    using Lists = std::unordered_map<std::optional<MachineID>, NewSessionProjectLists>;
    // Makes the remote folder picker for a computer, its name, the start path and its home.
    using FolderPickerMaker = std::function<std::shared_ptr<RemoteFolderModel>(
        MachineID, std::string, std::string, std::optional<std::string>)>;

    // The computers a session may start on, the runner's installations that say which agents are
    // ready here (absent without a runner),
    // the user's projects the session may join, and where the folders are looked at off the
    // main thread.
    struct Services {
        MachinesModel *machines = nullptr;
        const AgentInstallations *installations = nullptr;
        UserProjects *userProjects = nullptr;
        Background *background = nullptr;
    };

    // The window's flags that keep the sheet's preset project, the starting facet that starts
    // the session, and the entry that serves the sheet's folder lists and badges.
    struct Facets {
        WindowFlags &flags;
        SessionStarting &starting;
        NewSessionEntry &newSession;
    };

    // `fromProject` none: the project the window's entry point preset.
    NewSessionModel(Services services, Facets facets, NewSessionPlace place,
                    std::optional<UserProjectID> fromProject = std::nullopt,
                    QObject *parent = nullptr);
    ~NewSessionModel() override;

    const std::optional<MachineID> &machine() const {
        return track(machine_, &NewSessionModel::machineChanged);
    }
    const std::optional<std::filesystem::path> &directory() const {
        return track(directory_, &NewSessionModel::directoryChanged);
    }
    void setDirectory(std::optional<std::filesystem::path> directory);
    ProviderID provider() const { return track(provider_, &NewSessionModel::providerChanged); }
    void setProvider(ProviderID provider);
    const std::optional<core::MachineFacts> &facts() const {
        return track(facts_, &NewSessionModel::factsChanged);
    }
    bool listsOnly() const { return track(listsOnly_, &NewSessionModel::listsOnlyChanged); }
    const Lists &lists() const { return track(lists_, &NewSessionModel::listsChanged); }
    const std::shared_ptr<RemoteFolderModel> &folderSheet() const {
        return track(folderSheet_, &NewSessionModel::folderSheetChanged);
    }
    // Closes the remote folder picker without choosing.
    void closeFolderSheet();
    const std::unordered_set<UserProjectID> &unticked() const {
        return track(unticked_, &NewSessionModel::untickedChanged);
    }
    const std::optional<UserProjectID> &fromProject() const { return fromProject_; }

    // Re-reads the chosen computer's facts, or falls back to this computer when the window
    // no longer shows it.
    void refreshMachine();
    Statuses statuses() const;
    NewSessionAgentStatus status() const;
    std::vector<NewSessionMachineChoice> machineChoices() const;
    std::optional<MachineBadge> badge() const;
    std::optional<std::string> machineName() const;
    // The computer's home folder as its machines model knows it.
    std::optional<std::string> home() const;
    // The user picked another computer (none: this computer).
    void select(std::optional<MachineID> machine);
    std::optional<std::string> machineNote() const;
    std::optional<NewSessionHoldNote> holdNote() const;
    NewSessionProjects projects() const;
    std::optional<NewSessionProjectsField> projectsField() const;
    void toggleProject(const UserProjectID &project);
    // Loads the chosen computer's folder lists once; a late answer is filed under the computer
    // it was asked for.
    QCoro::Task<> loadProjects();
    // Opens the remote folder picker on the chosen computer.
    void chooseOnMachine();
    // A path picked in the remote folder picker.
    void chose(const std::string &path);
    bool canStart() const;
    // Hands the session to the window model; false (and nothing done) when it cannot start.
    bool start();

    // How the remote folder picker is made; without one Choose does nothing on a computer.
    FolderPickerMaker folderPickerMaker;

Q_SIGNALS:
    void machineChanged();
    void directoryChanged();
    void providerChanged();
    void factsChanged();
    void listsOnlyChanged();
    void listsChanged();
    void folderSheetChanged();
    void untickedChanged();
    void localFoldersChanged();
    void repositoriesChanged();

private:
    std::vector<std::filesystem::path> projectFolders(const std::optional<MachineID> &on) const;
    std::vector<NewSessionJoining::Choice> projectChoices() const;
    std::optional<ProjectKey> folderKey() const;
    std::optional<std::string> commonGitDirectory(const std::string &folder) const;
    static QCoro::Task<> load(QPointer<NewSessionModel> self, std::optional<MachineID> machine);
    // The folders of this computer and their git repositories are looked at off the main
    // thread (a hung mount must not freeze the window); the getters answer from what was last
    // found meanwhile: a folder not yet looked at counts as there, a repository as unknown.
    void checkLocalFolders(std::vector<std::filesystem::path> folders) const;
    static QCoro::Task<> checkFolders(QPointer<NewSessionModel> self,
                                      std::vector<std::filesystem::path> folders, Token token);
    static QCoro::Task<> readRepository(QPointer<NewSessionModel> self, std::string folder);

    std::optional<MachineID> machine_;
    std::optional<std::filesystem::path> directory_;
    ProviderID provider_ = ProviderID::claudeCode;
    std::optional<core::MachineFacts> facts_;
    bool listsOnly_ = false;
    Lists lists_;
    std::shared_ptr<RemoteFolderModel> folderSheet_;
    std::optional<UserProjectID> fromProject_;
    std::unordered_set<UserProjectID> unticked_;
    Services services_;
    Facets facets_;
    std::unordered_map<std::optional<MachineID>, std::filesystem::path> chosen_;
    mutable std::unordered_map<std::string, std::optional<std::string>> repositories_;
    mutable std::unordered_set<std::string> repositoriesAsked_;
    int repositoriesRevision_ = 0;
    std::set<std::filesystem::path> localMissing_;
    mutable std::optional<std::vector<std::filesystem::path>> localChecked_;
    mutable TaskSlot localCheck_{this};
};

} // namespace corvane::ui
