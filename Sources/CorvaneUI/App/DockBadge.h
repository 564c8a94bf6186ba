#pragma once

#include "CorvaneUI/Platform/DockBadgeTile.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

// Keeps the dock's badge equal to the number of sessions that wait for the person. The count is
// read under observation and recomputed after each change; an equal text is not written again.
class DockBadge : public QObject {
public:
    // `blockedCount` reads the runner's count through its observable getter.
    DockBadge(std::function<int()> blockedCount, DockBadgeTile &tile, QObject *parent = nullptr);

    static std::optional<std::string> label(int blockedCount);

private:
    void track();

    std::function<int()> blockedCount_;
    DockBadgeTile &tile_;
};

} // namespace corvane::ui
