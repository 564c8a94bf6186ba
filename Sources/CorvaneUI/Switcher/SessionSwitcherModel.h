#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/SharedRead.h"

#include "CorvaneCore/Files/ArtifactSearch.h"
#include "CorvaneCore/Files/FolderPaths.h"
#include "CorvaneCore/Files/FolderSearch.h"

#include "model/CorvaneError.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/PublishedArtifact.h"
#include "model/SearchHit.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {
class RememberedSubfolders;
class SessionStore;
class SubfolderReading;
} // namespace corvane::core

namespace corvane::ui {

class Background;
class Sleeper;

// One window's quick switcher: the typed query, the folder, page and session rows it found,
// the selection over those three lists in that order, an optional folder scope and a typed
// folder path being resolved. The window starts it at every opening of the panel and stops it
// whenever the panel goes away.
//
// Searching: every change of query, scope or opening updates the folder and page rows at once
// from candidates read once per opening (pages: per opening and scope), then asks the store
// for sessions after the debounce. A query that reads as a folder path is also resolved into
// folder choices, without debounce. Only the newest search or resolution ever writes back.
class SessionSwitcherModel : public ObservableObject {
    Q_OBJECT
public:
    // The most sessions the scoped listing shows.
    static constexpr int folderLimit = 500;

    // What the switcher reads. The store and the subfolder reader are called off the main
    // thread only.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        // Absent: typed paths are completed from the known folders alone.
        core::SubfolderReading *subfolders = nullptr;
    };

    SessionSwitcherModel(Services services, int limit, Duration debounce,
                         std::filesystem::path home, QObject *parent = nullptr);
    ~SessionSwitcherModel() override;

    // --- Opening ---

    // Begins an opening: fresh lists, reads and caches, then a search at once.
    void start();
    // Ends an opening: the search and the path resolution stop and write nothing more.
    void stop();

    // --- What the panel shows ---

    const std::vector<SearchHit> &results() const {
        return track(results_, &SessionSwitcherModel::resultsChanged);
    }
    const std::vector<core::FolderChoice> &folders() const {
        return track(folders_, &SessionSwitcherModel::foldersChanged);
    }
    const std::vector<ArtifactHit> &artifacts() const {
        return track(artifacts_, &SessionSwitcherModel::artifactsChanged);
    }
    const bool &isResolvingPath() const {
        return track(isResolvingPath_, &SessionSwitcherModel::isResolvingPathChanged);
    }
    const bool &isPath() const { return track(isPath_, &SessionSwitcherModel::isPathChanged); }
    const std::optional<std::string> &notice() const {
        return track(notice_, &SessionSwitcherModel::noticeChanged);
    }
    void setNotice(std::optional<std::string> notice);
    const std::optional<ProjectRef> &folder() const {
        return track(folder_, &SessionSwitcherModel::folderChanged);
    }
    const bool &isSearching() const {
        return track(isSearching_, &SessionSwitcherModel::isSearchingChanged);
    }
    const bool &isLoadingList() const {
        return track(isLoadingList_, &SessionSwitcherModel::isLoadingListChanged);
    }
    const std::optional<CorvaneError> &failure() const {
        return track(failure_, &SessionSwitcherModel::failureChanged);
    }
    const int &selection() const {
        return track(selection_, &SessionSwitcherModel::selectionChanged);
    }
    void setSelection(int selection);
    const std::string &query() const { return track(query_, &SessionSwitcherModel::queryChanged); }
    // A different text clears the notice and schedules a debounced search.
    void setQuery(std::string query);
    void setMachineHomes(std::map<MachineID, std::string> homes);

    // --- Selection ---

    // Move by one row through folders, pages and sessions, wrapping around.
    void selectNext();
    void selectPrevious();
    std::optional<core::FolderChoice> selectedChoice() const;
    std::optional<ArtifactHit> selectedArtifact() const;
    std::optional<SessionSummary> selectedSession() const;
    std::optional<core::FolderHit> selectedFolder() const;
    // The scope, else the folder of the selected folder row that holds sessions.
    std::optional<ProjectRef> folderInView() const;

    // --- Folder scope ---

    void enter(const ProjectRef &folder);
    // Back to every folder, with the query typed before entering; the folder left is selected
    // as soon as it is listed.
    void leaveFolder();

    // --- Typed paths ---

    // The selected folder row written as a typed path ("~/src/"), for Tab.
    std::optional<std::string> completion() const;
    // Puts the completion into the field; whether the query changed.
    bool complete();
    bool isPathPending() const;
    // Returns once no typed path is pending, or nothing is left to wait for.
    QCoro::Task<> pathSettled();

Q_SIGNALS:
    void resultsChanged();
    void foldersChanged();
    void artifactsChanged();
    void isResolvingPathChanged();
    void isPathChanged();
    void noticeChanged();
    void folderChanged();
    void isSearchingChanged();
    void isLoadingListChanged();
    void failureChanged();
    void selectionChanged();
    void queryChanged();

private:
    using FolderCandidates = std::vector<core::FolderSearch::Candidate>;
    using ArtifactCandidates = std::vector<core::ArtifactSearch::Candidate>;

    // What one search took at its scheduling and keeps for its whole run.
    struct SearchRequest {
        bool immediately = false;
        Duration debounce{};
        int limit = 0;
        bool searchesArtifacts = false;
        std::optional<ProjectRef> scope;
        std::string text;
        std::optional<core::FolderPaths::Typed> typed;
    };

    int count() const;
    void setFolders(std::vector<core::FolderChoice> folders);
    void setArtifacts(std::vector<ArtifactHit> artifacts);
    void setResults(std::vector<SearchHit> results);
    void setFolder(std::optional<ProjectRef> folder);
    void setIsResolvingPath(bool value);
    void setIsPath(bool value);
    void setIsSearching(bool value);
    void setIsLoadingList(bool value);
    void setFailure(std::optional<CorvaneError> failure);
    void highlightFolderLeft();
    void keepSelectionInRange();

    // The search machinery.
    void scheduleSearch(bool immediately, bool resettingSelection);
    void readFolders();
    void readArtifacts();
    static QCoro::Task<FolderCandidates> folderList(QPointer<SessionSwitcherModel> self);
    static QCoro::Task<ArtifactCandidates> artifactList(QPointer<SessionSwitcherModel> self);
    void resolve(core::FolderPaths::Typed typed);
    static QCoro::Task<> search(QPointer<SessionSwitcherModel> self, SearchRequest request,
                                Token token, std::shared_ptr<TaskRun> run);
    static QCoro::Task<> resolvePath(QPointer<SessionSwitcherModel> self,
                                     core::FolderPaths::Typed typed, std::filesystem::path home,
                                     std::shared_ptr<core::RememberedSubfolders> reads, Token token,
                                     std::shared_ptr<TaskRun> run);
    static QCoro::Task<> readFolderCandidates(core::SessionStore *store, Background *background,
                                              std::string home,
                                              std::map<MachineID, std::string> machineHomes,
                                              std::shared_ptr<SharedRead<FolderCandidates>> read);
    static QCoro::Task<>
    readArtifactCandidates(core::SessionStore *store, Background *background,
                           std::optional<ProjectKey> scope,
                           std::shared_ptr<SharedRead<ArtifactCandidates>> read);
    void applySearch(const SearchRequest &request,
                     std::optional<std::vector<core::FolderChoice>> newFolders,
                     std::vector<ArtifactHit> artifacts, std::vector<SearchHit> results);
    void applyFailure(const std::exception_ptr &error);
    void applyChoices(std::vector<core::FolderChoice> choices);
    std::shared_ptr<core::RememberedSubfolders> freshReads() const;

    Services services_;
    int limit_;
    Duration debounce_;
    std::filesystem::path home_;

    std::vector<SearchHit> results_;
    std::vector<core::FolderChoice> folders_;
    std::vector<ArtifactHit> artifacts_;
    bool isResolvingPath_ = false;
    bool isPath_ = false;
    bool selectionMoved_ = false;
    std::optional<std::string> notice_;
    std::optional<ProjectRef> folder_;
    bool isSearching_ = false;
    bool isLoadingList_ = false;
    std::optional<CorvaneError> failure_;
    int selection_ = 0;
    std::string query_;
    std::map<MachineID, std::string> machineHomes_;

    std::shared_ptr<core::RememberedSubfolders> openingReads_;
    TaskSlot searching_;
    std::shared_ptr<TaskRun> searchRun_;
    TaskSlot resolving_;
    std::shared_ptr<TaskRun> pathRun_;
    std::shared_ptr<SharedRead<FolderCandidates>> folderRead_;
    std::optional<FolderCandidates> folderCache_;
    std::shared_ptr<SharedRead<ArtifactCandidates>> artifactRead_;
    std::optional<ArtifactCandidates> artifactCache_;
    std::string queryOutsideFolder_;
    std::optional<ProjectKey> highlightOnArrival_;
};

} // namespace corvane::ui
