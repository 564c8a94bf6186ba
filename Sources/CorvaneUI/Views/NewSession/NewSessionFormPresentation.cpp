/*
 * Turns the New Session model's state into a plain value that the sheet can draw and compare with
 * the last one. present() reads the model without changing it and has folderMenu() build the
 * folder entries. Those entries and selectedFolder carry the same kind of key text, which is how
 * the sheet finds the chosen entry.
 */
#include "CorvaneUI/Views/NewSession/NewSessionFormPresentation.h"

#include "CorvaneUI/WindowModel/NewSessionModel.h"

namespace corvane::ui {

using Item = NewSessionFormPresentation::FolderItem;

std::vector<Item> NewSessionFormPresentation::folderMenu(const NewSessionProjects &projects,
                                                         bool folderChosen) {
    // The order here is the menu's order. A folder may stand under more than one heading. With
    // nothing chosen and no folders known, the result is "Select a Folder" and "No Recent
    // Folders".
    std::vector<Item> items;
    if (!folderChosen)
        items.push_back({Item::Kind::placeholder, "Select a Folder", ""});
    if (const auto &other = projects.other()) {
        items.push_back({Item::Kind::folder, projects.title(*other), projects.keyText(*other)});
        items.push_back({Item::Kind::divider, "", ""});
    }
    if (!projects.projectFolders().empty()) {
        items.push_back({Item::Kind::header, "Project Folders", ""});
        for (const auto &folder : projects.projectFolders())
            items.push_back({Item::Kind::folder, projects.title(folder), projects.keyText(folder)});
    }
    if (!projects.recents().empty()) {
        items.push_back({Item::Kind::header, "Recent Folders", ""});
        for (const auto &folder : projects.recents())
            items.push_back({Item::Kind::folder, projects.title(folder), projects.keyText(folder)});
    }
    if (projects.projectFolders().empty() && projects.recents().empty())
        items.push_back({Item::Kind::empty, "No Recent Folders", ""});
    return items;
}

NewSessionFormPresentation NewSessionFormPresentation::present(const NewSessionModel &model) {
    NewSessionFormPresentation form;
    form.machines = model.machineChoices();
    // Without a match the index keeps its default, 0.
    for (std::size_t i = 0; i < form.machines.size(); ++i)
        if (form.machines[i].machine == model.machine())
            form.machineIndex = static_cast<int>(i);
    const auto machineNote = model.machineNote();
    if (machineNote)
        form.machineNote = Note{*machineNote, false};

    const NewSessionProjects projects = model.projects();
    const auto &directory = model.directory();
    form.folderItems = folderMenu(projects, directory.has_value());
    if (directory)
        form.selectedFolder = projects.keyText(*directory);
    form.pickerHelp = directory ? projects.help(*directory) : projects.pickerHelp();
    form.chooseHelp = projects.chooseHelp();
    const auto machineName = model.machineName();
    // Choosing is off only for a named machine that has a note; either one alone leaves it on.
    form.chooseEnabled = !(machineName && machineNote);
    form.folderLine = projects.line(directory);
    form.folderHelp = directory ? projects.help(*directory) : std::string();

    form.provider = model.provider();
    const NewSessionAgentStatus status = model.status();
    // A machine's note takes the place of the status and hold notes, so the form does not complain
    // about the agent while the computer itself is the trouble.
    if (!machineNote) {
        if (auto reason = status.reason(form.provider, machineName))
            form.statusNote = Note{*reason, status.isTransient()};
        form.holdNote = model.holdNote();
    }
    form.projectsField = model.projectsField();
    form.startEnabled = NewSessionRules::canStart(directory, status, machineNote);
    return form;
}

} // namespace corvane::ui
