#pragma once

#include "CorvaneCore/Remote/Mirror/MirrorState.h"

#include <filesystem>
#include <string>

namespace corvane::core {

// "mirror-state.json" in a machine's folder, checked against the copies when it is read back.
namespace MirrorStateFile {

inline constexpr std::string_view fileName = "mirror-state.json";
inline constexpr std::string_view incomingFolder = ".incoming";

// Writes the state atomically into the folder. Throws on failure, leaving the old file.
void save(const MirrorState &state, const std::filesystem::path &folder);

// The state to start with; never fails. A state that does not read or is not this machine's
// throws the copies away; one that reads is compared with the copies, which lose what they no
// longer hold, and every file it does not name is removed from the copies' folder.
MirrorState load(const std::string &machine, const std::filesystem::path &folder,
                 const std::filesystem::path &mirrorFolder);

} // namespace MirrorStateFile

} // namespace corvane::core
