/*
 * Hashes a process snapshot over all the fields its equality compares.
 */
#include "model/RunningProcess.h"

#include "model/Hashing.h"

std::size_t std::hash<corvane::RunningProcess>::operator()(
    const corvane::RunningProcess &process) const noexcept {
    using corvane::hashCombine;
    std::size_t seed = 0;
    hashCombine(seed, process.pid);
    hashCombine(seed, process.parentPID);
    for (const auto &path : {process.executablePath, process.workingDirectory}) {
        // The presence flag keeps positions apart: without it, a lone executable path and an equal
        // lone working directory would feed the same values.
        hashCombine(seed, path.has_value() ? 1 : 0);
        if (path)
            hashCombine(seed, std::filesystem::hash_value(*path));
    }
    hashCombine(seed, process.startedAt.has_value() ? 1 : 0);
    if (process.startedAt)
        hashCombine(seed, process.startedAt->time_since_epoch().count());
    return seed;
}
