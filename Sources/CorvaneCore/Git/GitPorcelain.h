#pragma once

#include "CorvaneCore/Git/GitCommands.h"
#include "model/Bytes.h"
#include "model/GitStatus.h"

#include <optional>
#include <string>

namespace corvane::core {

// git's status answer in porcelain v2 with NUL-terminated records, read into the HEAD it saw, the
// upstream and the change counts. Reading never fails: records it does not know are passed over.
struct GitPorcelain {
    // Absent for "(initial)" or without the header.
    std::optional<std::string> commit;
    // Absent for "(detached)" or without the header.
    std::optional<std::string> branch;
    std::optional<GitUpstream> upstream;
    GitChangeCounts counts;

    // A cut answer drops its incomplete last record and is marked incomplete.
    static GitPorcelain parse(const Bytes &output, bool isTruncated);

    // Whether this answer saw the same HEAD as the reading; counts of another HEAD are stale.
    bool agrees(const GitHeadAnswer &answer) const;

    bool operator==(const GitPorcelain &) const = default;
};

} // namespace corvane::core
