#include "CorvaneProviders/Support/FileLookup.h"

#include <exception>

namespace corvane::providers {

FileLookup lookup(FileSystemReading &fileSystem, const std::filesystem::path &url) {
    try {
        if (std::optional<FileMetadata> metadata = fileSystem.metadata(url))
            return FileLookup::found(*metadata);
        return FileLookup::gone();
    } catch (const std::exception &) {
        return FileLookup::unknown();
    }
}

FolderLookup lookupFolder(FileSystemReading &fileSystem, const std::filesystem::path &folder) {
    try {
        return FolderLookup::found(fileSystem.contentsOfDirectory(folder));
    } catch (const std::exception &) {
    }
    if (lookup(fileSystem, folder).kind() == FileLookup::Kind::gone)
        return FolderLookup::gone();
    return FolderLookup::unknown();
}

} // namespace corvane::providers
