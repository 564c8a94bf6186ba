/*
 * Drives one dialog that makes a project, makes one from a folder, renames one or adds a folder to
 * one, with the kind held in the sheet choosing the wording, the fields and the final operation.
 * `prepare` overwrites the editable fields from the sheet, so it has to run before the user's
 * edits. From then on the typed name is checked against the loaded projects on each call, and the
 * outcome either allows the commit or leads to a warning and, for a folder, an offer to add it to
 * the project found. Without a projects pointer no name counts as taken.
 */
#include "CorvaneUI/WindowModel/ProjectSheetForm.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include <algorithm>

namespace corvane::ui {

ProjectSheetForm::ProjectSheetForm(ProjectSheet sheet, const UserProjects *projects)
    : sheet_(std::move(sheet)), projects_(projects) {}

// The pointer refers into sheet_ and lasts only as long as that value does. Null marks the kinds
// without a folder, which is how the toggle and the explanation tell them apart.
const ProjectFolderCandidate *ProjectSheetForm::folder() const {
    if (const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which))
        return &make->folder;
    if (const auto *include = std::get_if<ProjectSheet::Include>(&sheet_.which))
        return &include->folder;
    return nullptr;
}

void ProjectSheetForm::prepare() {
    if (const auto *made = std::get_if<ProjectSheet::New>(&sheet_.which)) {
        name = made->name;
    } else if (const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which)) {
        name = make->folder.name;
        // Making a project from a folder starts with the toggle on, while adding a folder to a
        // project that exists starts with it off.
        includeExisting = true;
    } else if (const auto *rename = std::get_if<ProjectSheet::Rename>(&sheet_.which)) {
        std::optional<UserProject> project =
            projects_ ? projects_->project(rename->project) : std::nullopt;
        // A project that can't be looked up leaves the field empty.
        name = project ? project->name : std::string();
    } else {
        includeExisting = false;
    }
}

std::string ProjectSheetForm::title() const {
    if (std::holds_alternative<ProjectSheet::New>(sheet_.which))
        return "New Project";
    if (std::holds_alternative<ProjectSheet::Make>(sheet_.which))
        return "Make Project";
    if (std::holds_alternative<ProjectSheet::Rename>(sheet_.which))
        return "Rename Project";
    // std::get throws for any other kind, so a new kind of sheet needs its own branch above this
    // line.
    const auto &include = std::get<ProjectSheet::Include>(sheet_.which);
    std::optional<UserProject> target = projects_ ? projects_->project(include.into) : std::nullopt;
    return target ? "Add Folder to " + target->name : "Add Folder to Project";
}

std::optional<std::string> ProjectSheetForm::explanation() const {
    if (const auto *made = std::get_if<ProjectSheet::New>(&sheet_.which)) {
        if (made->sessions.empty())
            return "A project groups sessions from any folder. Sessions stay under their folders "
                   "too.";
        const std::size_t count = made->sessions.size();
        // One chosen session reads "The session you chose", three read "The 3 sessions you chose".
        const std::string sessions = count == 1 ? "session" : std::to_string(count) + " sessions";
        return "The " + sessions +
               " you chose will be in it. Sessions stay under their folders too.";
    }
    const ProjectFolderCandidate *candidate = folder();
    if (!candidate)
        return std::nullopt;
    const std::string where =
        candidate->name + (candidate->commonGitDirectory ? " or its worktrees" : "");
    if (std::holds_alternative<ProjectSheet::Make>(sheet_.which))
        return "New sessions started in " + where +
               " will join it. Sessions stay under their folders too.";
    return "New sessions started in " + where + " will join it.";
}

bool ProjectSheetForm::hasNameField() const {
    return !std::holds_alternative<ProjectSheet::Include>(sheet_.which);
}

bool ProjectSheetForm::hasIncludeToggle() const {
    return folder() != nullptr;
}

// Finds the loaded project that already holds the typed name, or nothing when the sheet has no
// name field or the name doesn't normalize.
std::optional<UserProject> ProjectSheetForm::taken() const {
    if (!hasNameField() || !projects_)
        return std::nullopt;
    std::optional<std::string> normalized = UserProject::normalizedName(name);
    if (!normalized)
        return std::nullopt;
    // The string_view picks the lookup by name rather than the one by id.
    std::optional<UserProject> found = projects_->project(std::string_view(*normalized));
    if (!found)
        return std::nullopt;
    // A rename sheet opens with the project's own name, which must not count as a clash with
    // itself.
    if (const auto *rename = std::get_if<ProjectSheet::Rename>(&sheet_.which);
        rename && found->id() == rename->project)
        return std::nullopt;
    return found;
}

std::optional<std::string> ProjectSheetForm::takenWarning() const {
    std::optional<UserProject> project = taken();
    if (!project)
        return std::nullopt;
    return "There is already a project called \u201c" + project->name + "\u201d.";
}

std::optional<UserProject> ProjectSheetForm::canAddFolderToTaken() const {
    const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which);
    std::optional<UserProject> project = taken();
    if (!make || !project)
        return std::nullopt;
    // Folders are matched by raw key. When the project already has a rule for this folder there is
    // nothing to add, so no offer is made.
    const std::string raw = make->folder.key.rawValue();
    const bool hasFolder =
        std::any_of(project->folders.begin(), project->folders.end(),
                    [&](const ProjectFolderRule &rule) { return rule.folder.rawValue() == raw; });
    return hasFolder ? std::nullopt : project;
}

bool ProjectSheetForm::canCommit() const {
    // A sheet that only adds a folder has no name to check, so it can always be committed.
    if (!hasNameField())
        return true;
    return UserProject::normalizedName(name).has_value() && !taken();
}

std::string ProjectSheetForm::commitLabel() const {
    if (std::holds_alternative<ProjectSheet::Rename>(sheet_.which))
        return "Rename";
    if (std::holds_alternative<ProjectSheet::Include>(sheet_.which))
        return "Add Folder";
    return "Make Project";
}

std::string ProjectSheetForm::existingTitle() const {
    // An unset count means the number isn't known, which is kept apart from a known 0.
    if (!existing)
        return "Also add the sessions already started there";
    if (*existing == 0)
        return "No sessions were started there yet";
    if (*existing == 1)
        return "Also add the 1 session already started there";
    return "Also add the " + std::to_string(*existing) + " sessions already started there";
}

std::optional<std::pair<ProjectFolderCandidate, std::optional<UserProjectID>>>
ProjectSheetForm::countRequest() const {
    if (const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which))
        return std::pair{make->folder, std::optional<UserProjectID>()};
    // The target project goes along so that sessions it already records by hand are left out of
    // the count; a project still to be made has none to leave out.
    if (const auto *include = std::get_if<ProjectSheet::Include>(&sheet_.which))
        return std::pair{include->folder, std::optional<UserProjectID>(include->into)};
    return std::nullopt;
}

bool ProjectSheetForm::commit(ProjectOperations &operations, UndoManager *undo) const {
    // The name is checked again here, so a project that has taken it in the meantime stops the
    // commit. False means no operation was run; true says only that one was called, not how it
    // ended. An unset count compares unequal to 0, so with the toggle on include is true for an
    // unset count and false for 0.
    if (!canCommit())
        return false;
    // A known count of none takes nothing in, whatever the toggle says.
    const bool include = includeExisting && existing != 0;
    // The name is passed as typed, not in its normalized form.
    if (const auto *made = std::get_if<ProjectSheet::New>(&sheet_.which))
        operations.createProject(name, std::nullopt, false, made->sessions, undo);
    else if (const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which))
        operations.createProject(name, make->folder, include, {}, undo);
    else if (const auto *rename = std::get_if<ProjectSheet::Rename>(&sheet_.which))
        operations.renameProject(rename->project, name, undo);
    else if (const auto *into = std::get_if<ProjectSheet::Include>(&sheet_.which))
        operations.includeFolder(into->folder, into->into, include, undo);
    return true;
}

void ProjectSheetForm::addFolderToTaken(ProjectOperations &operations, UndoManager *undo) const {
    const auto *make = std::get_if<ProjectSheet::Make>(&sheet_.which);
    // Looked up anew from the current name, so the folder goes to whichever project holds that
    // name now, and nothing happens if the name has become free.
    std::optional<UserProject> project = taken();
    if (make && project)
        operations.includeFolder(make->folder, project->id(), includeExisting, undo);
}

} // namespace corvane::ui
