#pragma once

#include "CorvaneUI/Platform/DockBadgeTile.h"

#include <QVariantMap>

#include <functional>

namespace corvane::ui {

// The dock badge on Linux: the LauncherEntry signal on the session bus (shown by most docks)
// and, always, the count in the window titles. Without a session bus only the titles show it.
class LauncherBadge : public DockBadgeTile {
public:
    static constexpr const char *applicationURI = "application://co.quenstrom.Corvane.desktop";

    // `showInTitles` is called with each new label so that the windows can carry it.
    explicit LauncherBadge(std::function<void(const std::optional<std::string> &)> showInTitles);

    std::optional<std::string> badgeLabel() const override { return label_; }
    void setBadgeLabel(const std::optional<std::string> &label) override;

    // The properties of the LauncherEntry update for a label.
    static QVariantMap properties(const std::optional<std::string> &label);
    // A window title with the count after all of it, worded as sessions waiting so that it is
    // not read as belonging to the session the title names: "Corvane (3 sessions waiting)",
    // "Fix the build — proj (1 session waiting)", or the title alone.
    static std::string title(const std::string &base, const std::optional<std::string> &label);

private:
    std::function<void(const std::optional<std::string> &)> showInTitles_;
    std::optional<std::string> label_;
};

} // namespace corvane::ui
