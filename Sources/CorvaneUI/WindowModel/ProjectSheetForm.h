#pragma once

#include "CorvaneUI/Projects/ProjectSheet.h"

#include "model/UserProject.h"

#include <optional>
#include <string>

namespace corvane::ui {

class ProjectOperations;
class UndoManager;
class UserProjects;

// What the project sheet shows and does for one case, apart from its widgets: the typed name,
// whether the folder's earlier sessions are taken in, and their count once known.
class ProjectSheetForm {
public:
    ProjectSheetForm(ProjectSheet sheet, const UserProjects *projects);

    std::string name;
    bool includeExisting = false;
    std::optional<int> existing;

    // Presets the fields when the sheet shows.
    void prepare();

    std::string title() const;
    std::optional<std::string> explanation() const;
    bool hasNameField() const;
    bool hasIncludeToggle() const;
    // The loaded project that already bears the typed name; never the project being renamed.
    std::optional<UserProject> taken() const;
    // "There is already a project called “Tools”."
    std::optional<std::string> takenWarning() const;
    // For a make sheet: the taken project, when it lacks the sheet's folder.
    std::optional<UserProject> canAddFolderToTaken() const;
    bool canCommit() const;
    std::string commitLabel() const;
    std::string existingTitle() const;
    bool includeToggleEnabled() const { return existing != 0; }
    // The folder to count the sessions of, and the project to leave out.
    std::optional<std::pair<ProjectFolderCandidate, std::optional<UserProjectID>>>
    countRequest() const;

    // Hands the change to the window; false when nothing could be committed.
    bool commit(ProjectOperations &operations, UndoManager *undo) const;
    // "Add the Folder to It": the make sheet's folder joins the taken project.
    void addFolderToTaken(ProjectOperations &operations, UndoManager *undo) const;

private:
    const ProjectFolderCandidate *folder() const;

    ProjectSheet sheet_;
    const UserProjects *projects_;
};

} // namespace corvane::ui
