#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// Files of another computer dragged from the file panel: JSON of the form
// {"files":[{"machine":"<id>","path":"/remote/path"}, ...]} under `mimeType`.
struct MachineFileDrag {
    static constexpr std::string_view mimeType = "application/x-corvane-machine-files";

    struct File {
        std::string machine;
        std::string path;
        bool operator==(const File &) const = default;
    };

    static std::string encode(const std::vector<File> &files);
    // None for a payload that is not this form or lists no files.
    static std::optional<std::vector<File>> decode(std::string_view payload);
};

} // namespace corvane::ui
