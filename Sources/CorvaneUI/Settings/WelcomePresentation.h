#pragma once

#include "CorvaneUI/Browser/ProjectGroup.h"

#include "model/ProviderID.h"
#include "model/SessionSummary.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the welcome view shows: the list's rows and folder groups on this computer, whether the
// index has settled, and how each agent on this computer stands.
struct WelcomePresentation {
    struct Agent {
        enum class Kind { installed, unusable, checking, updating, notFound };
        Kind kind = Kind::checking;
        // The version of an installed agent (when known), or why an agent is unusable.
        std::optional<std::string> text;

        static Agent installed(std::optional<std::string> version) {
            return {Kind::installed, std::move(version)};
        }
        static Agent unusable(std::string reason) { return {Kind::unusable, std::move(reason)}; }
        static Agent checking() { return {Kind::checking, std::nullopt}; }
        static Agent updating() { return {Kind::updating, std::nullopt}; }
        static Agent notFound() { return {Kind::notFound, std::nullopt}; }
        bool operator==(const Agent &) const = default;
    };

    std::vector<SessionSummary> rows;
    std::vector<ProjectGroup> groups;
    bool hasSettled = false;
    std::map<ProviderID, Agent> agents;
};

} // namespace corvane::ui
