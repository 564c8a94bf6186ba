#pragma once

#include "model/Bytes.h"
#include "model/SaveOutcome.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::core {

// Writes the editor's bytes over a file of this computer only while the file still holds what
// the editor last read, and never leaves a half-written file in its place: the bytes go to a
// staging file beside the target (an AtomicFile) that takes the old file's mode, owner group,
// extended attributes and access-control list, reach the disk, and then replace the target in one
// rename. What could not be carried over is reported in the outcome's loss.
struct FileSaver {
    FileSaver() = delete;

    // Throws CorvaneError::fileNotSaved with the caller's path.
    static SaveOutcome save(const Bytes &data, const std::filesystem::path &url,
                            const SaveExpectation &expectation, bool splittingHardLinks);
    // Makes the missing folders and an empty file; never overwrites. Throws
    // CorvaneError::fileNotCreated.
    static void createEmpty(const std::filesystem::path &url);
    // The whole file; absent when nothing is there. Throws SystemError.
    static std::optional<Bytes> read(const std::filesystem::path &url);
    // ".corvane-save-", 32 random lower-case hexadecimal digits, ".part": the staging name that
    // folder listings never show (AtomicFile's).
    static std::string stagingName();
};

} // namespace corvane::core
