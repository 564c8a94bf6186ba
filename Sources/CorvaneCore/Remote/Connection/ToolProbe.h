#pragma once

#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "model/Bytes.h"
#include "model/FileMetadata.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One script that looks at candidate program paths on a machine: whether each is an
// executable file, its inode, size and modification time, and the first line of its
// --version output, each version run killed after the deadline.
class ToolProbe {
public:
    struct Answer {
        // After a leading "~" was expanded on the machine.
        std::string path;
        // Absent when the path is not an executable regular file.
        std::optional<FileMetadata> metadata;
        std::optional<std::string> version;
        bool operator==(const Answer &) const = default;
    };

    ToolProbe(const std::map<std::string, std::string> &paths,
              RemoteConnectReport::StatDialect stat, const std::optional<std::string> &searchPath,
              const std::optional<std::string> &runtimeFolder, std::int64_t versionDeadline);

    const RemoteScript &script() const { return script_; }
    // The keys of the candidate paths, in ascending order: only these are taken in an answer.
    const std::vector<std::string> &keys() const { return keys_; }

    // Absent when the status is not 0 or the output does not end with its "end" line.
    std::optional<std::map<std::string, Answer>> answers(const Bytes &output,
                                                         std::int32_t status) const;

    // Three dot-separated numbers and what follows them of letters, digits, ".", "+" and "-".
    static std::optional<std::string> version(std::string_view text);

private:
    RemoteScript script_;
    std::vector<std::string> keys_;
};

} // namespace corvane::core
