#pragma once

#include "model/GitStatus.h"
#include "model/Stream.h"

#include <filesystem>

namespace corvane::core {

// What a window needs of git: a stream of observations for a folder, open while it is read, and a
// way to ask for a fresh look after activity that may have changed git state.
class GitObserving {
public:
    virtual ~GitObserving() = default;

    virtual Stream<GitObservation> observe(const std::filesystem::path &folder) = 0;
    virtual void nudge(const std::filesystem::path &folder) = 0;
};

} // namespace corvane::core
