#pragma once

#include "model/FileLocation.h"
#include "model/MachineID.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class BufferStore;
class EditorBuffer;

// One row of the list of unsaved files: which project the file lies in, its path there, and its
// computer. Told apart by the buffer's key.
struct UnsavedFile {
    std::shared_ptr<EditorBuffer> buffer;
    // The project folder's name when the file was opened from a project and lies inside it.
    std::optional<std::string> project;
    // Relative to the project; without one the whole path ("~" for the home folder here).
    std::string path;
    // The computer's name; none for this computer.
    std::optional<std::string> machine;

    FileKey id() const;
    // "proj · src/a.c", "/srv/app/config.yml on build-box".
    std::string title() const;

    // Every unsaved buffer of the store, projects' files after those outside any project, each
    // group by project name and path in the file manager's order. `machineName` names a
    // computer ("its computer" when it answers none); `home` is this computer's home folder.
    // Main thread; reads no disk.
    static std::vector<UnsavedFile>
    list(const BufferStore &store,
         const std::function<std::optional<std::string>(const MachineID &)> &machineName,
         const std::string &home);
};

} // namespace corvane::ui
