#pragma once

#include "model/MachineID.h"
#include "model/ProjectRef.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// The folders the New Session form's folder menu offers on the chosen computer, and the texts
// it shows for them. Folders are the same folder exactly when their key texts are equal.
class NewSessionProjects {
public:
    NewSessionProjects() = default;
    NewSessionProjects(const std::optional<std::filesystem::path> &chosen,
                       const std::vector<std::filesystem::path> &projectFolders,
                       const std::vector<ProjectRef> &recents,
                       const std::function<bool(const std::filesystem::path &)> &exists,
                       std::optional<MachineID> machine, std::optional<std::string> machineName,
                       std::optional<std::string> home);

    // The chosen folder when it is in neither list.
    const std::optional<std::filesystem::path> &other() const { return other_; }
    const std::vector<std::filesystem::path> &projectFolders() const { return projectFolders_; }
    const std::vector<std::filesystem::path> &recents() const { return recents_; }

    // What the menu offers: the other folder, then the project folders, then the recents.
    std::vector<std::filesystem::path> all() const;
    // A folder's key text on the chosen computer.
    std::string keyText(const std::filesystem::path &folder) const;
    // The folder's name, with its parent's place when another offered folder has the same name.
    std::string title(const std::filesystem::path &folder) const;
    // The folder's full place, with the computer's name on a remote computer.
    std::string help(const std::filesystem::path &folder) const;
    // The folder line under the menu: the path with the home folder as "~".
    std::string line(const std::optional<std::filesystem::path> &folder) const;
    std::string pickerHelp() const;
    std::string chooseHelp() const;
    // The offered folder with that key text; none for a text that matches none.
    std::optional<std::filesystem::path> folder(const std::string &keyText) const;

    bool operator==(const NewSessionProjects &) const = default;

private:
    std::string place(const std::filesystem::path &folder) const;

    std::optional<std::filesystem::path> other_;
    std::vector<std::filesystem::path> projectFolders_;
    std::vector<std::filesystem::path> recents_;
    std::optional<MachineID> machine_;
    std::optional<std::string> machineName_;
    std::optional<std::string> home_;
};

// The user projects a session started in the chosen folder would join, one checkbox each.
struct NewSessionProjectsField {
    struct Entry {
        UserProjectID id;
        std::string name;
        bool isOn = true;
        // Why the project is offered, shown as help.
        std::string reason;
        bool operator==(const Entry &) const = default;
    };
    std::vector<Entry> entries;

    static constexpr const char *noneHelp =
        "Projects add sessions started in their folders. This folder is in none of them.";

    bool operator==(const NewSessionProjectsField &) const = default;
};

} // namespace corvane::ui
