#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Projects/ProjectNotice.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class EarlierFolds;
class ProjectSections;
class TabOpening;
class UndoManager;
class WindowFlags;
class WindowQuestions;

// The one way a window changes a user project: the project is read as stored before and after
// the change, the store makes the change, the window's projects are read again, the change's
// undo is registered (state-based: it restores a snapshot and registers the opposite), and a
// notice with Show and Undo stays ten seconds. Nothing is shown ahead of the store.
class ProjectChanges : public ObservableObject {
    Q_OBJECT
public:
    // The store calls of one change, made off the main thread; answers the notice's text.
    using Change = std::function<std::optional<std::string>(const core::SessionStore &)>;

    // How long a notice stays after its change.
    static constexpr Duration undoBarDuration = std::chrono::seconds(10);

    // The store changed off the main thread, the projects and the views' themes read again after
    // a change (no themes without a runner), and the sleeper that ends a notice.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        UserProjects *userProjects = nullptr;
        const RunViews *views = nullptr;
        Sleeper *sleeper = nullptr;
    };

    struct Facets {
        TabOpening &opening;
        WindowQuestions &questions;
        WindowFlags &flags;
        EarlierFolds &folds;
        ProjectSections &projects;
    };

    ProjectChanges(Services services, Facets facets);

    // Starts the change and returns at once. Without an undo manager nothing is registered;
    // without a text no notice is posted.
    void changeProject(const UserProjectID &id, std::string actionName, UndoManager *undo,
                       std::optional<ProjectNotice::Show> show, Change change);
    // Registers the opposite step, ends the notice and brings the project back to `restoring`.
    void restoreProject(std::optional<UserProjectSnapshot> restoring, const UserProjectID &id,
                        std::optional<UserProjectSnapshot> inverse, std::string actionName,
                        UndoManager *undo);
    // The notice's Undo: a new undoable step back to the notice's `before`.
    void undoProjectChange(const ProjectNotice &notice, UndoManager *undo);

    const std::optional<ProjectNotice> &projectNotice() const {
        return track(projectNotice_, &ProjectChanges::projectNoticeChanged);
    }
    void dismissProjectNotice();
    // The notice's Show: leads to its target and ends it; without a target nothing happens.
    void showProjectChange(const ProjectNotice &notice);

    // What a change that stopped half-way left different, as a clause: "the project was
    // made", "the project was deleted", or "its name and folders were changed". Empty when
    // the two are the same.
    static std::string changedParts(const std::optional<UserProjectSnapshot> &before,
                                    const std::optional<UserProjectSnapshot> &after);

Q_SIGNALS:
    void projectNoticeChanged();

private:
    struct Snapshots {
        std::optional<UserProjectSnapshot> before;
        std::optional<std::string> text;
        std::optional<UserProjectSnapshot> after;
    };
    static QCoro::Task<> run(QPointer<ProjectChanges> self, UserProjectID id,
                             std::string actionName, QPointer<UndoManager> undo,
                             std::optional<ProjectNotice::Show> show, Change change);
    static QCoro::Task<> revert(QPointer<ProjectChanges> self, UserProjectID id,
                                std::optional<UserProjectSnapshot> from,
                                std::optional<UserProjectSnapshot> to);
    static QCoro::Task<> expire(QPointer<ProjectChanges> self, Token token);
    void registerProjectUndo(const UserProjectID &id, std::optional<UserProjectSnapshot> restoring,
                             std::optional<UserProjectSnapshot> inverse,
                             const std::string &actionName, UndoManager *undo);
    void post(ProjectNotice notice);
    void fail(const std::exception_ptr &error, bool logged);

    Services services_;
    Facets facets_;
    std::optional<ProjectNotice> projectNotice_;
    TaskSlot projectNoticeExpiry_{this};
};

} // namespace corvane::ui
