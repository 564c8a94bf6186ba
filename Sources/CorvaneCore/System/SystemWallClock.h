#pragma once

#include "model/WallClock.h"

#include <chrono>

namespace corvane::core {

// This computer's clock, read afresh on every call.
class SystemWallClock final : public WallClock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
};

} // namespace corvane::core
