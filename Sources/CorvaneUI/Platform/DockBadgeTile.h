#pragma once

#include <optional>
#include <string>

namespace corvane::ui {

// Where the badge is shown: the launcher entry of the desktop's dock, or a fake in tests.
class DockBadgeTile {
public:
    virtual ~DockBadgeTile() = default;
    virtual std::optional<std::string> badgeLabel() const = 0;
    virtual void setBadgeLabel(const std::optional<std::string> &label) = 0;
};

} // namespace corvane::ui
