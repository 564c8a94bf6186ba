/*
 * Reduces remote paths to resolved component lists, so that comparing, rebuilding and naming them
 * work on one normal form, whatever spelling came in.
 */
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"

#include "model/PathPieces.h"
#include "model/Sha256.h"

#include <fmt/format.h>

namespace corvane::core::MirrorPath {

std::vector<std::string> components(std::string_view path) {
    const auto pieces = pathpieces::resolved(path);
    return {pieces.begin(), pieces.end()};
}

namespace {

// A count of 0 gives "/" alone, which is how the root is spelled.
std::string joined(const std::vector<std::string> &parts, std::size_t count) {
    std::string text = "/";
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) {
            text += '/';
        }
        text += parts[index];
    }
    return text;
}

} // namespace

std::string canonical(std::string_view path) {
    const auto parts = components(path);
    return joined(parts, parts.size());
}

std::optional<std::vector<std::string>> relative(std::string_view path, std::string_view root) {
    const auto rootParts = components(root);
    auto parts = components(path);
    // The size test must come first, since std::equal reads as many parts of the path as the root
    // has. Comparing whole components keeps "/srv/app2" from counting as under "/srv/app".
    if (parts.size() < rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
        return std::nullopt;
    }
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(rootParts.size()));
    return parts;
}

std::string copyName(std::string_view path) {
    const auto parts = components(path);
    const std::string name = parts.empty() ? std::string() : parts.back();
    // For "/a.txt" the folder is "/". With no components the count stays 0, because size() - 1
    // would wrap around.
    const std::string folder = joined(parts, parts.empty() ? 0 : parts.size() - 1);
    const Sha256Digest digest = sha256(folder);
    std::string hex;
    for (std::size_t index = 0; index < 8; ++index) {
        hex += fmt::format("{:02x}", digest[index]);
    }
    return hex + "/" + name;
}

} // namespace corvane::core::MirrorPath
