/*
 * Answers folder listings, metadata and reads from the mirror's table and its local copies. Each
 * public call makes the path canonical and judges it against the table's state, with folderAnswer
 * deciding for folders and resolve for reads. The outcome is a real answer, a definite absence, or
 * a pending error while the mirror cannot tell yet. Absence is reported for a mirrored path only
 * after a complete listing and one since the state was loaded, so a reader does not take unsynced
 * data for deleted data.
 */
#include "CorvaneCore/Remote/Mirror/MirrorFileSystem.h"

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemFileSystem.h"

#include <cerrno>

namespace corvane::core {

namespace {

MirrorError pending(const std::string &path) {
    return {MirrorError::Kind::pending, path};
}
MirrorError notMirrored(const std::string &path) {
    return {MirrorError::Kind::notMirrored, path};
}

// True for a denied folder itself and everything below it. The added slash keeps "/a/b" from
// matching "/a/bc"; the root already ends in one, and "//" would match no canonical path.
bool isUnderDenied(const MirrorState &state, const std::string &path) {
    for (const std::string &folder : state.deniedFolders) {
        if (path == folder || path.starts_with(folder == "/" ? folder : folder + "/")) {
            return true;
        }
    }
    return false;
}

FileMetadata metadataOf(std::uint64_t inode, std::int64_t size, double modified) {
    // A negative size becomes 0 before the cast, which would otherwise turn -1 into a huge
    // unsigned number.
    return {inode, static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)),
            date::fromSecondsSince1970(modified)};
}

// The earliest date a folder answers with: the start of year 1.
Date distantPast() {
    return date::fromSecondsSince1970(-62'135'596'800.0);
}

bool isMissingCopy(const SystemError &error) {
    return error.code() == ENOENT || error.code() == ENOTDIR;
}

} // namespace

// The order of the checks matters: doubts about the whole listing come first, then paths outside
// the layout, then denied folders, and only then what the table knows.
MirrorFileSystem::FolderAnswer MirrorFileSystem::folderAnswer(const std::string &path) const {
    const MirrorState state = table_->state();
    const MirrorLayout layout = table_->layout();
    if (!state.hasCompleteListing || state.isRetired(path)) {
        return {FolderAnswer::Kind::pending, {}};
    }
    if (!layout.mayContain(path)) {
        return {FolderAnswer::Kind::notMirrored, {}};
    }
    // What lies under a denied folder is unknown, so it must not pass for empty or absent.
    if (isUnderDenied(state, path)) {
        return {FolderAnswer::Kind::pending, {}};
    }
    if (auto children = table_->children(path)) {
        return {FolderAnswer::Kind::listing, std::move(*children)};
    }
    if (state.existingFolders.contains(path)) {
        return {FolderAnswer::Kind::empty, {}};
    }
    // Saved state alone cannot prove that a folder is gone; that takes a listing made since
    // loading.
    return {state.listedSinceLoad ? FolderAnswer::Kind::notListed : FolderAnswer::Kind::pending,
            {}};
}

std::vector<std::filesystem::path>
MirrorFileSystem::contentsOfDirectory(const std::filesystem::path &folder) {
    const std::string path = MirrorPath::canonical(folder.string());
    const FolderAnswer answer = folderAnswer(path);
    switch (answer.kind) {
    case FolderAnswer::Kind::listing: {
        std::vector<std::filesystem::path> result;
        const std::filesystem::path base(path);
        for (const auto &[name, isFolder] : answer.children) {
            // Joining an empty name leaves a trailing slash, so folder "b" in "/a" comes back as
            // "/a/b/" and a file as "/a/b".
            result.push_back(isFolder ? (base / name / "") : (base / name));
        }
        return result;
    }
    case FolderAnswer::Kind::empty:
        return {};
    case FolderAnswer::Kind::notListed:
        throw MirrorFileSystemError::folderNotListed(path);
    case FolderAnswer::Kind::notMirrored:
        throw notMirrored(path);
    case FolderAnswer::Kind::pending:
        break;
    }
    throw pending(path);
}

std::optional<FileMetadata> MirrorFileSystem::metadata(const std::filesystem::path &url) {
    const std::string path = MirrorPath::canonical(url.string());
    const MirrorState state = table_->state();
    // Executables are looked up before the completeness check, so they have metadata even while
    // the first listing is unfinished.
    if (const auto executable = state.executables.find(path);
        executable != state.executables.end()) {
        const auto &stat = executable->second;
        return metadataOf(stat.inode, stat.size, stat.modified);
    }
    if (!state.hasCompleteListing || state.isRetired(path)) {
        throw pending(path);
    }
    const MirrorLayout layout = table_->layout();
    if (layout.match(path)) {
        const auto entry = state.files.find(path);
        if (entry == state.files.end()) {
            if (state.isDenied(path) || !state.listedSinceLoad) {
                throw pending(path);
            }
            return std::nullopt;
        }
        const auto &copy = entry->second.copy;
        // A small file also needs its content in the state and no denial, the same conditions
        // resolve sets before handing that content out.
        if (!copy ||
            (entry->second.kind == "small" && (!entry->second.small || state.isDenied(path)))) {
            throw pending(path);
        }
        // These values describe the local copy, so while it lags behind the remote file, readers
        // get the size they can actually read.
        return metadataOf(copy->localInode, copy->bytes, copy->modified);
    }
    if (!layout.mayContain(path)) {
        return std::nullopt;
    }
    switch (folderAnswer(path).kind) {
    case FolderAnswer::Kind::listing:
    case FolderAnswer::Kind::empty:
        return FileMetadata{0, 0, distantPast()};
    case FolderAnswer::Kind::notListed:
    case FolderAnswer::Kind::notMirrored:
        return std::nullopt;
    case FolderAnswer::Kind::pending:
        break;
    }
    throw pending(path);
}

// Returns either the contents held in the state, for small files, or the path of the copy on disk,
// and throws when neither can be given. An unmirrored path throws here, while metadata answers it
// with nullopt.
MirrorFileSystem::Resolved MirrorFileSystem::resolve(const std::string &path,
                                                     const std::filesystem::path &url) const {
    const MirrorState state = table_->state();
    if (!state.hasCompleteListing || state.isRetired(path)) {
        throw pending(path);
    }
    if (!table_->layout().match(path)) {
        throw notMirrored(path);
    }
    const auto entry = state.files.find(path);
    if (entry == state.files.end()) {
        if (!state.isDenied(path) && state.listedSinceLoad) {
            // A file known to be absent fails with ENOENT, as a read on a local disk would.
            throw SystemError("read", url, ENOENT);
        }
        throw pending(path);
    }
    if (entry->second.kind != "small") {
        if (!entry->second.copy) {
            throw pending(path);
        }
        return {std::nullopt, table_->copyFile(path)};
    }
    if (!entry->second.small || state.isDenied(path)) {
        throw pending(path);
    }
    return {bytes::fromText(*entry->second.small), {}};
}

Bytes MirrorFileSystem::read(const std::filesystem::path &url) {
    const std::string path = MirrorPath::canonical(url.string());
    Resolved resolved = resolve(path, url);
    if (resolved.contents) {
        return std::move(*resolved.contents);
    }
    try {
        return SystemFileSystem().read(resolved.copy);
    } catch (const SystemError &error) {
        // The copy can vanish between resolve and this read. That says nothing about the remote
        // file, so the error becomes pending instead of a plain ENOENT.
        if (isMissingCopy(error)) {
            throw pending(path);
        }
        throw;
    }
}

Bytes MirrorFileSystem::read(const std::filesystem::path &url, std::uint64_t offset,
                             std::int64_t maxCount) {
    const std::string path = MirrorPath::canonical(url.string());
    Resolved resolved = resolve(path, url);
    if (resolved.contents) {
        const Bytes &contents = *resolved.contents;
        // Must come before the arithmetic below: an offset past the end would wrap the unsigned
        // subtraction, and a negative maxCount would become a huge count.
        if (contents.empty() || offset >= contents.size() || maxCount < 1) {
            return {};
        }
        const std::uint64_t room = contents.size() - offset;
        // With 10 bytes, offset 7 and maxCount 5, room is 3, so bytes 7 to 9 are returned.
        const auto count = std::min<std::uint64_t>(room, static_cast<std::uint64_t>(maxCount));
        return Bytes(contents.begin() + static_cast<std::ptrdiff_t>(offset),
                     contents.begin() + static_cast<std::ptrdiff_t>(offset + count));
    }
    try {
        return SystemFileSystem().read(resolved.copy, offset, maxCount);
    } catch (const SystemError &error) {
        if (isMissingCopy(error)) {
            throw pending(path);
        }
        throw;
    }
}

} // namespace corvane::core
