#pragma once

#include "model/RawValueEnum.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Which files under an agent's data folder matter and how they change, as its provider
// describes them. Matching works on path texts only: nothing is resolved or looked up on disk.
class StoragePattern {
public:
    enum class Kind { appendOnly, small, whole };

    // `folder` is relative to the data folder ("." or empty for the folder itself); `depth` is
    // the number of levels from it down to the file, the file's own level included; `name` is a
    // shell wildcard for the file's name. A depth below 1 is a mistake in a provider's layout
    // and throws std::invalid_argument.
    StoragePattern(std::string folder, int depth, std::string name, Kind kind);

    const std::string &folder() const { return folder_; }
    int depth() const { return depth_; }
    const std::string &name() const { return name_; }
    Kind kind() const { return kind_; }

    // A path relative to the data folder, parts separated by "/".
    bool matches(std::string_view relativePath) const;
    // False for a file that does not lie below the data folder.
    bool matches(const std::filesystem::path &file, const std::filesystem::path &dataFolder) const;

    // The file's path below the root, parts joined by "/"; absent unless the file lies strictly
    // below the root. "." and ".." are resolved textually on both sides.
    static std::optional<std::string> relativePath(const std::filesystem::path &file,
                                                   const std::filesystem::path &root);

    bool operator==(const StoragePattern &) const = default;

private:
    std::string folder_;
    int depth_;
    std::string name_;
    Kind kind_;
};

template <> struct RawValues<StoragePattern::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array table{
        std::pair{StoragePattern::Kind::appendOnly, "appendOnly"},
        std::pair{StoragePattern::Kind::small, "small"},
        std::pair{StoragePattern::Kind::whole, "whole"},
    };
};

// The first pattern of a layout, in its order, that matches the file; absent when none does.
std::optional<StoragePattern> pattern(const std::vector<StoragePattern> &layout,
                                      const std::filesystem::path &file,
                                      const std::filesystem::path &dataFolder);

} // namespace corvane

template <> struct std::hash<corvane::StoragePattern> {
    std::size_t operator()(const corvane::StoragePattern &pattern) const noexcept;
};
