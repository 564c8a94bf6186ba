#pragma once

#include "CorvaneUI/Files/Buffers/UnsavedFilesPrompt.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "model/MachineID.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// How the buffer store lists its unsaved buffers in the quit question: local files by name,
// remote ones with their computer's name, and those on a computer that is not connected marked
// as unsavable (the save-all passes over them).
namespace QuitFileList {

struct UnsavedBuffer {
    std::filesystem::path url;
    std::optional<MachineID> machine;
};

// What the list needs of the machines model the store follows.
struct Machines {
    // The name on the machine's badge; absent when the model has no badge for it.
    std::function<std::optional<std::string>(const MachineID &)> badgeName;
    std::function<bool(const MachineID &)> isConnected;
    // The computer's connection state, which words why its files can't be saved.
    std::function<MachineWording::State(const MachineID &)> state;
};

struct Result {
    std::vector<UnsavedFilesPrompt::File> files;
    // The buffers, by index into the input, that cannot be saved now.
    std::vector<std::size_t> unsavable;
};

// Without a machines model every file counts as savable and remote ones say "its computer".
Result make(const std::vector<UnsavedBuffer> &buffers, const Machines *machines);

} // namespace QuitFileList
} // namespace corvane::ui
