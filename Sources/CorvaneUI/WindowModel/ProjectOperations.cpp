/*
 * Turns what a person does to user projects into store changes, and holds the state of the sheets
 * and questions around them. An operation checks the loaded project first and returns quietly when
 * there is nothing to do; otherwise it builds a closure with everything it needs by value and
 * passes it to ProjectChanges, which runs it off the main thread and looks after undo and the
 * notice. The text a closure returns becomes that notice, and no text means no notice. Unarchiving
 * may ask a question first, after counting the sessions that the project's folders would bring.
 * The later methods open sheets, pick folders and find the sessions behind a drop.
 */
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Terminal/ThemeModel.h"
#include "CorvaneUI/WindowModel/NewSessionEntry.h"
#include "CorvaneUI/WindowModel/ProjectChanges.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/SessionStoreProtocols.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "model/WallClock.h"

#include <algorithm>

namespace corvane::ui {

namespace {

bool holds(const SessionSummary &session, const UserProjectID &id) {
    const std::vector<UserProjectID> &in = session.userProjects();
    return std::find(in.begin(), in.end(), id) != in.end();
}

// The last component of a path read as a folder path; empty for the root.
std::string lastComponent(std::string_view path) {
    // Trailing slashes go first, so "/work/api/" gives "api" and "/" shrinks to nothing.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The third field is where the rule starts to count: the includesExisting marker lets in sessions
// that are already there, while the current time limits the rule to those from now on.
ProjectFolderRule ruleFor(const ProjectFolderCandidate &folder, bool includeExisting, Date now) {
    return ProjectFolderRule{folder.key, folder.commonGitDirectory,
                             includeExisting ? ProjectFolderRule::includesExisting : now};
}

} // namespace

ProjectOperations::ProjectOperations(Services services, Facets facets)
    : services_(services), facets_(facets) {}

// Passing nullopt to this setter, or to the two below, clears the value.
void ProjectOperations::setProjectSheet(std::optional<ProjectSheet> sheet) {
    assign(projectSheet_, std::move(sheet), &ProjectOperations::projectSheetChanged);
}

void ProjectOperations::setProjectDeletion(std::optional<UserProject> project) {
    assign(projectDeletion_, std::move(project), &ProjectOperations::projectDeletionChanged);
}

void ProjectOperations::setProjectUnarchive(std::optional<ProjectUnarchive> question) {
    assign(projectUnarchive_, std::move(question), &ProjectOperations::projectUnarchiveChanged);
}

// Reads the window's loaded list, not the store, so it is quick enough for guards and for the
// names in messages. The closures still edit the stored project, which may be newer. No list gives
// the same answer as an unknown id.
std::optional<UserProject> ProjectOperations::loaded(const UserProjectID &id) const {
    const UserProjects *projects = services_.userProjects;
    return projects ? projects->project(id) : std::nullopt;
}

std::string ProjectOperations::sessionCount(int count) {
    return count == 1 ? "1 session" : std::to_string(count) + " sessions";
}

std::string ProjectOperations::folderName(const ProjectKey &folder) {
    std::string name = lastComponent(folder.path());
    // The root has no last component, so its whole path is shown instead.
    return name.empty() ? folder.path() : name;
}

// Without a folder the chosen sessions are counted; with one, the sessions its rule brings. For
// "Docs" with folder "api" and 3 brought, the result is "Made Docs: 3 sessions, and new ones
// started in api". With none brought it says only that new sessions will join.
std::string ProjectOperations::madeMessage(const std::string &name,
                                           const std::optional<std::string> &folder, int brought,
                                           int sessions) {
    if (!folder)
        return sessions == 0 ? "Made " + name : "Made " + name + " with " + sessionCount(sessions);
    if (brought <= 0)
        return "Made " + name + ". New sessions started in " + *folder + " will join it";
    return "Made " + name + ": " + sessionCount(brought) + ", and new ones started in " + *folder;
}

// --- Operations ---

void ProjectOperations::createProject(const std::string &name,
                                      std::optional<ProjectFolderCandidate> folder,
                                      bool includeExisting, std::vector<SessionKey> sessions,
                                      UndoManager *undo) {
    // A name that cannot be normalized ends the operation before an id is made or a change
    // started.
    std::optional<std::string> normalized = UserProject::normalizedName(name);
    if (!normalized)
        return;
    // Made here and not in the closure, because changeProject needs the id for its snapshots and
    // the notice needs it for Show, both before the project is stored.
    const UserProjectID id = UserProjectID::make();
    const Date now = services_.clock->now();
    std::vector<ProjectFolderRule> rules;
    if (folder)
        rules.push_back(ruleFor(*folder, includeExisting, now));
    UserProject project(id, *normalized, now, std::nullopt, true, rules, std::nullopt);
    std::optional<std::string> folderShown;
    if (folder)
        folderShown = folder->name;
    // Existing sessions can be brought in only through a folder, so the wish alone does not count.
    const bool countExisting = includeExisting && folder.has_value();
    // Everything is captured by value: the closure runs on another thread after this method has
    // returned.
    auto change = [project, rules, sessions, countExisting, folderShown, id,
                   now](const core::SessionStore &store) -> std::optional<std::string> {
        // Counted before the save, so that the new project does not take them first.
        const int brought = countExisting ? store.folderMatchCount(rules, std::nullopt) : 0;
        store.saveUserProject(project);
        // Membership follows the save, so that the project is already stored when sessions are put
        // in it.
        if (!sessions.empty())
            store.setMembership(true, sessions, id, now);
        return madeMessage(project.name, folderShown, brought, static_cast<int>(sessions.size()));
    };
    facets_.projectChanges.changeProject(id, "New Project", undo, ProjectNotice::ShowProject{id},
                                         std::move(change));
}

void ProjectOperations::renameProject(const UserProjectID &id, const std::string &name,
                                      UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    std::optional<std::string> normalized = UserProject::normalizedName(name);
    // An unchanged name stops here, after normalizing, so that no empty undo step is registered.
    if (!project || !normalized || *normalized == project->name)
        return;
    auto change =
        [id, newName = *normalized](const core::SessionStore &store) -> std::optional<std::string> {
        // Only the name is set on the stored project, so fields that changed since the list was
        // loaded keep their newer values.
        store.updateUserProject(id, [&](UserProject &stored) { stored.name = newName; });
        // No text, so a rename posts no notice; its undo step is still registered.
        return std::nullopt;
    };
    facets_.projectChanges.changeProject(id, "Rename Project", undo, std::nullopt,
                                         std::move(change));
}

void ProjectOperations::includeFolder(const ProjectFolderCandidate &folder, const UserProjectID &id,
                                      bool includeExisting, UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    if (!project)
        return;
    const ProjectFolderRule rule = ruleFor(folder, includeExisting, services_.clock->now());
    auto change = [id, rule, includeExisting, folderShown = folder.name,
                   projectName = project->name](
                      const core::SessionStore &store) -> std::optional<std::string> {
        // Counted before the rule is stored, while the sessions it will bring have not yet been
        // taken in.
        const int brought = includeExisting ? store.folderMatchCount({rule}, id) : 0;
        store.updateUserProject(id, [&](UserProject &stored) {
            const std::string raw = rule.folder.rawValue();
            // A folder has one rule per project. Adding it again replaces the old rule, for
            // instance to switch from new sessions only to existing ones too, and puts the new
            // rule at the end.
            std::erase_if(stored.folders, [&](const ProjectFolderRule &existing) {
                return existing.folder.rawValue() == raw;
            });
            stored.folders.push_back(rule);
        });
        // Reached both when existing sessions were not wanted and when none matched, since the
        // count is zero in both cases.
        if (brought <= 0)
            return "New sessions started in " + folderShown + " will join " + projectName;
        return folderShown + " is now in " + projectName + ": " + sessionCount(brought) +
               ", and new ones started there";
    };
    facets_.projectChanges.changeProject(id, "Add Folder", undo, ProjectNotice::ShowProject{id},
                                         std::move(change));
}

void ProjectOperations::removeFolder(const ProjectKey &folder, const UserProjectID &id,
                                     UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    if (!project)
        return;
    const std::string raw = folder.rawValue();
    // A folder the project does not have would otherwise leave an undo step and a notice for
    // nothing.
    if (std::none_of(project->folders.begin(), project->folders.end(),
                     [&](const ProjectFolderRule &rule) { return rule.folder.rawValue() == raw; }))
        return;
    auto change = [id, raw, name = folderName(folder), projectName = project->name](
                      const core::SessionStore &store) -> std::optional<std::string> {
        store.updateUserProject(id, [&](UserProject &stored) {
            // Only the rule goes. This change does not touch membership, which is why the notice
            // says that sessions already in the project stay.
            std::erase_if(stored.folders, [&](const ProjectFolderRule &rule) {
                return rule.folder.rawValue() == raw;
            });
        });
        return "New sessions started in " + name + " no longer join " + projectName +
               ". Those already in it stay";
    };
    facets_.projectChanges.changeProject(id, "Remove Folder", undo, ProjectNotice::ShowProject{id},
                                         std::move(change));
}

// Keeps only the sessions whose membership really changes, and both the store call and the notice
// work with those. Adding five sessions of which two are already members changes three, and the
// notice says "3 sessions are now in" the project.
void ProjectOperations::setMembership(bool isMember, const std::vector<SessionSummary> &sessions,
                                      const UserProjectID &id, UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    if (!project)
        return;
    std::vector<SessionSummary> changed;
    for (const SessionSummary &session : sessions)
        if (holds(session, id) != isMember)
            changed.push_back(session);
    if (changed.empty())
        return;
    const bool one = changed.size() == 1;
    const std::string subject = one ? "\u201c" + changed.front().displayName() + "\u201d"
                                    : sessionCount(static_cast<int>(changed.size()));
    const std::string verb = one ? "is" : "are";
    std::string text;
    std::optional<ProjectNotice::Show> show;
    if (isMember) {
        text = subject + " " + verb + " now in " + project->name + coloursClause(changed, id);
        show = ProjectNotice::ShowProject{id};
    } else {
        // After a removal, Show can lead to a single session. Several sessions have no common
        // place to show, so the target stays empty.
        text = subject + " " + verb + " no longer in " + project->name;
        if (one)
            show = ProjectNotice::ShowSession{changed.front()};
    }
    std::vector<SessionKey> keys;
    for (const SessionSummary &session : changed)
        keys.push_back(session.key());
    const Date now = services_.clock->now();
    // The text was built beforehand on the main thread, because coloursClause reads the window's
    // themes and loaded projects; the closure only hands it back.
    auto change = [isMember, keys, id, now,
                   text](const core::SessionStore &store) -> std::optional<std::string> {
        store.setMembership(isMember, keys, id, now);
        return text;
    };
    facets_.projectChanges.changeProject(id, isMember ? "Add to Project" : "Remove from Project",
                                         undo, std::move(show), std::move(change));
}

// Tells when a session added to a project with its own theme goes on using the colours of a
// project it was in before. The sessions still carry their membership from before the change, so
// the theme found for them is the earlier one.
std::string ProjectOperations::coloursClause(const std::vector<SessionSummary> &changed,
                                             const UserProjectID &id) const {
    const ThemeModel *themes = services_.views ? services_.views->themes() : nullptr;
    // If the project joined has no theme in the library, there are no colours to compete and
    // nothing to say.
    if (!themes || !themes->library().userProjects.contains(id))
        return {};
    for (const SessionSummary &session : changed) {
        // The first session that has a project theme decides for the whole group; sessions without
        // one are skipped. If that theme's project is not loaded, the clause is left out and the
        // later sessions are not tried.
        auto kept = themes->library().userProjectTheme(session.userProjects());
        if (!kept)
            continue;
        if (std::optional<UserProject> from = loaded(kept->project))
            return " \u00b7 Keeps " + from->name + "'s colours";
        return {};
    }
    return {};
}

MembershipMark ProjectOperations::membership(const std::vector<SessionSummary> &sessions,
                                             const UserProjectID &id) {
    const auto in = std::count_if(sessions.begin(), sessions.end(),
                                  [&](const SessionSummary &s) { return holds(s, id); });
    // Tested before the comparison with the size, because an empty list would otherwise match as
    // zero of zero and count as all.
    if (in == 0)
        return MembershipMark::none;
    return static_cast<std::size_t>(in) == sessions.size() ? MembershipMark::all
                                                           : MembershipMark::some;
}

void ProjectOperations::toggleMembership(const std::vector<SessionSummary> &sessions,
                                         const UserProjectID &id, UndoManager *undo) {
    // Only a full membership is taken away. With one of three sessions in the project the mark is
    // some, so the other two are added; a second toggle then finds all three in and removes them.
    setMembership(membership(sessions, id) != MembershipMark::all, sessions, id, undo);
}

void ProjectOperations::setFoldsOlderSessions(bool folds, const UserProjectID &id) {
    std::optional<UserProject> project = loaded(id);
    if (!project || project->foldsOlderSessions == folds)
        return;
    auto change = [id, folds](const core::SessionStore &store) -> std::optional<std::string> {
        store.updateUserProject(id,
                                [&](UserProject &stored) { stored.foldsOlderSessions = folds; });
        return std::nullopt;
    };
    // Passing no undo manager, no target and no text keeps this display setting out of the undo
    // steps and without a notice.
    facets_.projectChanges.changeProject(id, folds ? "Fold Older Sessions" : "Show All Sessions",
                                         nullptr, std::nullopt, std::move(change));
}

void ProjectOperations::archiveProject(const UserProjectID &id, UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    // An archived project is left alone, so that its archive date is not moved forward.
    if (!project || project->isArchived())
        return;
    const Date now = services_.clock->now();
    auto change = [id, now, name = project->name](
                      const core::SessionStore &store) -> std::optional<std::string> {
        store.updateUserProject(id, [&](UserProject &stored) { stored.archivedAt = now; });
        return "Archived " + name + ". Its folders add nothing until it is unarchived";
    };
    facets_.projectChanges.changeProject(id, "Archive Project", undo, ProjectNotice::ShowArchived{},
                                         std::move(change));
}

void ProjectOperations::requestUnarchive(const UserProjectID &id, UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    if (!project || !project->isArchived())
        return;
    QPointer<ProjectOperations> self(this);
    QPointer<UndoManager> manager(undo);
    // The loaded project is passed as a copy, since the list may be reloaded while the count runs.
    detach(askUnarchive(self, *project, manager), "asking before an unarchive");
}

// Decides whether unarchiving needs a question. It counts the sessions the project's folders would
// bring: with one or more it sets the question and stops, with none it unarchives at once.
QCoro::Task<> ProjectOperations::askUnarchive(QPointer<ProjectOperations> self, UserProject project,
                                              QPointer<UndoManager> undo) {
    int count = 0;
    // Without folders nothing can have matched, so neither the count nor a wait is needed.
    if (!project.folders.empty()) {
        const core::SessionStore *store = self->services_.store;
        Background *background = self->services_.background;
        try {
            auto job = [store, rules = project.folders, id = project.id()] {
                return store->folderMatchCount(rules, id);
            };
            count = co_await offMain(*background, std::move(job));
        } catch (const std::exception &) {
            // A count that failed is treated as none, so the unarchive goes ahead without the
            // question.
            count = 0;
        }
        // Checked only in this branch, since without the wait above self cannot have gone away.
        if (!self)
            co_return;
    }
    if (count >= 1)
        self->setProjectUnarchive(ProjectUnarchive{project.id(), project.name, count});
    else
        self->unarchiveProject(project.id(), true, undo.data());
}

void ProjectOperations::unarchiveProject(const UserProjectID &id, bool addingMeanwhile,
                                         UndoManager *undo) {
    // Looked up again instead of taken from the question, because the project may have been
    // unarchived or deleted while the question was open.
    std::optional<UserProject> project = loaded(id);
    if (!project || !project->isArchived())
        return;
    const Date now = services_.clock->now();
    auto change = [id, addingMeanwhile, now, rules = project->folders, name = project->name](
                      const core::SessionStore &store) -> std::optional<std::string> {
        int brought = 0;
        if (addingMeanwhile) {
            try {
                // Counted before the archive mark is lifted. The rules are those of the loaded
                // project, and the number goes only into the notice.
                brought = store.folderMatchCount(rules, id);
            } catch (const std::exception &) {
                brought = 0; // the count only words the notice
            }
        }
        store.updateUserProject(id, [&](UserProject &stored) {
            stored.archivedAt.reset();
            // Declining the sessions started meanwhile moves each rule's start up to now, so that
            // they stay outside it. A rule from 10:00 unarchived at 15:00 then starts at 15:00;
            // taking the larger value means that a start is never moved back.
            if (!addingMeanwhile)
                for (ProjectFolderRule &rule : stored.folders)
                    rule.includedAt = std::max(rule.includedAt, now);
        });
        if (brought <= 0)
            return "Unarchived " + name;
        return "Unarchived " + name + ", with " + sessionCount(brought) + " started meanwhile";
    };
    facets_.projectChanges.changeProject(id, "Unarchive Project", undo,
                                         ProjectNotice::ShowProject{id}, std::move(change));
}

void ProjectOperations::deleteProject(const UserProjectID &id, UndoManager *undo) {
    std::optional<UserProject> project = loaded(id);
    if (!project)
        return;
    // Collapsed right away, before the store is asked, so the section of a deleted project is not
    // kept as expanded.
    facets_.projects.setExpanded(id, false);
    auto change =
        [id, name = project->name](const core::SessionStore &store) -> std::optional<std::string> {
        store.deleteUserProject(id);
        return "Deleted " + name + ". Its conversations are still under their folders";
    };
    // There is no Show target, because the project it would lead to is gone.
    facets_.projectChanges.changeProject(id, "Delete Project", undo, std::nullopt,
                                         std::move(change));
}

// --- Sheet openers ---

void ProjectOperations::showNewProject(const std::vector<SessionSummary> &sessions) {
    std::vector<SessionKey> keys;
    for (const SessionSummary &session : sessions)
        keys.push_back(session.key());
    setProjectSheet(ProjectSheet{ProjectSheet::New{std::move(keys), offeredProjectName(sessions)}});
}

void ProjectOperations::showMakeProject(const ProjectGroup &group) {
    // A group that yields no folder candidate opens nothing and leaves the current sheet as it is.
    if (std::optional<ProjectFolderCandidate> folder = ProjectFolderCandidate::fromGroup(group))
        setProjectSheet(ProjectSheet{ProjectSheet::Make{*folder}});
}

void ProjectOperations::showRename(const UserProject &project) {
    setProjectSheet(ProjectSheet{ProjectSheet::Rename{project.id()}});
}

void ProjectOperations::showAddFolder(const ProjectGroup &group, const UserProject &project) {
    if (std::optional<ProjectFolderCandidate> folder = ProjectFolderCandidate::fromGroup(group))
        setProjectSheet(ProjectSheet{ProjectSheet::Include{*folder, project.id()}});
}

ProjectOperations::FolderPanel ProjectOperations::folderPanel(const UserProject &project) {
    return {"Add Folder", "Sessions started in this folder, or inside it, will join \u201c" +
                              project.name + "\u201d."};
}

void ProjectOperations::chooseFolder(const UserProject &project) {
    // pickFolder is supplied from outside; until it is set, choosing a folder does nothing.
    if (!pickFolder)
        return;
    QPointer<ProjectOperations> self(this);
    detach(pickAndInclude(self, project), "choosing a folder for a project");
}

QCoro::Task<> ProjectOperations::pickAndInclude(QPointer<ProjectOperations> self,
                                                UserProject project) {
    // The picker is called while self is certainly there, and its task is kept in a local through
    // the wait. The window may close while the panel is open, so self is checked again before the
    // result is used.
    auto picked = self->pickFolder(folderPanel(project));
    std::optional<std::filesystem::path> folder = co_await std::move(picked);
    // No path and an empty path are both taken as nothing chosen.
    if (!self || !folder || folder->empty())
        co_return;
    self->folderChosen(project, *folder);
}

// Turns a path from the panel into the candidate for the Include sheet. A listed group with the
// same key is preferred, because its candidate brings the name and details already known for that
// folder; otherwise one is made from the path alone.
void ProjectOperations::folderChosen(const UserProject &project,
                                     const std::filesystem::path &folder) {
    // The key uses the canonical path, so that different spellings of one folder can meet the same
    // group.
    const ProjectKey key(std::nullopt, ProjectKey::canonical(folder));
    const std::string raw = key.rawValue();
    std::optional<ProjectFolderCandidate> candidate;
    for (const ProjectGroup &group : facets_.browser.groups()) {
        std::optional<ProjectFolderCandidate> fromGroup = ProjectFolderCandidate::fromGroup(group);
        if (fromGroup && fromGroup->key.rawValue() == raw) {
            candidate = fromGroup;
            break;
        }
    }
    if (!candidate) {
        // The name comes from the spelled form of the path and not from the canonical one used for
        // the key. For the root it falls back to the whole path.
        std::string name = lastComponent(ProjectFolderCandidate::spelled(folder));
        candidate =
            ProjectFolderCandidate{key, name.empty() ? folder.string() : name, std::nullopt};
    }
    setProjectSheet(ProjectSheet{ProjectSheet::Include{*candidate, project.id()}});
}

// Gives a sheet the number of existing sessions a folder would bring. It builds the same kind of
// rule as createProject and includeFolder do when existing sessions are wanted, so the number
// shown beforehand is counted in the same way as the one in the notice.
QCoro::Task<int> ProjectOperations::existingSessionCount(ProjectFolderCandidate folder,
                                                         std::optional<UserProjectID> besides) {
    // Copied to locals because nothing of this object is touched after the wait. The store and the
    // background still have to outlive the job.
    const core::SessionStore *store = services_.store;
    Background *background = services_.background;
    std::vector<ProjectFolderRule> rules{ProjectFolderRule{folder.key, folder.commonGitDirectory,
                                                           ProjectFolderRule::includesExisting}};
    try {
        auto job = [store, rules, besides] { return store->folderMatchCount(rules, besides); };
        co_return co_await offMain(*background, std::move(job));
    } catch (const std::exception &) {
        // A failed count shows as zero instead of reaching the awaiting caller as an exception.
        co_return 0;
    }
}

std::optional<std::string> ProjectOperations::knownFolderName(const SessionSummary &session) {
    // The session's own project reference comes first, and the start folder is used only without
    // one. A start folder at the root is named by its path.
    if (const std::optional<ProjectRef> &ref = session.project())
        return ref->displayName();
    if (std::optional<ProjectKey> start = session.startFolder()) {
        std::string name = lastComponent(start->path());
        return name.empty() ? start->path() : name;
    }
    return std::nullopt;
}

// Suggests a name only when all the sessions agree on their folder. Two from "api" give "api"; one
// from "api" and one from "web" give an empty name.
std::string ProjectOperations::offeredProjectName(const std::vector<SessionSummary> &sessions) {
    if (sessions.empty())
        return {};
    const std::optional<std::string> first = knownFolderName(sessions.front());
    for (const SessionSummary &session : sessions)
        if (knownFolderName(session) != first)
            return {};
    return first.value_or(std::string());
}

// Finds what a dropped row stands for. A row that belongs to a selection of two or more brings the
// whole selection; a row outside it, or a selection of one, brings just that session.
std::vector<SessionSummary> ProjectOperations::sessionsForDrop(const SessionKey &key) const {
    const WindowTabs::KeySet &selected = facets_.tabs.listSelection();
    if (selected.size() >= 2 && selected.contains(key))
        return facets_.flags.selectedSessions();
    auto find = [&](const std::vector<SessionSummary> &rows) -> std::optional<SessionSummary> {
        for (const SessionSummary &row : rows)
            if (row.key() == key)
                return row;
        return std::nullopt;
    };
    // The lists are searched in turn and the first match wins: the browser's rows, then the
    // projects' members, then the open sessions. A session may be in a later list without being in
    // the browser's.
    std::optional<SessionSummary> found = find(facets_.browser.rows());
    if (!found)
        found = find(facets_.projectMembers.rows());
    if (!found && services_.openSessions)
        found = find(services_.openSessions->sessions());
    // A key that is in none of the lists gives an empty result, which setMembership treats as
    // nothing to change.
    if (!found)
        return {};
    return {*found};
}

void ProjectOperations::showNewSession(const UserProject &project) {
    facets_.newSession.showInProject(project);
}

} // namespace corvane::ui
