#pragma once

#include "model/Date.h"
#include "model/GitStatus.h"

#include <string>

namespace corvane::ui {

// The last repository state read on a computer whose git then became unavailable, and why.
struct GitKeptReading {
    GitStatus status;
    // When that state stopped being current.
    Date lastReadAt;
    std::string reason;
    bool operator==(const GitKeptReading &) const = default;
};

} // namespace corvane::ui
