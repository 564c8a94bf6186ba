#pragma once

#include "CorvaneUI/Settings/WelcomeRows.h"

#include "model/ProviderID.h"
#include "model/SessionSummary.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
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

    // What the welcome shows: still reading, nothing found, or the sessions found.
    struct Stage {
        enum class Kind { found, reading, empty };
        Kind kind = Kind::reading;
        int sessions = 0;
        // Folders that are not another project's worktree.
        int projects = 0;
        // False while the first index pass still runs.
        bool isComplete = false;
        bool operator==(const Stage &) const = default;
    };

    // An agent with found sessions whose program does not start.
    struct BrokenAgent {
        ProviderID provider = ProviderID::claudeCode;
        std::string reason;
        bool operator==(const BrokenAgent &) const = default;
    };

    // The list's rows and folder groups on this computer.
    std::shared_ptr<const WelcomeRows> here = WelcomeRows::none();
    bool hasSettled = false;
    std::map<ProviderID, Agent> agents;

    Stage stage() const;
    // The agent of a kind; an agent not given counts as still being checked.
    Agent agent(ProviderID provider) const;
    // The agent kinds of the rows.
    std::set<ProviderID> listedProviders() const;
    // "12 sessions in 3 folders" in the found stage, numbers in the user's locale.
    std::optional<std::string> countPhrase() const;
    // No agent kind can run: each is unusable or not found.
    bool hasNoAgent() const;
    // The listed agents joined with "and"; all agents when none is listed.
    std::string sourcesPhrase() const;
    // The names of the kinds in their declared order, joined by " word ".
    static std::string names(const std::set<ProviderID> &providers, const std::string &word);
    // In declared order, only kinds with rows.
    std::vector<BrokenAgent> brokenProviders() const;
    std::vector<ProviderID> unfoundProviders() const;
    // Where each agent's makers say how to install it.
    static std::string installPage(ProviderID provider);
    static constexpr const char *claudeCodeInstallPage =
        "https://docs.anthropic.com/en/docs/claude-code/setup";
    static constexpr const char *codexInstallPage = "https://github.com/openai/codex";
};

} // namespace corvane::ui
