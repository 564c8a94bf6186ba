#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"
#include "CorvaneUI/Kit/WindowID.h"
#include "CorvaneUI/WindowModel/OpaqueJson.h"

#include "model/Bytes.h"
#include "model/ExecutionID.h"
#include "model/JsonFwd.h"
#include "model/SessionFilter.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// What one window keeps between launches, stored as one JSON object in the database's UI-state
// table. Optional fields without a value are left out of the JSON; decoding ignores keys it does
// not know and fails whole on a value of the wrong type.
struct WindowState {
    struct Filters {
        bool showArchived = false;

        Filters() = default;
        explicit Filters(bool archived) : showArchived(archived) {}
        explicit Filters(const SessionFilter &filter) : showArchived(filter.showArchived) {}
        // The filter with only its archived setting replaced by this one.
        SessionFilter applied(SessionFilter filter) const;

        bool operator==(const Filters &) const = default;
    };

    struct ShellLayout {
        std::optional<WorkspacePlacement> placement;
        std::optional<double> fraction;
        bool operator==(const ShellLayout &) const = default;
    };

    // A tab whose process may outlive the window, and the run to look for again.
    struct Unended {
        std::string tab;
        std::optional<ExecutionID> execution;
        bool operator==(const Unended &) const = default;
    };

    std::optional<std::string> openSession;
    std::vector<std::string> recent;
    bool sidebarVisible = true;
    std::optional<double> sidebarWidth;
    std::optional<long long> overviewCardSize;
    std::optional<double> terminalFontSize;
    std::optional<std::vector<std::string>> collapsedGroups;
    std::optional<std::vector<std::string>> expandedGroups;
    std::optional<Filters> filters;
    std::optional<std::vector<std::string>> foreignViews;
    std::optional<std::string> frame;
    // The file workspace's own record, kept whole and never looked into here; compared by
    // content, whatever order its keys came in.
    std::optional<OpaqueJson> files;
    std::optional<ShellLayout> shells;
    std::optional<std::vector<std::string>> openEarlier;
    std::optional<bool> earlierProjectsOpen;
    std::optional<std::vector<Unended>> unended;

    bool operator==(const WindowState &) const = default;

    // Throws EncodingError for a number that JSON cannot hold (NaN, infinity): storing null in
    // its place would read back as "absent" and silently lose the value.
    Json toJson() const;
    // Throws DecodingError.
    static WindowState fromJson(const Json &value);

    // The compact JSON text; throws EncodingError as toJson does.
    std::string encoded() const;
    // Absent, after logging, when the text does not decode.
    static std::optional<WindowState> decoded(std::string_view text);

    // "window" for the primary window, "window." and the upper-case UUID for any other.
    static constexpr std::string_view primaryKey = "window";
    static std::string stateKey(const WindowID &window);

    // What the primary window restores when it saved nothing.
    static WindowState defaultState();
    // What a window opened for a session restores when it saved nothing.
    static WindowState openingState(const std::string &sessionKeyText);
};

} // namespace corvane::ui
