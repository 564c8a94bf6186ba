#pragma once

#include "model/WallClock.h"

#include <chrono>
#include <memory>

namespace corvane::core {

// A machine's time as seen from here: the base clock's time plus the machine's clock skew, so
// that times written on the machine compare with times read there.
class SkewedClock final : public WallClock {
public:
    SkewedClock(std::shared_ptr<WallClock> base, double skew)
        : base_(std::move(base)), skew_(skew) {}

    double skew() const { return skew_; }
    Date now() const override {
        return base_->now() +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(skew_));
    }

private:
    std::shared_ptr<WallClock> base_;
    double skew_;
};

} // namespace corvane::core
