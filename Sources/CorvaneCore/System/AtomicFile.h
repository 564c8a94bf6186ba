#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace corvane::core {

// A new version of one file, written beside it and put in its place whole, so that no reader
// ever sees half of it and a crash leaves the old version or the new one, never a mix:
// - the temporary file is named ".corvane-save-<32 hexadecimal digits>.part" from the secure
//   random source, in the target's own folder, created exclusively and never through a link,
//   and held as a StagingFile until it is in place or removed;
// - its mode is exactly the one asked for, whatever the umask;
// - `commit` flushes the file to disk, renames it over the target and flushes the folder, so
//   that the rename outlives a crash too.
// Until a commit the destructor removes the temporary file. Every failure throws SystemError
// naming the call ("open", "fchmod", "write", "fsync", "rename", "link") and the file.
class AtomicFile {
public:
    // Beside `target`, in the folder its path names.
    AtomicFile(const std::filesystem::path &target, mode_t mode);
    // Beside `name` in the open folder `folder` (one checked already, as `makePrivateFolder`
    // answers); `target` is the path errors name.
    AtomicFile(int folder, std::string name, const std::filesystem::path &target, mode_t mode);
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();

    // The name every temporary file gets; listings know the pattern and leave such files out.
    static std::string temporaryName();

    int fd() const { return fd_.get(); }
    std::filesystem::path temporaryPath() const;

    // Appends all of `bytes`.
    void write(std::string_view bytes);
    void write(std::span<const std::uint8_t> bytes);

    // Over whatever stands at the target.
    void commit();
    // Only when nothing stands at the target yet; throws SystemError with EEXIST otherwise.
    void commitAsNew();

private:
    void open(mode_t mode);
    void flush();

    UniqueFd ownFolder_;
    int folder_;
    std::string name_;
    std::filesystem::path target_;
    std::string temporary_;
    UniqueFd fd_;
    // The staging file's hold, released after the rename (or the removal).
    UniqueFd held_;
    bool committed_ = false;
};

// `contents` as the whole new version of `target`, by way of an AtomicFile.
void writeFileAtomically(const std::filesystem::path &target, std::string_view contents,
                         mode_t mode);
void writeFileAtomically(const std::filesystem::path &target,
                         std::span<const std::uint8_t> contents, mode_t mode);

} // namespace corvane::core
