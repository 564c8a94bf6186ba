#pragma once

#include "CorvaneUI/WindowModel/MenuState.h"

#include <functional>
#include <vector>

namespace corvane::ui {

// The parts of a window's menu state that facets own (files, text size, ...), each filled in by
// the facet that owns it, in the order they were added. A part reads observed properties, so the
// menu follows their changes too. Parts are added while the facets are built, before the first
// computation. Main thread only.
class MenuContributors {
public:
    void add(std::function<void(MenuState &)> contribute) {
        contributors_.push_back(std::move(contribute));
    }
    void fill(MenuState &state) const {
        for (const auto &contribute : contributors_)
            contribute(state);
    }

private:
    std::vector<std::function<void(MenuState &)>> contributors_;
};

} // namespace corvane::ui
