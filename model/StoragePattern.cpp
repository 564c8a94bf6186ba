/*
 * Decides which storage pattern a file fits by comparing path parts as text. The free function
 * `pattern` cuts the data folder off the path once and tries the patterns on the rest. Each
 * pattern checks the number of parts, then its folder, then the file name.
 */
#include "model/StoragePattern.h"

#include "model/Hashing.h"
#include "model/PathPieces.h"

#include <fnmatch.h>
#include <stdexcept>

namespace corvane {

namespace {

// A location's parts with "." and ".." resolved as text; ".." at the top is dropped.
std::vector<std::string> locationParts(const std::filesystem::path &location) {
    const std::string text = location.generic_string();
    const auto parts = pathpieces::resolved(text);
    // The parts are returned as strings of their own, since `text` ends with this function.
    return {parts.begin(), parts.end()};
}

} // namespace

StoragePattern::StoragePattern(std::string folder, int depth, std::string name, Kind kind)
    : folder_(std::move(folder)), depth_(depth), name_(std::move(name)), kind_(kind) {
    // `matches` relies on this: with a depth of at least 1, a path that passes its count check has
    // a last part to read.
    if (depth_ < 1) {
        throw std::invalid_argument("A storage pattern's depth must be at least 1.");
    }
}

bool StoragePattern::matches(std::string_view relativePath) const {
    // In a relative path "." and ".." are ordinary parts; in the folder "." means "here".
    const auto parts = pathpieces::nonEmpty(relativePath);
    std::vector<std::string_view> folderParts;
    for (std::string_view part : pathpieces::nonEmpty(folder_)) {
        if (part != ".")
            folderParts.push_back(part);
    }
    // Folder "a/b" with depth 2 needs exactly four parts: "a/b/c/d.log" passes, "a/b/d.log" does
    // not. The names of levels between folder and file are not compared.
    if (parts.size() != folderParts.size() + static_cast<std::size_t>(depth_))
        return false;
    for (std::size_t i = 0; i < folderParts.size(); ++i) {
        if (parts[i] != folderParts[i])
            return false;
    }
    // `fnmatch` needs a terminated string, which a view does not promise.
    const std::string last(parts.back());
    return fnmatch(name_.c_str(), last.c_str(), 0) == 0;
}

bool StoragePattern::matches(const std::filesystem::path &file,
                             const std::filesystem::path &dataFolder) const {
    auto relative = relativePath(file, dataFolder);
    return relative && matches(*relative);
}

std::optional<std::string> StoragePattern::relativePath(const std::filesystem::path &file,
                                                        const std::filesystem::path &root) {
    const auto rootParts = locationParts(root);
    const auto fileParts = locationParts(file);
    // Rules out the root itself and keeps the index below within the file's parts.
    if (fileParts.size() <= rootParts.size())
        return std::nullopt;
    // Comparing whole parts keeps "/data2/x" from counting as below "/data".
    for (std::size_t i = 0; i < rootParts.size(); ++i) {
        if (fileParts[i] != rootParts[i])
            return std::nullopt;
    }
    std::string relative;
    for (std::size_t i = rootParts.size(); i < fileParts.size(); ++i) {
        if (!relative.empty())
            relative += '/';
        relative += fileParts[i];
    }
    return relative;
}

std::optional<StoragePattern> pattern(const std::vector<StoragePattern> &layout,
                                      const std::filesystem::path &file,
                                      const std::filesystem::path &dataFolder) {
    auto relative = StoragePattern::relativePath(file, dataFolder);
    if (!relative)
        return std::nullopt;
    // When several patterns match, their order in the layout decides.
    for (const auto &candidate : layout) {
        if (candidate.matches(*relative))
            return candidate;
    }
    return std::nullopt;
}

} // namespace corvane

// Covers the four fields that equality compares.
std::size_t std::hash<corvane::StoragePattern>::operator()(
    const corvane::StoragePattern &pattern) const noexcept {
    return corvane::hashValues(pattern.folder(), pattern.depth(), pattern.name(), pattern.kind());
}
