/*
 * Sorts the folders of one computer into three groups in the constructor, then derives the menu's
 * list, lookups and texts from those groups. Project folders are taken first, recents next and the
 * chosen folder last, so a folder known from an earlier group is not offered again by a later one.
 * Two folders count as the same by keyText, which depends on the machine given at construction,
 * while titles compare plain folder names. Nothing changes the groups afterwards.
 */
#include "CorvaneUI/NewSession/NewSessionProjects.h"

#include "CorvaneUI/NewSession/NewSessionChoices.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePaths.h"

#include "model/ProjectKey.h"

#include <algorithm>
#include <unordered_set>

namespace corvane::ui {

using core::FilePaths;

namespace {

// A path such as "/" has an empty file name, so the whole path stands in for the name.
std::string folderName(const std::filesystem::path &folder) {
    std::filesystem::path path(FilePaths::key(folder));
    const std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

} // namespace

NewSessionProjects::NewSessionProjects(
    const std::optional<std::filesystem::path> &chosen,
    const std::vector<std::filesystem::path> &projectFolders,
    const std::vector<ProjectRef> &recents,
    const std::function<bool(const std::filesystem::path &)> &exists,
    std::optional<MachineID> machine, std::optional<std::string> machineName,
    std::optional<std::string> home)
    : machine_(std::move(machine)), machineName_(std::move(machineName)), home_(std::move(home)) {
    // Only folders that pass the exists check leave a key here. A missing project folder can
    // therefore still be offered as a recent or as the chosen folder.
    std::unordered_set<std::string> projectKeys;
    for (const auto &folder : projectFolders) {
        if (!exists(folder))
            continue;
        if (projectKeys.insert(keyText(folder)).second)
            projectFolders_.push_back(folder);
    }
    std::unordered_set<std::string> recentKeys;
    for (const ProjectRef &recent : recents) {
        const std::string key = keyText(recent.path);
        if (projectKeys.contains(key))
            continue;
        recentKeys.insert(key);
        recents_.push_back(recent.path);
    }
    // The chosen folder is not checked for existence, so it stays in the menu even when it is
    // missing.
    if (chosen) {
        const std::string key = keyText(*chosen);
        if (!projectKeys.contains(key) && !recentKeys.contains(key))
            other_ = chosen;
    }
}

std::vector<std::filesystem::path> NewSessionProjects::all() const {
    std::vector<std::filesystem::path> list;
    if (other_)
        list.push_back(*other_);
    list.insert(list.end(), projectFolders_.begin(), projectFolders_.end());
    list.insert(list.end(), recents_.begin(), recents_.end());
    return list;
}

std::string NewSessionProjects::keyText(const std::filesystem::path &folder) const {
    return ProjectKey::withCanonicalPath(machine_, ProjectKey::canonicalFor(machine_, folder))
        .rawValue();
}

std::string NewSessionProjects::place(const std::filesystem::path &folder) const {
    if (!machine_)
        return NewSessionRules::abbreviated(std::filesystem::path(FilePaths::key(folder)));
    return MachineWording::abbreviated(FilePaths::key(folder), home_);
}

std::string NewSessionProjects::title(const std::filesystem::path &folder) const {
    const std::string name = folderName(folder);
    const auto offered = all();
    // The count takes in the folder itself when it is offered, so 2 means that another one shares
    // its name. With /srv/a/web and /srv/b/web offered, the first is titled "web", a dash and the
    // place of /srv/a.
    const auto same = std::count_if(offered.begin(), offered.end(),
                                    [&](const auto &other) { return folderName(other) == name; });
    if (same < 2)
        return name;
    const std::filesystem::path parent =
        std::filesystem::path(FilePaths::key(folder)).parent_path();
    return name + " \u2014 " + place(parent);
}

std::string NewSessionProjects::help(const std::filesystem::path &folder) const {
    const std::string path = FilePaths::key(folder);
    if (machine_ && machineName_)
        return *machineName_ + ": " + path;
    return path;
}

std::string NewSessionProjects::line(const std::optional<std::filesystem::path> &folder) const {
    if (!folder)
        return "No folder chosen";
    return place(*folder);
}

std::string NewSessionProjects::pickerHelp() const {
    if (!machineName_)
        return "Your projects' folders and recent folders";
    return "Your projects' folders and recent folders on " + *machineName_;
}

std::string NewSessionProjects::chooseHelp() const {
    if (!machineName_)
        return "Choose any folder on disk";
    return "Type the path of a folder on " + *machineName_;
}

std::optional<std::filesystem::path> NewSessionProjects::folder(const std::string &key) const {
    // The first match in menu order wins.
    for (const auto &offered : all())
        if (keyText(offered) == key)
            return offered;
    return std::nullopt;
}

} // namespace corvane::ui
