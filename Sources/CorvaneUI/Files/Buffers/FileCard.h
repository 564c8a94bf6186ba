#pragma once

#include "CorvaneCore/Files/TextFile.h"

#include "model/Date.h"
#include "model/MachineID.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::ui {

// What an editor tab shows in place of a file that does not open as text: a description of the
// file, made by the buffer store when it reads one that is binary or too large.
struct FileCard {
    // The file as the tab asked for it.
    std::filesystem::path url;
    // None for this computer.
    std::optional<MachineID> machine;
    // `binary` or `tooLarge`, never `text`.
    core::FileContentKind kind = core::FileContentKind::binary;
    // Of the whole file, not of what was read.
    std::int64_t size = 0;
    std::optional<Date> modifiedAt;
    // The desktop's name of the file's type, when it has one.
    std::optional<std::string> typeDescription;

    bool operator==(const FileCard &) const = default;
};

} // namespace corvane::ui
