/*
 * Runs a change to a user project as one background job and turns its outcome into what the window
 * shows. changeProject starts run, which takes a snapshot, makes the change and takes another,
 * then returns to the main thread to reload the projects, register an undo step and post a notice.
 * Undo, from the manager or from the notice, goes through restoreProject to revert, which hands
 * the store both snapshots. The coroutines hold the object weakly and check it after a wait before
 * they touch it again. At most one notice exists at a time, tied to its timer by a token.
 */
#include "CorvaneUI/WindowModel/ProjectChanges.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "model/CorvaneError.h"
#include "model/Log.h"

namespace corvane::ui {

ProjectChanges::ProjectChanges(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void ProjectChanges::changeProject(const UserProjectID &id, std::string actionName,
                                   UndoManager *undo, std::optional<ProjectNotice::Show> show,
                                   Change change) {
    // Both objects are held weakly because the window or its undo manager may be gone before the
    // store has answered.
    QPointer<ProjectChanges> self(this);
    QPointer<UndoManager> manager(undo);
    detach(run(self, id, std::move(actionName), manager, std::move(show), std::move(change)),
           "a project change");
}

// Rethrows the stored exception to sort it by type. A CorvaneError is shown as it is; anything
// else is wrapped as an edit that was not saved. The flag governs only the wrapped kinds: run
// passes true and revert false.
void ProjectChanges::fail(const std::exception_ptr &error, bool logged) {
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneError &failure) {
        facets_.questions.setLaunchFailure(failure);
    } catch (const std::exception &failure) {
        if (logged)
            Log::ui().error("a project change failed: {}", Log::pub(failure.what()));
        facets_.questions.setLaunchFailure(CorvaneError::editNotSaved(failure.what()));
    } catch (...) {
        if (logged)
            Log::ui().error("a project change failed: {}", Log::pub(std::string("unknown error")));
        facets_.questions.setLaunchFailure(CorvaneError::editNotSaved("unknown error"));
    }
}

namespace {

// The theme library holds project themes: it is read again after a change that touched one.
QCoro::Task<> reloadThemesOf(const RunViews *views) {
    if (!views)
        co_return;
    QPointer<ThemeModel> themes(views->themes());
    if (themes)
        co_await themes->load();
}

QCoro::Task<> reloadProjectsOf(UserProjects *projects) {
    if (!projects)
        co_return;
    co_await projects->reload();
}

// A change of several store steps that failed after some of them took effect.
struct PartlyChanged : std::runtime_error {
    PartlyChanged(const std::string &underlying, std::string changed)
        : std::runtime_error(underlying), changed(std::move(changed)) {}
    // The clause from changedParts, carried beside what() so that run can report both why the
    // change stopped and what it left behind.
    std::string changed;
};

// Reduces a failure to its cause, since run puts this text inside another CorvaneError. The user
// message stands in when a CorvaneError has no underlying description.
std::string underlyingText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const CorvaneError &failure) {
        return failure.underlyingDescription().value_or(failure.userMessage());
    } catch (const std::exception &failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

std::string ProjectChanges::changedParts(const std::optional<UserProjectSnapshot> &before,
                                         const std::optional<UserProjectSnapshot> &after) {
    // Two absent snapshots are equal too, so below this check at least one is present, and below
    // the next two both are.
    if (before == after)
        return {};
    if (!before)
        return "the project was made";
    if (!after)
        return "the project was deleted";
    std::vector<std::string> parts;
    const UserProject &was = before->project, &is = after->project;
    if (was.name != is.name)
        parts.push_back("name");
    if (was.folders != is.folders)
        parts.push_back("folders");
    if (before->members != after->members)
        parts.push_back("sessions");
    if (before->theme != after->theme)
        parts.push_back("theme");
    // Only archived or not counts here; a different archive date alone does not add this part.
    if (was.archivedAt.has_value() != is.archivedAt.has_value())
        parts.push_back("archiving");
    // The snapshots differ, but in none of the parts compared above.
    if (parts.empty())
        return "its settings were changed";
    std::string text = "its " + parts.front();
    // Joins with commas and a last "and". With name, folders and theme, i = 1 adds ", folders" and
    // i = 2, the last index, adds " and theme", which gives "its name, folders and theme were
    // changed".
    for (std::size_t i = 1; i < parts.size(); ++i)
        text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text + (parts.size() == 1 ? " was changed" : " were changed");
}

QCoro::Task<> ProjectChanges::run(QPointer<ProjectChanges> self, UserProjectID id,
                                  std::string actionName, QPointer<UndoManager> undo,
                                  std::optional<ProjectNotice::Show> show, Change change) {
    // A QCoro task runs at once up to its first suspension, so self is still there for these
    // reads. The pointers are copied out so that the job does not reach into the window's object
    // from another thread.
    const core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::optional<Snapshots> made;
    std::exception_ptr failure;
    try {
        // The three store steps in one job: nothing of the window runs between them.
        auto job = [store, id, change] {
            Snapshots snapshots;
            snapshots.before = store->snapshot(id);
            try {
                snapshots.text = change(*store);
            } catch (...) {
                // A change of several steps may stop half-way: what it left is read back, so
                // that the person is not told nothing changed when something did.
                const std::exception_ptr failed = std::current_exception();
                std::optional<UserProjectSnapshot> left;
                // If the read-back fails as well there is nothing to compare, so the first failure
                // is passed on instead of this second one.
                try {
                    left = store->snapshot(id);
                } catch (...) {
                    std::rethrow_exception(failed);
                }
                std::string changed = changedParts(snapshots.before, left);
                // An empty clause means the store holds what it held before, so this is a plain
                // failure that fail reports as such.
                if (changed.empty())
                    std::rethrow_exception(failed);
                throw PartlyChanged(underlyingText(failed), std::move(changed));
            }
            snapshots.after = store->snapshot(id);
            return snapshots;
        };
        made = co_await offMain(*background, std::move(job));
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and the handling
        // below has to wait for reloads.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Taken out of the handler for the same reason. Other exceptions fall through the empty
        // catch and leave this unset, which sends them to fail.
        std::optional<CorvaneError> partly;
        try {
            std::rethrow_exception(failure);
        } catch (const PartlyChanged &stopped) {
            Log::ui().error("a project change stopped half-way: {}",
                            Log::priv(std::string(stopped.what())));
            partly = CorvaneError::editPartlySaved(stopped.what(), stopped.changed);
        } catch (...) {
        }
        if (!partly) {
            self->fail(failure, true);
            co_return;
        }
        // A half-done change gets neither an undo step nor a notice, only this message and fresh
        // lists.
        self->facets_.questions.setLaunchFailure(*partly);
        // The sidebar shows what the store now holds.
        co_await reloadProjectsOf(self->services_.userProjects);
        if (self)
            co_await reloadThemesOf(self->services_.views);
        co_return;
    }
    // Reloaded before the notice is posted, because its Show looks the project up in this list.
    co_await reloadProjectsOf(self->services_.userProjects);
    if (!self)
        co_return;
    // Either side counts: a theme that was removed is found only in the snapshot before, one that
    // was added only in the snapshot after.
    const bool themed =
        (made->before && made->before->theme) || (made->after && made->after->theme);
    if (themed) {
        co_await reloadThemesOf(self->services_.views);
        if (!self)
            co_return;
    }
    if (undo)
        self->registerProjectUndo(id, made->before, made->after, actionName, undo.data());
    // The notice carries its own copy of both snapshots, so its Undo does not depend on the step
    // registered above.
    if (made->text)
        self->post(ProjectNotice{Uuid::random(), *made->text, show,
                                 ProjectNotice::Undo{id, made->before, made->after, actionName}});
}

// The two snapshots swap places with every step. After a rename from A to B the first step
// restores A with B as its inverse; running it registers a step that restores B with A as its
// inverse.
void ProjectChanges::registerProjectUndo(const UserProjectID &id,
                                         std::optional<UserProjectSnapshot> restoring,
                                         std::optional<UserProjectSnapshot> inverse,
                                         const std::string &actionName, UndoManager *undo) {
    // Without a manager restoreProject still reverts the project; only the step back is left out.
    if (!undo)
        return;
    QPointer<ProjectChanges> self(this);
    QPointer<UndoManager> manager(undo);
    // The facet is the target: once the window is gone its steps are dropped. The manager is
    // held weakly, so a step never keeps it alive.
    undo->registerUndo(this, actionName, [self, manager, id, restoring, inverse, actionName] {
        if (self)
            self->restoreProject(restoring, id, inverse, actionName, manager.data());
    });
}

void ProjectChanges::restoreProject(std::optional<UserProjectSnapshot> restoring,
                                    const UserProjectID &id,
                                    std::optional<UserProjectSnapshot> inverse,
                                    std::string actionName, UndoManager *undo) {
    // Registered synchronously, while the step being undone is still running, and not after the
    // store has answered.
    registerProjectUndo(id, inverse, restoring, actionName, undo);
    dismissProjectNotice();
    QPointer<ProjectChanges> self(this);
    // The state to leave goes first and the state to reach second. Both are moved only here, after
    // the registration above has used them.
    detach(revert(self, id, std::move(inverse), std::move(restoring)), "restoring a project");
}

QCoro::Task<> ProjectChanges::revert(QPointer<ProjectChanges> self, UserProjectID id,
                                     std::optional<UserProjectSnapshot> from,
                                     std::optional<UserProjectSnapshot> to) {
    const core::SessionStore *store = self->services_.store;
    Background *background = self->services_.background;
    std::exception_ptr failure;
    try {
        auto job = [store, id, from, to] { store->revertUserProject(id, from, to); };
        co_await offMain(*background, std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->fail(failure, false);
    // Whatever the revert did, the sidebar shows what the store holds.
    co_await reloadProjectsOf(self->services_.userProjects);
    if (!self)
        co_return;
    co_await reloadThemesOf(self->services_.views);
}

void ProjectChanges::undoProjectChange(const ProjectNotice &notice, UndoManager *undo) {
    restoreProject(notice.undo.before, notice.undo.id, notice.undo.after, notice.undo.actionName,
                   undo);
}

void ProjectChanges::post(ProjectNotice notice) {
    // expire clears the notice only while this token is alive, which ties the timer to this
    // notice.
    Token token = projectNoticeExpiry_.begin();
    assign(projectNotice_, std::optional<ProjectNotice>(std::move(notice)),
           &ProjectChanges::projectNoticeChanged);
    QPointer<ProjectChanges> self(this);
    detach(expire(self, token), "a project notice's expiry");
}

QCoro::Task<> ProjectChanges::expire(QPointer<ProjectChanges> self, Token token) {
    Sleeper *sleeper = self->services_.sleeper;
    const bool slept = co_await sleeper->sleep(undoBarDuration, token);
    // An interrupted sleep, a closed window or a token that has ended each leave the notice alone.
    if (!slept || !self || !token.alive())
        co_return;
    self->assignNone(self->projectNotice_, &ProjectChanges::projectNoticeChanged);
}

void ProjectChanges::dismissProjectNotice() {
    // The timer is ended along with the notice, so that it has nothing left to clear later.
    projectNoticeExpiry_.cancel();
    assign(projectNotice_, std::optional<ProjectNotice>(), &ProjectChanges::projectNoticeChanged);
}

void ProjectChanges::showProjectChange(const ProjectNotice &notice) {
    if (!notice.show)
        return;
    ProjectSections &sections = facets_.projects;
    if (const auto *project = std::get_if<ProjectNotice::ShowProject>(&*notice.show)) {
        sections.setProjectsExpanded(true);
        const UserProjects *projects = services_.userProjects;
        // An archived project is listed under the archived ones, so that part has to be open as
        // well. A project that is not loaded counts as not archived.
        std::optional<UserProject> found =
            projects ? projects->project(project->project) : std::nullopt;
        if (found && found->isArchived())
            sections.setArchivedProjectsOpen(true);
        sections.setExpanded(project->project, true);
    } else if (const auto *shown = std::get_if<ProjectNotice::ShowSession>(&*notice.show)) {
        facets_.flags.setSessionListExpanded(true);
        facets_.opening.reveal(shown->session);
        facets_.folds.uncoverInList(shown->session);
    } else {
        // What remains is a target such as ShowArchived, which names no single project and opens
        // the whole archived part.
        sections.setProjectsExpanded(true);
        sections.setArchivedProjectsOpen(true);
    }
    // Comes last because the argument may refer to the stored notice, which this call clears.
    dismissProjectNotice();
}

} // namespace corvane::ui
